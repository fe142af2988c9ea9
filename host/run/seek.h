// Seeking by replay. The show is deterministic: the run that played up to show time T with some
// keys is the run made again from power-on with the same key bytes at the same show times. A live
// host logs the presses and releases its keys sent (the keyboard's repeats follow from them); a
// seek builds a fresh run and fast-forwards it silently to T, where the host takes over pacing and
// sound as if it had played all along.
//
// A seek in the window, end to end: Ctrl+Left or Ctrl+Right (host/sdl/window_shortcuts.cpp) makes
// the window's thread let go of the held keys and ask the show's thread for it (host/sdl/
// live_run.cpp, ShowPlayer::SeekBy); the run playing ends there, the key log forgets what came
// after the point sought (host/keys/key_log.cpp), and a fresh run fast-forwards to it
// (FastForward below), where ShowPlayer's run takes over. The window's --start-at lands the same
// way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/keys/key_log.h"
#include "host/outputs/level_sampler.h"
#include "host/run/session.h"
#include "pc/clock.h"
#include "pc/machine.h"

namespace host {

// Brings a fresh run silently to a show time. Call Begin from ShowRun::OnShowStart; until the
// landing the caller neither paces, nor plays, nor draws (Replaying() says so), and the machine's
// host event slot belongs to the fast-forward. At the landing, at exactly the target time, the
// sound device's sampler is brought to the target (its next sample is the one at the target) and
// `land` is called, where the caller starts its own tick on the host slot.
class FastForward {
 public:
  using Landing = std::function<void(pc::Machine&)>;

  // keys: the live keys to send again (those before target, and the releases a seek logged at
  // it); sampler: the sound device's sampler, attached to the run's audio from power-on without a
  // consumer, or null. A target at or before the machine's time lands at once.
  void Begin(pc::Machine& m, const KeyLog& keys, pc::Ns target, LevelSampler* sampler,
             Landing land);
  // Call from the run's OnFrame, after ShowRun::OnFrame: in the fast-forward the VGA composes
  // only the frames still to be seen at the landing, which makes a seek several times faster.
  void OnFrame(pc::Machine& m) const;
  bool Replaying() const { return replaying_; }
  pc::Ns Target() const { return target_; }

 private:
  static void OnTarget(void* ctx);
  void Land();

  pc::Machine* m_ = nullptr;
  LevelSampler* sampler_ = nullptr;
  Landing land_;
  pc::Ns target_ = 0;
  bool replaying_ = false;
};

// Show stages as the trace names them, in the order they play.
const std::vector<std::string>& StageNames();

// Show time at which the stage begins in a headless run with the options' machine and scripted
// keys (about a quarter of a second for the whole show). False with a one-line message when the
// run does not get there: it ends first, or waits for a key no script gives.
bool StageStartTime(const SessionOptions& options, const std::string& stage, pc::Ns* at,
                    std::string* error);

// Turns a --start-at stage name into its show time (options.window.startAt, and startAtStage
// emptied); nothing to do for a start given in seconds.
bool ResolveStartAt(SessionOptions& options, std::string* error);

// Before a run starts: resolves a --start-at stage (for the window), then refuses a start of the
// window's or of the video that the show with the options' scripted keys never reaches, with a
// message naming the show's length with those keys. The show is played headless as far as the
// latest of those times and no further (a quarter of a second for the whole show), only when one
// is asked for. A show waiting for a key no script gives ends a headless run there, but not a
// window's, whose viewer may press it.
bool CheckShowTimes(SessionOptions& options, std::string* error);

}  // namespace host
