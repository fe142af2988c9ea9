// The sound server's own stream, fed from the show's thread: against a private PulseAudio server
// with a null sink, whose monitor says what the server played.
#include "host/sdl/pulse_out.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/sound_levels.h"
#include "tests/sound_server.h"

namespace {

namespace fs = std::filesystem;

using test_support::End;
using test_support::Installed;
using test_support::SoundServer;
using test_support::Spawn;

TEST(PulseOut, GivesWayToSdlsDeviceWhereThereIsNoServerOrAnotherDriverIsAsked) {
  struct Case {
    const char* driver;  // SDL_AUDIODRIVER, or null
    const char* server;  // PULSE_SERVER
    const char* reason;  // part of the reason given
  } cases[] = {
      {"disk", nullptr, "SDL_AUDIODRIVER is disk"},
      {nullptr, "unix:/nonexistent/velmora-native", ""},
  };
  for (const auto& c : cases) {
    if (c.driver) ::setenv("SDL_AUDIODRIVER", c.driver, 1);
    if (c.server) ::setenv("PULSE_SERVER", c.server, 1);
    host::PulseOut out;
    std::string why;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(out.Open(&why));
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    EXPECT_FALSE(why.empty());
    // A missing server is found at once, not after a wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("PULSE_SERVER");
  }
}

// The samples as the server plays them: in order, at the volume, none lost; the stream at the
// sink's own rate.
TEST(PulseOut, TheServerPlaysEverySampleAtTheVolume) {
  if (!Installed("pulseaudio") || !Installed("parec"))
    GTEST_SKIP() << "no PulseAudio server to play to (pulseaudio, parec)";
  SoundServer server;
  ASSERT_TRUE(server.Running());
  const fs::path recording = server.Dir() / "monitor.raw";
  host::PulseOut out;
  std::string why;
  ASSERT_TRUE(out.Open(&why)) << why;
  EXPECT_EQ(out.RateHz(), 44100);
  pid_t recorder = Spawn({"parec", "-d", "test.monitor", "--rate=44100", "--channels=1",
                          "--format=s16le", "--latency-msec=10"},
                         recording);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  // Each level for 80 ms, fed as the show's thread feeds it: a 2 ms block, then wait for room.
  auto Play = [&](std::int16_t level) {
    std::vector<std::int16_t> block(static_cast<std::size_t>(out.RateHz() / 500), level);
    for (int i = 0; i < 40; ++i) {
      out.Write(block.data(), block.size());
      EXPECT_TRUE(out.WaitForRoom(std::chrono::milliseconds(250)));
    }
  };
  // Silence until the server plays the stream: an idle null sink takes it up only at its next
  // wake-up (about half a second), and a stream that starts makes the sink rewind and mix it into
  // what it had already rendered, which its monitor never hears again.
  std::vector<std::int16_t> silence(88, 0);
  for (int steady = 0, tries = 0; steady < 100 && tries < 1000; ++tries) {
    out.Write(silence.data(), silence.size());
    steady = out.WaitForRoom(std::chrono::milliseconds(50)) ? steady + 1 : 0;
  }
  out.SetLive(true);
  Play(8000);
  out.SetVolume(50);  // the gain is the square: a quarter
  Play(8000);
  out.SetMuted(true);
  Play(8000);
  out.SetMuted(false);
  out.SetVolume(150);  // no further than 100
  EXPECT_EQ(out.Volume(), 100);
  Play(4000);
  Play(0);  // lets the last level play out
  out.SetLive(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  End(recorder);
  EXPECT_EQ(out.Underruns(), 0);
  out.Close();

  const std::vector<std::int16_t> samples = test_support::RawSamples(recording);
  const std::vector<std::int16_t> expected = {8000, 2000, 4000};
  EXPECT_EQ(test_support::LevelsHeard(samples), expected);
  // The first level whole: 40 blocks of 88 samples.
  EXPECT_EQ(std::count(samples.begin(), samples.end(), 8000), 40 * 88);
}

}  // namespace
