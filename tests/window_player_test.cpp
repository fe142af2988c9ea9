// The window's player without a window: the show on its thread, seeking by replay, the sound
// ring between the show and the device, and the window's own keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/outputs/level_sampler.h"
#include "host/run/session.h"
#include "host/sdl/show_player.h"
#include "host/sdl/sound_out.h"
#include "host/sdl/sound_ring.h"
#include "host/sdl/window_shortcuts.h"
#include "pc/sound_blaster.h"
#include "pc/vga.h"
#include "tests/sound_levels.h"
#include "tests/test_system.h"

namespace {

using host::HostAction;
using host::ShowPlayer;

constexpr pc::Ns kS = pc::kNsPerSecond;

// Takes every sample, never makes the show wait.
class CollectingSink : public host::SoundSink {
 public:
  int RateHz() const override { return static_cast<int>(host::LevelSampler::kWavRateHz); }
  void Write(const std::int16_t* s, std::size_t n) override {
    samples.insert(samples.end(), s, s + n);
  }
  std::size_t Queued() const override { return 0; }
  std::size_t Target() const override { return 0; }
  bool WaitForRoom(std::chrono::milliseconds) override { return true; }
  void SetLive(bool) override {}
  bool Flowing() override { return true; }
  std::vector<std::int16_t> samples;
};

struct Played {
  host::ShownFrame last;
  std::vector<std::int16_t> samples;
  int status = 0;
  std::string stage;
  std::string noSound;
};

// The start-up question answered, and a key's sample playing over 500 s.
host::SessionOptions Options() {
  host::SessionOptions options;
  options.printLastScreen = false;
  options.keys.push_back({"y", 0});
  options.keys.push_back({"3", 499 * kS + 400 * pc::kNsPerMs});
  return options;
}

// The show unpaced, from startAt (replayed) to stopAt.
Played Play(pc::Ns startAt, pc::Ns stopAt, host::SessionOptions options = Options()) {
  CollectingSink sink;
  ShowPlayer::Links links;
  links.sound = &sink;
  links.paced = false;
  links.startAt = startAt;
  links.stopAt = stopAt;
  ShowPlayer player(options, links);
  Played out;
  std::string error;
  EXPECT_TRUE(player.Open(&error)) << error;
  out.status = player.RunHere(&error);
  player.Frames().TakeNewest(out.last);
  out.stage = player.Stage();
  out.noSound = player.NoSound();
  out.samples = std::move(sink.samples);
  return out;
}

// The same show played straight through on the host's ordinary run, keeping the picture handed
// over at one retrace and the samples from one time on.
class StraightRun : public host::ShowRun {
 public:
  StraightRun(const host::SessionOptions& options, pc::Ns keepFrameAt, std::int64_t keepFrom)
      : ShowRun(options), frameAt_(keepFrameAt), keepFrom_(keepFrom) {
    sampler_.AddConsumer([this](const std::int16_t* s, std::size_t n) {
      for (std::size_t i = 0; i < n; ++i)
        if (sampler_.SamplesMade() + static_cast<std::int64_t>(i) >= keepFrom_)
          samples.push_back(s[i]);
    });
    AddAudioSink(&sampler_);
  }
  pc::Picture frame;
  std::vector<std::int16_t> samples;

 protected:
  void OnRetrace(pc::Machine& m) override {
    if (m.Now() != frameAt_) return;
    frame = m.vga().CompletePicture();
    if (pc::SoundBlaster* card = m.soundBlaster()) card->FlushOutput();
    sampler_.RunTo(m.Now());
    throw Stop{host::kStatusInterrupted, {}};
  }

 private:
  pc::Ns frameAt_;
  std::int64_t keepFrom_;
  host::LevelSampler sampler_;
};

// The run sought to `at` and the straight run agree on the last picture before `until` and on
// the sound from `at` on.
void Check(pc::Ns at, pc::Ns until) {
  Played sought = Play(at, until);
  EXPECT_EQ(sought.status, host::kStatusInterrupted);
  ASSERT_GT(sought.last.picture.width, 0);

  const std::int64_t from = host::LevelSampler::SampleAt(at, host::LevelSampler::kWavRateHz);
  // Headless, the frames are composed only for a screenshot due: one of that frame.
  host::SessionOptions options = Options();
  options.headless = true;
  const auto shot = std::filesystem::temp_directory_path() / "velmora_window_player_seek.png";
  options.screenshots.push_back({sought.last.at, shot.string()});
  StraightRun straight(options, sought.last.at, from);
  std::string error;
  ASSERT_TRUE(straight.Open(&error)) << error;
  EXPECT_EQ(straight.Run(&error), host::kStatusInterrupted);
  std::filesystem::remove(shot);

  // The picture on screen at the end: the same frame, pixel for pixel.
  EXPECT_EQ(sought.last.picture.width, straight.frame.width);
  EXPECT_TRUE(sought.last.picture.rgb == straight.frame.rgb);
  // The sound from the landing on, sample for sample (the straight run stopped at that frame).
  ASSERT_GE(straight.samples.size(),
            static_cast<std::size_t>(host::LevelSampler::SampleAt(until - at - 15 * pc::kNsPerMs,
                                                                  host::LevelSampler::kWavRateHz)));
  ASSERT_GE(sought.samples.size(), straight.samples.size());
  EXPECT_TRUE(std::equal(straight.samples.begin(), straight.samples.end(), sought.samples.begin()));
  // Not trivially equal: the key's sample sounds there.
  EXPECT_NE(*std::max_element(straight.samples.begin(), straight.samples.end()), 0);
}

TEST(WindowPlayer, SeekLandsOnTheRunThatPlayedThere) {
  constexpr pc::Ns kAt = 500 * kS;
  // The first picture after the landing, and a second of the show after it.
  for (pc::Ns until : {kAt + 20 * pc::kNsPerMs, kAt + kS}) {
    SCOPED_TRACE(until);
    Check(kAt, until);
  }
}

// The title bar's stage comes from the show's own marks, with no trace written: the one begun
// last. (The player stops at its first turn from stopAt on, within 2 ms.)
TEST(WindowPlayer, StageIsTheOneBegunLast) {
  host::SessionOptions options = Options();
  std::string error;
  pc::Ns intro = 0, scroller1 = 0;
  ASSERT_TRUE(host::StageStartTime(options, "intro", &intro, &error)) << error;
  ASSERT_TRUE(host::StageStartTime(options, "scroller1", &scroller1, &error)) << error;
  const struct {
    pc::Ns stopAt;
    const char* stage;
  } cases[] = {
      {intro - 5 * pc::kNsPerMs, "boot"},
      {intro + pc::kNsPerMs, "intro"},
      {scroller1 - 5 * pc::kNsPerMs, "intro"},
      {scroller1 + pc::kNsPerMs, "scroller1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stopAt);
    // Played through, and landed there by a replay.
    EXPECT_EQ(Play(0, c.stopAt).stage, c.stage);
    EXPECT_EQ(Play(c.stopAt - 10 * pc::kNsPerMs, c.stopAt).stage, c.stage);
  }
}

// The window's keys reach the show through the player as the web page's do: a make once however
// often the window says the key went down, nothing for a key never sent, and what was sent kept
// for a seek, which lets go at its landing the keys still held.
TEST(WindowPlayer, WindowKeysReachTheShowAndOutliveASeek) {
  host::SessionOptions options = Options();
  options.tracePath = ::testing::TempDir() + "velmora_window_keys.jsonl";
  ShowPlayer::Links links;
  links.paced = false;
  links.stopAt = 1500 * pc::kNsPerMs;
  ShowPlayer player(options, links);
  std::string error;
  ASSERT_TRUE(player.Open(&error)) << error;
  constexpr host::PcKey kThree{0x04};
  player.KeyDown(7, kThree);
  player.KeyDown(7, kThree);  // the window's own repeat, had it got through
  player.KeyUp(9);            // a key the show never had
  player.SeekBy(kS);
  EXPECT_EQ(player.RunHere(&error), host::kStatusInterrupted) << error;

  // Taken at the first turn (2 ms): the make; the seek to 1.002 s lets the key go there.
  std::ifstream trace(options.tracePath);
  std::vector<std::string> keys;
  for (std::string l; std::getline(trace, l);)
    if (l.find("\"ev\":\"key\",\"scancode\":4") != std::string::npos ||
        l.find("\"ev\":\"key\",\"scancode\":132") != std::string::npos)
      keys.push_back(l.substr(0, l.find(",\"frame\"")) + l.substr(l.find(",\"scancode\"")));
  trace.close();  // (Windows removes no open file)
  std::filesystem::remove(options.tracePath);
  EXPECT_EQ(keys, (std::vector<std::string>{"{\"t\":0.002000000,\"scancode\":4}",
                                            "{\"t\":1.002000000,\"scancode\":132}"}));
}

// Told of a card where none answers, the show plays silently; the window is told why, with the
// port and line the show was given.
TEST(WindowPlayer, SaysWhyNoSoundComes) {
  const struct {
    std::vector<const char*> keys;
    const char* noSound;
  } cases[] = {
      {{"y"}, ""},
      {{"n", "2", "7"}, ""},  // where the card is
      {{"n", "4", "5"}, "no sound: no card at 240h line 5"},
      {{"n", "2", "5"}, "no sound: no card at 220h line 5"},
      {{"n", "6", "2"}, "no sound: no card at 260h line 2"},
  };
  for (const auto& c : cases) {
    host::SessionOptions options;
    options.printLastScreen = false;
    for (std::size_t i = 0; i < c.keys.size(); ++i)
      options.keys.push_back({c.keys[i], static_cast<pc::Ns>(i) * 500 * pc::kNsPerMs});
    // Past the start-up log, where the voice driver is set up (that the show then stays silent
    // is the boot screen's own test).
    Played played = Play(0, 8 * kS, options);
    EXPECT_EQ(played.noSound, c.noSound) << c.keys.size() << " keys, " << c.keys.back();
  }
}

// The player on its own thread, as the window runs it, unpaced; paused before it starts, so
// that it holds at its first turn after startAt.
class PausedPlayer {
 public:
  PausedPlayer(pc::Ns startAt, pc::Ns stopAt) {
    links_.sound = &sink;
    links_.paced = false;
    links_.startAt = startAt;
    links_.stopAt = stopAt;
    player = std::make_unique<ShowPlayer>(options_, links_);
    std::string error;
    EXPECT_TRUE(player->Open(&error)) << error;
    player->SetPaused(true);
    player->Start();
  }
  ~PausedPlayer() { player->Quit(host::kStatusInterrupted); }

  // Waits (up to ten seconds) until the show's time satisfies `reached`; gives that time.
  template <typename Reached>
  pc::Ns WaitFor(Reached reached) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!reached(player->ShowTime()) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return player->ShowTime();
  }

  CollectingSink sink;
  std::unique_ptr<ShowPlayer> player;

 private:
  host::SessionOptions options_ = Options();
  ShowPlayer::Links links_;
};

TEST(WindowPlayer, PauseHoldsTheShowAndChangesNothingInIt) {
  constexpr pc::Ns kAt = 20 * kS, kStop = 25 * kS;
  PausedPlayer p(kAt, kStop);
  ASSERT_EQ(p.WaitFor([](pc::Ns t) { return t >= kAt; }), kAt);
  // The turn that reached kAt may still be handing its sound over (a slow build on a busy
  // machine takes a while): count once that has stopped growing. A pause that let the sound go
  // on would never settle, and fails below.
  std::size_t heard = p.sink.samples.size();
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const std::size_t now = p.sink.samples.size();
    if (now == heard && now > 0) break;
    heard = now;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Unpaced, the show would be far past its stop by now.
  EXPECT_EQ(p.player->ShowTime(), kAt);
  EXPECT_FALSE(p.player->Finished());
  EXPECT_EQ(p.sink.samples.size(), heard);

  p.player->SetPaused(false);
  std::string error;
  EXPECT_EQ(p.player->Join(&error), host::kStatusInterrupted) << error;
  // The same sound as a run that never paused.
  Played straight = Play(kAt, kStop);
  EXPECT_TRUE(p.sink.samples == straight.samples);
  EXPECT_FALSE(straight.samples.empty());
}

TEST(WindowPlayer, SeeksAndQuitWorkWhilePaused) {
  constexpr pc::Ns kAt = 20 * kS;
  PausedPlayer p(kAt, pc::kNever);
  ASSERT_EQ(p.WaitFor([](pc::Ns t) { return t >= kAt; }), kAt);
  // Ahead by 10 s from where it holds (its next turn, 2 ms on), and paused there again.
  p.player->SeekBy(10 * kS);
  pc::Ns landed = p.WaitFor([](pc::Ns t) { return t >= 30 * kS; });
  EXPECT_GE(landed, 30 * kS);
  EXPECT_LE(landed, 30 * kS + 10 * pc::kNsPerMs);
  EXPECT_TRUE(p.player->Paused());
  // Back past power-on: from power-on.
  p.player->SeekBy(-100 * kS);
  EXPECT_LE(p.WaitFor([](pc::Ns t) { return t < kS; }), 10 * pc::kNsPerMs);
  // A quit ends the paused run at once, with the status asked for.
  p.player->Quit(host::kStatusTerminated);
  std::string error;
  EXPECT_EQ(p.player->Join(&error), host::kStatusTerminated) << error;
  EXPECT_TRUE(p.player->Finished());
  EXPECT_FALSE(p.player->EndedByItself());
}

TEST(WindowPlayer, StartPastTheEndShowsTheLastScreen) {
  Played p = Play(5000 * kS, pc::kNever);
  EXPECT_EQ(p.status, 0);
  EXPECT_GT(p.last.picture.width, 0);
  EXPECT_TRUE(p.samples.empty());
}

TEST(SoundRing, KeepsOrderAcrossTheWrapAndRefusesWhatDoesNotFit) {
  host::SoundRing ring(8);
  std::int16_t in[6] = {1, 2, 3, 4, 5, 6}, out[8] = {};
  EXPECT_EQ(ring.Write(in, 6), 6u);
  EXPECT_EQ(ring.Read(out, 4), 4u);
  EXPECT_EQ(ring.Write(in, 6), 6u);  // wraps round
  EXPECT_EQ(ring.Write(in, 6), 0u);  // full
  EXPECT_EQ(ring.Fill(), 8u);
  EXPECT_EQ(ring.Read(out, 8), 8u);
  const std::int16_t expected[8] = {5, 6, 1, 2, 3, 4, 5, 6};
  EXPECT_TRUE(std::equal(out, out + 8, expected));
  EXPECT_EQ(ring.Read(out, 1), 0u);
}

// The volume and mute as the device receives them: SDL's "disk" driver writes what the callback
// hands it into a file, in real time.
TEST(SoundOut, VolumeAndMuteReachTheDevice) {
  const auto file = std::filesystem::temp_directory_path() / "velmora_sound_out.raw";
  std::filesystem::remove(file);
  testsys::SetEnv("SDL_AUDIODRIVER", "disk");
  testsys::SetEnv("SDL_DISKAUDIOFILE", file.string());
  {
    host::SoundOut out;
    std::string why;
    ASSERT_TRUE(out.Open(&why)) << why;
    // Each level a while, longer than a device buffer, the ring never running dry.
    auto Play = [&](std::int16_t level) {
      std::vector<std::int16_t> block(static_cast<std::size_t>(out.RateHz() / 100), level);
      for (int i = 0; i < 8; ++i) {
        out.Write(block.data(), block.size());
        out.WaitForRoom(std::chrono::milliseconds(100));
      }
    };
    Play(8000);
    out.SetVolume(50);  // the gain is the square: a quarter
    Play(8000);
    out.SetMuted(true);
    Play(8000);
    Play(0);  // what is still queued when the sound comes back
    out.SetMuted(false);
    out.SetVolume(150);  // no further than 100
    EXPECT_EQ(out.Volume(), 100);
    Play(4000);
    out.Close();
  }
  testsys::UnsetEnv("SDL_AUDIODRIVER");
  testsys::UnsetEnv("SDL_DISKAUDIOFILE");

  // The levels the device got, in order, each once.
  const std::vector<std::int16_t> heard = test_support::LevelsHeard(test_support::RawSamples(file));
  std::filesystem::remove(file);
  const std::vector<std::int16_t> expected = {8000, 2000, 4000};
  EXPECT_EQ(heard, expected);
}

TEST(HostKeys, TakeOnlyCombinationsTheShowNeverSees) {
  struct Case {
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    Uint16 mod;
    std::optional<HostAction> action;
  } cases[] = {
      {SDL_SCANCODE_F11, SDLK_F11, KMOD_NONE, HostAction::kFullscreen},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT, HostAction::kFullscreen},
      {SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_NONE, std::nullopt},
      {SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_NONE, HostAction::kPause},
      {SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL, std::nullopt},  // Break, for the show
      {SDL_SCANCODE_Q, SDLK_q, KMOD_LCTRL, HostAction::kQuit},
      {SDL_SCANCODE_A, SDLK_q, KMOD_RCTRL, HostAction::kQuit},  // a French layout's Q
      {SDL_SCANCODE_Q, SDLK_q, KMOD_NONE, std::nullopt},
      {SDL_SCANCODE_UP, SDLK_UP, KMOD_LCTRL, HostAction::kVolumeUp},
      {SDL_SCANCODE_DOWN, SDLK_DOWN, KMOD_LCTRL, HostAction::kVolumeDown},
      {SDL_SCANCODE_UP, SDLK_UP, KMOD_NONE, std::nullopt},
      {SDL_SCANCODE_M, SDLK_m, KMOD_LCTRL, HostAction::kMute},
      {SDL_SCANCODE_I, SDLK_i, KMOD_LCTRL, HostAction::kIntegerScale},
      {SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL, HostAction::kSeekBack},
      {SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_LCTRL, HostAction::kSeekAhead},
      {SDL_SCANCODE_F5, SDLK_F5, KMOD_LCTRL, HostAction::kScreenshot},
      {SDL_SCANCODE_F5, SDLK_F5, KMOD_LCTRL | KMOD_LALT, HostAction::kRecordVideo},
      {SDL_SCANCODE_F5, SDLK_F5, KMOD_RCTRL | KMOD_LSHIFT, HostAction::kRecordVideo},
      {SDL_SCANCODE_F6, SDLK_F6, KMOD_LCTRL, HostAction::kRecordSound},
      {SDL_SCANCODE_F5, SDLK_F5, KMOD_NONE, std::nullopt},  // the show's colour keys
      {SDL_SCANCODE_3, SDLK_3, KMOD_NONE, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(host::HostActionFor(c.scancode, c.keycode, c.mod), c.action)
        << SDL_GetScancodeName(c.scancode) << " mod " << c.mod;
}

}  // namespace
