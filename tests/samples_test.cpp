// The carried sample bank: every Creative Voice File's header and blocks, its place in the image,
// and the sound itself (no clipping, no offset, loops that join without a click); and the
// keyboard unit's start, which moves every slot past its header.
#include "sound/samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "assets/sample_bank.h"
#include "demo/state.h"
#include "pc/machine.h"
#include "pc/run_time.h"
#include "sound/keyboard_handler.h"

namespace {

struct SlotSpec {
  int slot;
  bool loop;
  int timeConstant;
  int samples;
  int fileBytes;
  int imageBytes;
};

const SlotSpec kSlots[] = {
    {1, true, 156, 12396, 12439, 12448},  {2, true, 156, 20801, 20844, 20848},
    {3, true, 173, 38015, 38058, 38064},  {4, true, 156, 19521, 19564, 19568},
    {5, true, 156, 37114, 37157, 37168},  {6, true, 156, 25436, 25479, 25488},
    {7, true, 173, 45185, 45228, 45232},  {8, true, 173, 45626, 45669, 45680},
    {9, false, 173, 50989, 51022, 51024}, {10, false, 173, 20737, 20770, 20784},
};

const std::uint8_t* File(int slot) {
  return kSampleImage + kSampleFileOffset[slot];
}
int Word(const std::uint8_t* p) {
  return p[0] | p[1] << 8;
}
int Length24(const std::uint8_t* p) {
  return p[0] | p[1] << 8 | p[2] << 16;
}

// The sample bytes of a slot's voice block.
std::vector<std::uint8_t> Pcm(const SlotSpec& s) {
  const std::uint8_t* block = File(s.slot) + (s.loop ? 32 : 26);
  return {block + 6, block + 6 + s.samples};
}

TEST(SampleBank, EveryFileHasItsHeaderBlocksAndPlaceInTheImage) {
  std::uint32_t expectedOffset = 0;
  for (const SlotSpec& s : kSlots) {
    SCOPED_TRACE(testing::Message() << "slot " << s.slot);
    ASSERT_EQ(kSampleFileOffset[s.slot], expectedOffset);
    ASSERT_EQ(kSampleFileOffset[s.slot] % 16, 0u);
    const std::uint8_t* f = File(s.slot);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f), 19), "Creative Voice File");
    EXPECT_EQ(f[19], 0x1A);
    EXPECT_EQ(Word(f + 20), 26);
    EXPECT_EQ(Word(f + 22), 0x010A);
    EXPECT_EQ(Word(f + 24), 0x1129);
    EXPECT_EQ(Word(f + 24), (~0x010A + 0x1234) & 0xFFFF);

    int at = 26;
    if (s.loop) {
      EXPECT_EQ(f[at], 6);  // repeat
      EXPECT_EQ(Length24(f + at + 1), 2);
      EXPECT_EQ(Word(f + at + 4), 9999);
      at += 6;
      EXPECT_EQ(at, 32);
    }
    EXPECT_EQ(f[at], 1);  // voice data
    EXPECT_EQ(Length24(f + at + 1), s.samples + 2);
    EXPECT_EQ(f[at + 4], s.timeConstant);
    EXPECT_EQ(f[at + 5], 0);  // unpacked 8-bit
    at += 4 + s.samples + 2;
    if (s.loop) {
      EXPECT_EQ(f[at], 7);  // end of repeat
      EXPECT_EQ(Length24(f + at + 1), 0);
      at += 4;
    }
    EXPECT_EQ(f[at], 0);  // end of the sound
    at += 1;
    EXPECT_EQ(at, s.fileBytes);
    for (int i = s.fileBytes; i < s.imageBytes; ++i) EXPECT_EQ(f[i], 0) << "padding byte " << i;
    expectedOffset += static_cast<std::uint32_t>(s.imageBytes);
  }
  EXPECT_EQ(kSampleImageSize, expectedOffset);
}

TEST(SampleBank, SoundsStayClearOfClippingAndCentredOnSilence) {
  for (const SlotSpec& s : kSlots) {
    SCOPED_TRACE(testing::Message() << "slot " << s.slot);
    std::vector<std::uint8_t> pcm = Pcm(s);
    auto [lo, hi] = std::minmax_element(pcm.begin(), pcm.end());
    EXPECT_GE(*lo, 16);  // headroom below full scale either way
    EXPECT_LE(*hi, 240);
    EXPECT_GE(*hi - *lo, 120) << "barely audible";
    double mean = 0;
    for (std::uint8_t v : pcm) mean += v;
    mean /= static_cast<double>(pcm.size());
    EXPECT_NEAR(mean, 128.0, 0.5);
    if (!s.loop) {  // a one-shot starts and ends in silence, so it clicks at neither end
      EXPECT_NEAR(pcm.front(), 128, 2);
      EXPECT_NEAR(pcm.back(), 128, 2);
    }
  }
}

// Played round, a loop's last sample leads into its first as smoothly as any sample into the next:
// the step across the join is no larger than the steps around it, and neither is the change of
// slope there (a step riding on a steep stretch of the wave still shows as a kink).
TEST(SampleBank, LoopsJoinTheirEndToTheirStartWithoutAStep) {
  for (const SlotSpec& s : kSlots) {
    if (!s.loop) continue;
    SCOPED_TRACE(testing::Message() << "slot " << s.slot);
    std::vector<std::uint8_t> pcm = Pcm(s);
    const int n = static_cast<int>(pcm.size());
    auto at = [&](int i) {
      return static_cast<int>(pcm[static_cast<std::size_t>((i % n + n) % n)]);
    };
    auto step = [&](int i) { return std::abs(at(i + 1) - at(i)); };                  // i to i + 1
    auto kink = [&](int i) { return std::abs(at(i + 1) - 2 * at(i) + at(i - 1)); };  // around i
    int stepAround = 0, kinkAround = 0;
    for (int d = 1; d <= 8; ++d) {
      stepAround = std::max({stepAround, step(n - 1 - d), step(n - 1 + d)});
      kinkAround = std::max({kinkAround, kink(n - 1 - d), kink(n + d)});
    }
    EXPECT_LE(step(n - 1), stepAround);
    EXPECT_LE(kink(n - 1), kinkAround);
    EXPECT_LE(kink(n), kinkAround);
  }
}

// --- The slots
// ------------------------------------------------------------------------------------

void PointSlotsAtFiles() {
  for (int k = 1; k <= 10; ++k) Samples[k] = File(k);
}

void NoteExit() {}

TEST(SampleSlots, UnitStartMovesEverySlotToItsFirstDataBlockAndHooksTheExit) {
  pc::Machine m;
  pc::MachineScope scope(m);
  ResetShowState();
  PointSlotsAtFiles();
  m.runTime().ExitChain() = &NoteExit;
  KeyboardUnitStart();
  for (const SlotSpec& s : kSlots) {
    SCOPED_TRACE(testing::Message() << "slot " << s.slot);
    EXPECT_EQ(Samples[s.slot], File(s.slot) + 26);
    EXPECT_EQ(*Samples[s.slot], s.loop ? 6 : 1);  // the repeat block, or the voice block
  }
  EXPECT_EQ(m.runTime().ExitChain(), &KeyboardExitProc);
  EXPECT_EQ(KeyboardExitNext, &NoteExit);
}

}  // namespace
