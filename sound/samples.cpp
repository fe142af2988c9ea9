#include "sound/samples.h"

#include "demo/state.h"
#include "pc/pc.h"
#include "pc/voice_driver.h"

using namespace pc;

void SkipSampleHeaders() {
  for (int slot = 1; slot <= 10; ++slot) {
    Samples[slot] += kSampleHeaderBytes;  // the header size field is not consulted
    // Tells the driver which slot the block is, so that its trace names the slot it plays.
    M().voiceDriver().LabelSample(Samples[slot], slot);
  }
}
