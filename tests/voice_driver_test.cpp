// The voice driver through its one entry: initialise on the right and wrong settings, the data
// blocks with their repeats, the status word, refusals, stop, terminate, and data it cannot follow.
#include "pc/voice_driver.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/bios.h"
#include "pc/machine.h"
#include "pc/pc.h"
#include "pc/pic.h"
#include "pc/sound_blaster.h"
#include "startup_helpers.h"

namespace {

struct Levels : pc::AudioSink {
  std::vector<std::pair<pc::Ns, int>> got;
  void OnLevel(pc::Ns t, std::uint8_t level) override { got.emplace_back(t, level); }
};

// Data blocks as the sample files carry them.
struct Blocks {
  std::vector<std::uint8_t> bytes;
  Blocks& Head(std::uint8_t type, std::size_t length) {
    bytes.push_back(type);
    bytes.push_back(static_cast<std::uint8_t>(length));
    bytes.push_back(static_cast<std::uint8_t>(length >> 8));
    bytes.push_back(static_cast<std::uint8_t>(length >> 16));
    return *this;
  }
  Blocks& Voice(const std::vector<std::uint8_t>& samples, std::uint8_t tc = 156,
                std::uint8_t pack = 0) {
    Head(1, samples.size() + 2);
    bytes.push_back(tc);
    bytes.push_back(pack);
    bytes.insert(bytes.end(), samples.begin(), samples.end());
    return *this;
  }
  Blocks& Repeat(std::uint16_t n) {
    Head(6, 2);
    bytes.push_back(static_cast<std::uint8_t>(n));
    bytes.push_back(static_cast<std::uint8_t>(n >> 8));
    return *this;
  }
  Blocks& EndRepeat() { return Head(7, 0); }
  Blocks& End() {
    bytes.push_back(0);
    return *this;
  }
};

class Driver : public testing::Test {
 protected:
  Driver() : m_(Config()), scope_(m_) {
    m_.SetAudioSink(&levels_);
    m_.trace().SetSink(&trace_);
  }
  static pc::MachineConfig Config() {
    pc::MachineConfig config;
    config.sound.port = 0x220;
    config.sound.irq = 7;
    return config;
  }
  std::uint16_t Call(int fn, std::uint16_t word = 0, const void* p = nullptr) {
    return m_.voiceDriver().Call(fn, word, p);
  }
  void Ready() {
    Call(1, 0x220);
    Call(2, 7);
    ASSERT_EQ(Call(3), 0);
    Call(5, 0, &status_);
    levels_.got.clear();
  }
  void Load(const Blocks& b) {
    data_ = b.bytes;
    m_.LoadImage({{data_.data(), data_.size()}});
  }
  // The levels played, without their times.
  std::vector<int> Played() const {
    std::vector<int> out;
    for (auto [t, l] : levels_.got) out.push_back(l);
    return out;
  }
  pc::Machine m_;
  pc::MachineScope scope_;
  Levels levels_;
  startup_test::Lines trace_;
  std::vector<std::uint8_t> data_;
  std::uint16_t status_ = 0;
};

}  // namespace

TEST_F(Driver, InitialiseAnswersOnlyForTheCardsPortAndLine) {
  struct Case {
    std::uint16_t port, irq, result;
  };
  for (Case c : {Case{0x220, 7, 0}, Case{0x230, 7, 1}, Case{0x210, 7, 1}, Case{0x220, 5, 3},
                 Case{0x220, 2, 3}, Case{0x220, 0, 3}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.port << " " << c.irq);
    pc::Machine m(Config());
    pc::MachineScope scope(m);
    pc::FarProc vectors[16];
    for (int v = 0; v < 16; ++v) vectors[v] = m.ReadVector(v);
    std::uint8_t mask = m.pic().Mask();
    EXPECT_EQ(m.voiceDriver().Call(1, c.port), 0);
    EXPECT_EQ(m.voiceDriver().Call(2, c.irq), 0);
    EXPECT_EQ(m.voiceDriver().Call(3), c.result);
    if (c.result == 0) {
      EXPECT_NE(m.ReadVector(0x0F), vectors[0x0F]);
      EXPECT_EQ(m.pic().Mask(), mask & 0x7F);
      EXPECT_TRUE(m.soundBlaster()->SpeakerOn());
      m.voiceDriver().Call(9);
      EXPECT_FALSE(m.soundBlaster()->SpeakerOn());
    }
    for (int v = 0; v < 16; ++v) EXPECT_EQ(m.ReadVector(v), vectors[v]) << v;
    EXPECT_EQ(m.pic().Mask(), mask);
    EXPECT_TRUE(m.InterruptsEnabled());
  }
}

TEST_F(Driver, RepeatCountNPlaysNPlusOneTimesAndTheStatusFallsAtTheEnd) {
  for (std::uint16_t n : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{4}}) {
    SCOPED_TRACE(n);
    Ready();
    Load(Blocks().Repeat(n).Voice({10, 20, 30}).EndRepeat().Voice({200}).End());
    EXPECT_EQ(Call(6, 0, data_.data()), 0);
    EXPECT_EQ(status_, 0xFFFF);
    m_.Spend(static_cast<pc::Ns>(n + 2) * pc::kNsPerMs);
    EXPECT_EQ(status_, 0);
    EXPECT_FALSE(m_.voiceDriver().Playing());
    std::vector<int> want;
    for (int i = 0; i <= n; ++i) want.insert(want.end(), {10, 20, 30});
    want.push_back(200);
    EXPECT_EQ(Played(), want);
    // Each pass's samples lie 100 us apart.
    EXPECT_EQ(levels_.got[1].first - levels_.got[0].first, 100 * pc::kNsPerUs);
    Call(9);
  }
}

TEST_F(Driver, EndlessRepeatPlaysUntilStoppedAndStopIsAtOnce) {
  Ready();
  Load(Blocks().Repeat(0xFFFF).Voice({50, 60}).EndRepeat().End());
  Call(6, 0, data_.data());
  m_.Spend(2 * pc::kNsPerSecond);
  EXPECT_EQ(status_, 0xFFFF);
  EXPECT_GT(levels_.got.size(), 9000u);
  Call(8);
  EXPECT_EQ(status_, 0);
  m_.soundBlaster()->FlushOutput();
  std::size_t played = levels_.got.size();
  m_.Spend(100 * pc::kNsPerMs);
  m_.soundBlaster()->FlushOutput();
  EXPECT_EQ(levels_.got.size(), played);
  EXPECT_EQ(Call(8), 0) << "a stop while nothing plays is harmless";
  // Stopped, a new start is taken.
  EXPECT_EQ(Call(6, 0, data_.data()), 0);
  EXPECT_EQ(status_, 0xFFFF);
}

TEST_F(Driver, AStartWhileOnePlaysIsRefused) {
  Ready();
  Load(Blocks().Voice({1, 2, 3, 4, 5, 6, 7, 8}).End().Voice({99}).End());
  Call(6, 0, data_.data());
  m_.Spend(300 * pc::kNsPerUs);
  EXPECT_EQ(Call(6, 0, data_.data() + 14), 1);
  m_.Spend(5 * pc::kNsPerMs);
  EXPECT_EQ(Played(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(status_, 0);
}

TEST_F(Driver, AMaskedLineHoldsTheStatusUntilTheInterruptIsTaken) {
  Ready();
  Load(Blocks().Voice({1, 2, 3}).End());
  Call(6, 0, data_.data());
  pc::Outp(0x21, static_cast<std::uint8_t>(m_.pic().Mask() | 0x80));  // mask line 7
  m_.Spend(10 * pc::kNsPerMs);
  EXPECT_EQ(status_, 0xFFFF);
  EXPECT_EQ(Call(6, 0, data_.data()), 1) << "still playing to the driver";
  pc::Outp(0x21, static_cast<std::uint8_t>(m_.pic().Mask() & 0x7F));
  EXPECT_EQ(status_, 0);
}

TEST_F(Driver, AStaleInterruptDoesNotEndTheNextSample) {
  Ready();
  Load(Blocks().Voice({1, 2}).End().Voice({5, 6, 7, 8, 9}).End());
  Call(6, 0, data_.data());
  pc::Cli();
  m_.Spend(1 * pc::kNsPerMs);  // the first one's end interrupt waits
  Call(8);
  Call(6, 0, data_.data() + 9);
  pc::Sti();
  EXPECT_EQ(status_, 0xFFFF);
  m_.Spend(1 * pc::kNsPerMs);
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(Played(), (std::vector<int>{1, 2, 5, 6, 7, 8, 9}));
}

TEST_F(Driver, DataItCannotFollowEndsTheOutputWithinTheImage) {
  struct Case {
    const char* what;
    Blocks blocks;
    std::size_t imageCut;  // bytes cut off the end of the image
    std::vector<int> played;
  };
  std::vector<Case> cases = {
      {"unknown type", Blocks().Voice({1, 2}).Head(5, 3).End(), 0, {1, 2}},
      {"packed voice", Blocks().Voice({1, 2}, 156, 1).End(), 0, {}},
      {"length past the image", Blocks().Voice({1, 2}).Voice({3, 4, 5, 6}).End(), 3, {1, 2}},
      {"head past the image", Blocks().Voice({1, 2}).Head(1, 0), 3, {1, 2}},
      {"empty endless repeat", Blocks().Repeat(0xFFFF).EndRepeat().Voice({7}).End(), 0, {7}},
      {"no end block", Blocks().Voice({1, 2}), 0, {1, 2}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Ready();
    data_ = c.blocks.bytes;
    // What lies past the image is playable data that must never be reached.
    std::vector<std::uint8_t> tail = Blocks().Voice({66, 77}).End().bytes;
    data_.insert(data_.end(), tail.begin(), tail.end());
    m_.LoadImage({{data_.data(), c.blocks.bytes.size() - c.imageCut}});
    EXPECT_EQ(Call(6, 0, data_.data()), 0);
    m_.Spend(5 * pc::kNsPerMs);
    EXPECT_EQ(status_, 0);
    EXPECT_EQ(Played(), c.played);
    Call(9);
  }
  // A start pointer outside the image plays nothing.
  Ready();
  std::uint8_t outside[16] = {1, 3, 0, 0, 156, 0, 9, 0};
  Call(6, 0, outside);
  m_.Spend(5 * pc::kNsPerMs);
  EXPECT_EQ(status_, 0);
  EXPECT_TRUE(Played().empty());
}

TEST_F(Driver, ALongBlockPlaysWholeInSeveralTransfers) {
  Ready();
  std::vector<std::uint8_t> samples(70000);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::uint8_t>(i % 2 ? 100 : 150);
  Load(Blocks().Voice(samples, 206).End());  // 50 us a sample
  Call(6, 0, data_.data());
  m_.Spend(3600 * pc::kNsPerMs);
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(levels_.got.size(), samples.size());
}

TEST_F(Driver, TerminateStopsAndSilences) {
  Ready();
  Load(Blocks().Repeat(0xFFFF).Voice({50, 60}).EndRepeat().End());
  Call(6, 0, data_.data());
  m_.Spend(10 * pc::kNsPerMs);
  Call(9);
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(levels_.got.back().second, 128);
  EXPECT_FALSE(m_.soundBlaster()->Playing());
  EXPECT_FALSE(m_.soundBlaster()->SpeakerOn());
  EXPECT_EQ(m_.ReadVector(0x0F), &pc::Bios::DefaultIrqHandler);
  EXPECT_EQ(Call(6, 0, data_.data()), 1) << "not ready after terminate";
}

TEST_F(Driver, TracesEveryCallWithItsArgumentAndTheSlot) {
  Ready();
  Load(Blocks().Voice({1}).End());
  m_.voiceDriver().LabelSample(data_.data(), 9);
  Call(6, 0, data_.data());
  Call(8);
  EXPECT_EQ(trace_.Matching("\"ev\":\"voice\""),
            (std::vector<std::string>{
                "\"ev\":\"voice\",\"fn\":1,\"arg\":544}", "\"ev\":\"voice\",\"fn\":2,\"arg\":7}",
                "\"ev\":\"voice\",\"fn\":3}", "\"ev\":\"voice\",\"fn\":5}",
                "\"ev\":\"voice\",\"fn\":6,\"slot\":9}", "\"ev\":\"voice\",\"fn\":8}"}));
}
