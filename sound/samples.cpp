#include "sound/samples.h"

#include "demo/state.h"
#include "pc/pc.h"
#include "pc/voice_driver.h"

using namespace pc;

namespace {

// Tells the voice driver which slot a data block is, so that its trace can name the slot it
// plays. Drivers without the label take nothing.
template <class Driver>
void LabelSlot(Driver& driver, const void* block, int slot) {
  if constexpr (requires { driver.LabelSample(block, slot); }) driver.LabelSample(block, slot);
}

}  // namespace

void SkipSampleHeaders() {
  for (int slot = 1; slot <= 10; ++slot) {
    Samples[slot] += kSampleHeaderBytes;  // the header size field is not consulted
    LabelSlot(M().voiceDriver(), Samples[slot], slot);
  }
}
