#include "warp/fades.h"

#include <cstring>

#include "demo/state.h"
#include "pc/pc.h"
#include "sound/voice.h"
#include "warp/wipe_tables.h"
#include "warp/wipes.h"

using namespace pc;

namespace {

// Entries 20..122: the logo's cells (20..119) and its emblem (120..122).
constexpr int kLogoFirst = 20, kLogoCount = 103;
constexpr int kEmblemFirst = 120, kEmblemCount = 3;

// Each fade step stands for two frames.
void ShowGreys(int first, int count) {
  SetGreys(WarpPalette, first, count);
  SetGreys(WarpPalette, first, count);
}

// The driver clears VoiceStatus from its interrupt when the sample has played out.
void WaitVoiceDone() {
  while (VoiceStatus != 0) Spin();
}

void PlaySample(int slot) {
  CtVoice(8);                    // stop voice output
  CtVoice(6, 0, Samples[slot]);  // output the sample
}

}  // namespace

void WarpFadeIn() {
  // The fade drives the driver itself: with SoundOn 0 the keyboard handler leaves it alone.
  std::uint8_t soundWas = SoundOn;
  SoundOn = 0;
  if (soundWas) PlaySample(9);

  for (int level = 0; level <= 44; ++level) {  // flash: black up to a flat grey of 44
    std::memset(WarpPalette, level, sizeof WarpPalette);
    ShowGreys(kLogoFirst, kLogoCount);
  }
  for (int step = 0; step < 12; ++step) {  // settle onto the bevel greys (32, 44, 56)
    for (int j = kLogoFirst; j < kLogoFirst + kLogoCount; ++j) {
      if (WarpPalette[j] > TargetGreys[j])
        --WarpPalette[j];
      else if (WarpPalette[j] < TargetGreys[j])
        ++WarpPalette[j];
    }
    ShowGreys(kLogoFirst, kLogoCount);
  }
  for (int step = 0; step < 57; ++step) {  // the emblem fades to black
    for (int j = kEmblemFirst; j < kEmblemFirst + kEmblemCount; ++j)
      if (WarpPalette[j] > 0) --WarpPalette[j];
    ShowGreys(kEmblemFirst, kEmblemCount);
  }

  if (soundWas) {
    WaitVoiceDone();
    PlaySample(10);
    WaitVoiceDone();
    PlaySample(1);  // the background sample again
  }
  SoundOn = soundWas;
}

void WipeStage() {
  for (std::uint16_t i = 0; i < 6400; ++i)  // rows 0-19: the credits' bit 7 off, the logo stays
    PokeA000(i, static_cast<std::uint8_t>(PeekA000(i) & 0x7F));
  std::memset(ScrollBand, 0, sizeof ScrollBand);
  SetGreys(WarpPalette, 20, 100);          // the cells in plain greys, without the tint
  SetGreys(TargetGreys, 123, 20);          // the band's entries black: the band disappears
  for (int step = 0; step < 57; ++step) {  // the emblem back up to 56, 44, 32
    for (int j = kEmblemFirst; j < kEmblemFirst + kEmblemCount; ++j)
      if (WarpPalette[j] < TargetGreys[j]) ++WarpPalette[j];
    ShowGreys(kEmblemFirst, kEmblemCount);
  }
  WipeSequence();
}
