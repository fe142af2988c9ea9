/*
 * Passes a call unchanged to the voice driver of pc::M().
 */
#include "sound/voice.h"

#include "pc/pc.h"
#include "pc/voice_driver.h"

std::uint16_t CtVoice(int fn, std::uint16_t word, const void* pointer) {
  return pc::M().voiceDriver().Call(fn, word, pointer);
}
