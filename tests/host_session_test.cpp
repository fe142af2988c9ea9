// Whole runs through the host's session with small programs of their own: what the show waits
// for when no key will come, the picture on screen at a screenshot's time, the sound file's
// timing, and complete output files when a run is stopped.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/outputs/level_sampler.h"
#include "host/picture/text_screen.h"
#include "host/run/session.h"
#include "pc/pc.h"
#include "tests/test_system.h"

namespace fs = std::filesystem;

namespace {

constexpr pc::Ns kS = pc::kNsPerSecond, kMs = pc::kNsPerMs;

class HostSession : public testsys::DirTest {
 protected:
  HostSession() : DirTest("velmora_host_") {}
};

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::uint32_t Le32(const std::vector<unsigned char>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

std::vector<std::int16_t> WavSamples(const std::vector<unsigned char>& b) {
  std::vector<std::int16_t> s;
  for (std::size_t i = 44; i + 1 < b.size(); i += 2)
    s.push_back(static_cast<std::int16_t>(b[i] | b[i + 1] << 8));
  return s;
}

// --- Programs ---------------------------------------------------------------------------------

void WaitsForKeyAfterPrompt() {
  pc::Write("Press any key to go on");
  pc::ReadKey();
  pc::Halt(0);
}

void ReadsOneKey() {
  char c = pc::ReadKey();
  pc::Halt(c == 'q' ? 0 : 1);
}

// Mode 13h black until 0.999 s, then the whole screen in entry 1 (white) until 1.5 s.
void WhiteFromOneSecond() {
  pc::Registers r;
  r.ax = 0x0013;
  pc::Intr(0x10, r);
  pc::Outp(0x3C8, 1);  // DAC write index
  for (int i = 0; i < 3; ++i) pc::Outp(0x3C9, 63);
  pc::M().AdvanceTo(999 * kMs);
  pc::FillA000(0, 1, 64000);
  pc::M().AdvanceTo(1500 * kMs);
  pc::Halt(0);
}

// The card's output levels at chosen times, straight into the machine's sound output.
void LevelsAtKnownTimes() {
  pc::Machine& m = pc::M();
  m.AdvanceTo(22676);  // just after sample 1 (22675.7 ns)
  m.audioSink()->OnLevel(m.Now(), 200);
  m.AdvanceTo(500 * kMs);  // exactly sample 22050
  m.audioSink()->OnLevel(m.Now(), 0);
  m.AdvanceTo(1 * kS);
  pc::Halt(0);
}

// Asks for a stop half-way, as SIGINT does, with sound and trace under way.
void StoppedHalfWay() {
  pc::Machine& m = pc::M();
  m.audioSink()->OnLevel(0, 255);
  pc::WriteLn("before the stop");
  m.AdvanceTo(300 * kMs);
  host::RequestStop(host::kStatusInterrupted);
  m.AdvanceTo(400 * kMs);  // the next retrace stops the run
  pc::WriteLn("never written");
  pc::Halt(0);
}

bool ReadPng(const std::string& path, int& w, int& h, std::vector<unsigned char>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  w = static_cast<int>(image.width);
  h = static_cast<int>(image.height);
  return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

}  // namespace

TEST_F(HostSession, KeyWaitWithNoScriptedKeySaysWhatItWaitsFor) {
  host::SessionOptions o;
  o.program = &WaitsForKeyAfterPrompt;
  std::string error;
  EXPECT_EQ(host::RunHeadless(o, &error), host::kStatusKeyStarved);
  EXPECT_EQ(
      error,
      "the show waits for a key after \"Press any key to go on\" and no scripted key is left");
  EXPECT_EQ(error.find('\n'), std::string::npos);

  // With the key scripted, the same wait ends and the run goes on.
  host::SessionOptions keyed;
  keyed.program = &ReadsOneKey;
  keyed.keys.push_back({"q", 2 * kS});
  error.clear();
  EXPECT_EQ(host::RunHeadless(keyed, &error), 0) << error;
  keyed.keys[0].key = "w";
  EXPECT_EQ(host::RunHeadless(keyed, &error), 1);
}

// The picture handed over at retrace n is on screen from retrace n until retrace n + 1.
TEST_F(HostSession, ScreenshotShowsThePictureOnScreenAtItsTime) {
  // The fill at 0.999 s lands between retraces 70 and 71 (at 0.998780 s and 1.013048 s), in the
  // blank lines before the frame's first visible one, so the whole of frame 70 shows it.
  ASSERT_LT(pc::FrameStart(70), 999 * kMs);
  ASSERT_GT(pc::FrameStart(70) + 37 * pc::kLineNsNum / pc::kLineNsDen, 999 * kMs);
  host::SessionOptions o;
  o.program = &WhiteFromOneSecond;
  struct Shot {
    pc::Ns at;
    const char* name;
    bool white;
  };
  const Shot shots[] = {{900 * kMs, "a.png", false},
                        {1005 * kMs, "b.png", false},  // filled, but not yet handed over
                        {pc::FrameStart(71) - 1, "c.png", false},
                        {pc::FrameStart(71), "d.png", true},
                        {1400 * kMs, "e.png", true},
                        {5 * kS, "f.png", true}};  // after the end: the last picture
  for (const auto& s : shots) o.screenshots.push_back({s.at, Path(s.name)});
  std::string error;
  ASSERT_EQ(host::RunHeadless(o, &error), 0) << error;
  for (const auto& s : shots) {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(ReadPng(Path(s.name), w, h, rgb)) << s.name;
    EXPECT_EQ(w, 320) << s.name;  // native size
    EXPECT_EQ(h, 200) << s.name;
    unsigned char want = s.white ? 0xFF : 0x00;
    EXPECT_EQ(rgb[0], want) << s.name;
    EXPECT_EQ(rgb[rgb.size() - 1], want) << s.name;
    EXPECT_FALSE(fs::exists(Path(s.name) + ".tmp"));
  }
}

TEST_F(HostSession, ScreenshotThatCannotBeWrittenStartsNothing) {
  host::SessionOptions o;
  o.program = &WhiteFromOneSecond;
  o.tracePath = Path("t.jsonl");
  o.screenshots.push_back({1 * kS, Path("missing/dir/a.png")});
  std::string error;
  EXPECT_EQ(host::RunHeadless(o, &error), host::kStatusUsage);
  EXPECT_NE(error.find("missing/dir/a.png"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(Path("t.jsonl")));
}

// Files are renamed into place, so a device name is refused rather than replaced.
TEST_F(HostSession, OutputNamedLikeADeviceIsRefusedAndLeftAlone) {
#ifdef _WIN32
  const std::string device = "NUL";  // in every directory
#else
  const std::string device = "/dev/null";
#endif
  for (bool wav : {true, false}) {
    host::SessionOptions o;
    o.program = &WhiteFromOneSecond;
    if (wav)
      o.wavPath = device;
    else
      o.screenshots.push_back({1 * kS, device});
    std::string error;
    EXPECT_EQ(host::RunHeadless(o, &error), host::kStatusUsage);
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
#ifndef _WIN32
    EXPECT_TRUE(fs::is_character_file(device));
#endif
    EXPECT_FALSE(fs::exists(device + ".tmp"));
  }
}

// Sample n is the level in effect at n / 44100 s; the file runs from power-on to the end.
TEST_F(HostSession, WavSampleNIsTheLevelAtNOver44100) {
  host::SessionOptions o;
  o.program = &LevelsAtKnownTimes;
  o.wavPath = Path("s.wav");
  std::string error;
  ASSERT_EQ(host::RunHeadless(o, &error), 0) << error;
  auto b = ReadFile(Path("s.wav"));
  ASSERT_EQ(b.size(), 44u + 2 * 44100);  // samples 0 .. 44099 lie before the end at 1 s
  EXPECT_EQ(std::memcmp(&b[0], "RIFF", 4), 0);
  EXPECT_EQ(Le32(b, 4), b.size() - 8);
  EXPECT_EQ(std::memcmp(&b[8], "WAVEfmt ", 8), 0);
  EXPECT_EQ(Le32(b, 16), 16u);
  EXPECT_EQ(b[20] | b[21] << 8, 1);  // PCM
  EXPECT_EQ(b[22] | b[23] << 8, 1);  // mono
  EXPECT_EQ(Le32(b, 24), 44100u);
  EXPECT_EQ(Le32(b, 28), 88200u);
  EXPECT_EQ(b[32] | b[33] << 8, 2);
  EXPECT_EQ(b[34] | b[35] << 8, 16);
  EXPECT_EQ(std::memcmp(&b[36], "data", 4), 0);
  EXPECT_EQ(Le32(b, 40), 88200u);
  auto s = WavSamples(b);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[1], 0);  // 22675.7 ns: before the level at 22676 ns
  EXPECT_EQ(s[2], (200 - 128) * 256);
  EXPECT_EQ(s[22049], (200 - 128) * 256);
  EXPECT_EQ(s[22050], -32768);  // exactly 0.5 s
  EXPECT_EQ(s[44099], -32768);
  EXPECT_FALSE(fs::exists(Path("s.wav.tmp")));
}

// Sound past the most a WAV file holds (a limit lowered here to half a second): the file ends
// there, valid and in place, a line says so, and the run goes on to its end.
TEST_F(HostSession, WavFileEndsAtItsLimitAndTheRunGoesOn) {
  host::SessionOptions o;
  o.program = &LevelsAtKnownTimes;
  o.wavPath = Path("s.wav");
  o.tracePath = Path("t.jsonl");
  o.wavLimitBytes = 2 * 22050;
  std::string error;
  testing::internal::CaptureStderr();
  const int status = host::RunHeadless(o, &error);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 0) << error;
  EXPECT_NE(said.find("s.wav ends at 0.500 s of sound, the most a WAV file holds; the run goes on"),
            std::string::npos)
      << said;
  auto b = ReadFile(Path("s.wav"));
  ASSERT_EQ(b.size(), 44u + 2 * 22050);
  EXPECT_EQ(Le32(b, 4), b.size() - 8);
  EXPECT_EQ(Le32(b, 40), 2u * 22050);
  EXPECT_EQ(WavSamples(b).back(), (200 - 128) * 256);  // the last sample before 0.5 s
  // The run went on to the end: the trace holds its last line.
  auto trace = ReadFile(Path("t.jsonl"));
  ASSERT_FALSE(trace.empty());
  EXPECT_EQ(trace.back(), '\n');
}

// A stop from outside (SIGINT, SIGTERM) ends the run at once, with every file complete.
TEST_F(HostSession, StoppedRunLeavesCompleteFiles) {
  host::SessionOptions o;
  o.program = &StoppedHalfWay;
  o.wavPath = Path("s.wav");
  o.tracePath = Path("t.jsonl");
  std::string error;
  EXPECT_EQ(host::RunHeadless(o, &error), host::kStatusInterrupted);
  host::RequestStop(0);
  auto b = ReadFile(Path("s.wav"));
  ASSERT_GE(b.size(), 44u);
  EXPECT_EQ(Le32(b, 40), b.size() - 44);
  // Every sample up to the stop (the first retrace after 300 ms) is there.
  auto samples = WavSamples(b);
  EXPECT_EQ(static_cast<pc::Ns>(samples.size()),
            host::LevelSampler::SampleAt(pc::FrameStart(22), 44100));
  EXPECT_EQ(samples.back(), 127 * 256);
  EXPECT_FALSE(fs::exists(Path("s.wav.tmp")));
  std::ifstream trace(Path("t.jsonl"));
  std::string line, text;
  while (std::getline(trace, line)) {
    EXPECT_EQ(line.front(), '{');
    EXPECT_EQ(line.back(), '}');
    text += line + "\n";
  }
  EXPECT_NE(text.find("before the stop"), std::string::npos);
  EXPECT_EQ(text.find("never written"), std::string::npos);
}

TEST(HostLevelSampler, SamplesFollowTheLevelsExactly) {
  host::LevelSampler sampler;
  std::vector<std::int16_t> got;
  sampler.AddConsumer(
      [&](const std::int16_t* s, std::size_t n) { got.insert(got.end(), s, s + n); });
  // Sample 3 lies at 68027.2 ns, sample 441 at exactly 10 ms.
  sampler.OnLevel(68027, 129);  // applies to sample 3
  sampler.OnLevel(68028, 130);  // after sample 3: applies from sample 4
  sampler.OnLevel(10 * kMs, 127);
  sampler.RunTo(10 * kMs + 1);
  ASSERT_EQ(got.size(), 442u);
  EXPECT_EQ(got[2], 0);
  EXPECT_EQ(got[3], 256);
  EXPECT_EQ(got[4], 512);
  EXPECT_EQ(got[440], 512);
  EXPECT_EQ(got[441], -256);
  // A level stamped in the past applies from the next sample on.
  sampler.OnLevel(5 * kMs, 255);
  sampler.RunTo(10 * kMs + 50000);
  EXPECT_EQ(got[442], 127 * 256);
  // The sound device's sampler runs at the device's own rate on the same clock.
  host::LevelSampler device(48000);
  std::vector<std::int16_t> dev;
  device.AddConsumer(
      [&](const std::int16_t* s, std::size_t n) { dev.insert(dev.end(), s, s + n); });
  device.OnLevel(20834, 255);  // sample 1 lies at 20833.3 ns
  device.RunTo(1 * kMs + 1);
  ASSERT_EQ(dev.size(), 49u);
  EXPECT_EQ(dev[1], 0);
  EXPECT_EQ(dev[2], 127 * 256);
  EXPECT_EQ(host::LevelSampler::SampleAt(0), 0);
  EXPECT_EQ(host::LevelSampler::SampleAt(1), 1);
  EXPECT_EQ(host::LevelSampler::SampleAt(600 * kS), 600 * 44100);
}

TEST(HostTextScreen, TrimsBlanksAndSpeaksUtf8) {
  pc::Machine m;
  pc::MachineScope scope(m);
  auto put = [&](int row, int column, const char* s) {
    for (int i = 0; s[i]; ++i)
      m.vga().WriteB800(static_cast<std::uint16_t>((row * 80 + column + i) * 2),
                        static_cast<std::uint8_t>(s[i]));
  };
  for (int i = 0; i < 80 * 25; ++i) m.vga().WriteB800(static_cast<std::uint16_t>(i * 2), ' ');
  put(0, 0, "Hello   ");
  put(2, 4, "\xC9\xCD\xBB x");  // a box corner, a line, a corner
  put(24, 79, " ");
  EXPECT_EQ(host::TextScreenText(m.vga()), "Hello\n\n    \xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 x\n");
}
