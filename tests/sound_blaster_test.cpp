// The sound card as its ports show it: DSP reset, status bits, identification, its interrupt,
// DMA output with exact sample times, and the FM chip's timers.
#include "pc/sound_blaster.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/pic.h"

namespace {

struct Levels : pc::AudioSink {
  std::vector<std::pair<pc::Ns, int>> got;
  void OnLevel(pc::Ns t, std::uint8_t level) override { got.emplace_back(t, level); }
};

class Card : public testing::Test {
 protected:
  Card() : m_(Config()), scope_(m_) { m_.SetAudioSink(&levels_); }
  static pc::MachineConfig Config() {
    pc::MachineConfig config;
    config.sound.port = 0x240;
    config.sound.irq = 5;
    return config;
  }
  std::uint8_t In(int offset) { return pc::Inp(static_cast<std::uint16_t>(0x240 + offset)); }
  void Out(int offset, std::uint8_t v) { pc::Outp(static_cast<std::uint16_t>(0x240 + offset), v); }
  void Dsp(std::uint8_t v) {
    while (In(0x0C) & 0x80) {
    }
    Out(0x0C, v);
  }
  // Polls the read status; returns the byte, or -1 after n polls.
  int ReadDsp(int n = 1000) {
    for (int i = 0; i < n; ++i)
      if (In(0x0E) & 0x80) return In(0x0A);
    return -1;
  }
  void ResetCard() {
    Out(6, 1);
    m_.Spend(3 * pc::kNsPerUs);
    Out(6, 0);
    ASSERT_EQ(ReadDsp(), 0xAA);
  }
  pc::Machine m_;
  pc::MachineScope scope_;
  Levels levels_;
};

int gIrqs = 0;
void CountIrq() {
  ++gIrqs;
  pc::Inp(0x24E);  // acknowledge at the card
  pc::Outp(0x20, 0x20);
}

}  // namespace

TEST_F(Card, ResetIsAnsweredWithAAhAfterItsDelayAndOnlyAfterAHold) {
  Out(6, 1);
  Out(6, 0);  // held for one bus cycle only: too short
  EXPECT_EQ(ReadDsp(200), -1);
  Out(6, 1);
  m_.Spend(3 * pc::kNsPerUs);
  pc::Ns released = m_.Now();
  Out(6, 0);
  EXPECT_TRUE(In(0x0C) & 0x80) << "busy while it resets";
  int polls = 0;
  while (!(In(0x0E) & 0x80)) ++polls;
  EXPECT_GE(m_.Now() - released, pc::SoundBlaster::kResetAnswerNs);
  EXPECT_LT(m_.Now() - released, pc::SoundBlaster::kResetAnswerNs + 3 * pc::kNsPerUs);
  EXPECT_EQ(In(0x0A), 0xAA);
  EXPECT_FALSE(In(0x0E) & 0x80);
  EXPECT_FALSE(In(0x0C) & 0x80);
}

TEST_F(Card, IdentificationInvertsTheByteAndTheLatchDoesNotEcho) {
  ResetCard();
  for (std::uint8_t v : {std::uint8_t{0xC6}, std::uint8_t{0x00}, std::uint8_t{0x5A}}) {
    Dsp(0xE0);
    Out(0x0C, v);
    EXPECT_TRUE(In(0x0C) & 0x80) << "busy right after a write";
    EXPECT_EQ(ReadDsp(), static_cast<std::uint8_t>(~v));
  }
  Out(6, 0xC6);
  Out(0x0A, 0x00);
  EXPECT_NE(In(0x0A), 0xC6);
}

TEST_F(Card, F2hRaisesTheCardsLineThroughTheInterruptController) {
  ResetCard();
  gIrqs = 0;
  m_.WriteVector(0x0D, &CountIrq);
  Dsp(0xF2);
  m_.Spend(50 * pc::kNsPerUs);
  EXPECT_EQ(gIrqs, 0) << "line 5 is masked as the BIOS leaves it";
  pc::Outp(0x21, static_cast<std::uint8_t>(m_.pic().Mask() & ~0x20));
  EXPECT_EQ(gIrqs, 1);
}

TEST_F(Card, DmaBlockPlaysEverySampleAtItsTimeAndInterruptsAtTheEnd) {
  ResetCard();
  gIrqs = 0;
  m_.WriteVector(0x0D, &CountIrq);
  pc::Outp(0x21, static_cast<std::uint8_t>(m_.pic().Mask() & ~0x20));
  Dsp(0xD1);  // speaker on
  static const std::uint8_t kData[6] = {10, 20, 20, 30, 40, 128};
  m_.soundBlaster()->SetDmaBlock(kData, sizeof kData);
  Dsp(0x40);
  Dsp(156);  // 100 us a sample
  Dsp(0x14);
  Dsp(5);
  while (In(0x0C) & 0x80) {
  }
  pc::Ns start = m_.Now();
  Out(0x0C, 0);
  levels_.got.clear();
  m_.Spend(598 * pc::kNsPerUs);  // the write's own cycle is the first microsecond
  EXPECT_EQ(gIrqs, 0);
  m_.Spend(2 * pc::kNsPerUs);
  EXPECT_EQ(gIrqs, 1);
  // Repeated levels are not sent again: the level holds until the next one.
  std::vector<std::pair<pc::Ns, int>> want = {{start, 10},
                                              {start + 100000, 20},
                                              {start + 300000, 30},
                                              {start + 400000, 40},
                                              {start + 500000, 128}};
  EXPECT_EQ(levels_.got, want);
}

TEST_F(Card, HaltAndSpeakerOffSilenceTheOutputAtOnce) {
  ResetCard();
  Dsp(0xD1);
  std::vector<std::uint8_t> data(1000);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(i % 2 ? 100 : 150);
  m_.soundBlaster()->SetDmaBlock(data.data(), data.size());
  Dsp(0x40);
  Dsp(156);
  Dsp(0x14);
  Dsp(0xE7);
  Dsp(0x03);
  m_.Spend(1 * pc::kNsPerMs);
  Dsp(0xD0);  // halt
  pc::Ns halted = m_.Now();
  m_.Spend(10 * pc::kNsPerMs);
  m_.soundBlaster()->FlushOutput();
  ASSERT_FALSE(levels_.got.empty());
  EXPECT_LE(levels_.got.back().first, halted);
  std::size_t played = levels_.got.size();
  EXPECT_GE(played, 10u);
  EXPECT_LE(played, 13u);
  Dsp(0xD3);  // speaker off
  EXPECT_EQ(levels_.got.back().second, 128);
}

TEST_F(Card, FmTimerOneFlagsAfterEightyMicrosecondsACount) {
  auto Reg = [&](std::uint8_t r, std::uint8_t v) {
    Out(8, r);
    m_.Spend(4 * pc::kNsPerUs);
    Out(9, v);
    m_.Spend(25 * pc::kNsPerUs);
  };
  struct Case {
    std::uint8_t count;
    pc::Ns overflowNs;
  };
  for (Case c : {Case{0xFF, 80 * pc::kNsPerUs}, Case{0xFE, 160 * pc::kNsPerUs},
                 Case{0x00, 20480 * pc::kNsPerUs}}) {
    Reg(4, 0x60);
    Reg(4, 0x80);
    EXPECT_EQ(In(8) & 0xE0, 0);
    Reg(2, c.count);
    Out(8, 4);
    m_.Spend(4 * pc::kNsPerUs);
    pc::Ns started = m_.Now();
    Out(9, 0x21);  // start timer 1, mask timer 2
    m_.Spend(c.overflowNs - 2 * pc::kNsPerUs);
    EXPECT_EQ(In(8) & 0xE0, 0x00);
    m_.AdvanceTo(started + c.overflowNs);
    EXPECT_EQ(In(8) & 0xE0, 0xC0);
    m_.Spend(25 * pc::kNsPerUs);
  }
  // Masked, the timer sets no flag; a data write too soon after its index is lost.
  Reg(4, 0x60);
  Reg(4, 0x80);
  Reg(2, 0xFF);
  Reg(4, 0x61);  // start timer 1, masked
  m_.Spend(200 * pc::kNsPerUs);
  EXPECT_EQ(In(8) & 0xE0, 0);
  Reg(4, 0x20);  // stop it
  Reg(4, 0x21);  // start it unmasked
  m_.Spend(100 * pc::kNsPerUs);
  EXPECT_EQ(In(8) & 0xE0, 0xC0);
  Out(8, 4);
  Out(9, 0x80);  // lost: 1 us after the index
  m_.Spend(25 * pc::kNsPerUs);
  EXPECT_EQ(In(8) & 0xE0, 0xC0);
  Reg(4, 0x80);
  EXPECT_EQ(In(8) & 0xE0, 0);
}
