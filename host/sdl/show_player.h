// The show and its stand-in PC on a thread of their own, as the window plays it: paced by the
// sound device's clock (or the wall clock without sound), handing over complete pictures and
// blocks of sound, taking keys, pause and seeks from the window's thread.
//
// Nothing here knows SDL: the window's thread talks to it through the calls below, and the sound
// device through SoundSink. Seeking replays the show from power-on with the keys pressed so far,
// silently and without pacing, which gives exactly the run that played up to there.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/keys/key_log.h"
#include "host/keys/pc_keys.h"
#include "host/outputs/live_recorder.h"
#include "host/run/seek.h"
#include "host/run/session.h"
#include "host/sdl/frame_pacing.h"

namespace host {

// Where the show's sound goes: mono 16-bit samples at RateHz(), in time order.
class SoundSink {
 public:
  virtual ~SoundSink() = default;
  virtual int RateHz() const = 0;
  virtual void Write(const std::int16_t* samples, std::size_t n) = 0;
  // Samples written and not yet played, and how many the pacing keeps queued.
  virtual std::size_t Queued() const = 0;
  virtual std::size_t Target() const = 0;
  // Waits until no more than Target() is queued; false when the device took nothing for that
  // long (it has stopped).
  virtual bool WaitForRoom(std::chrono::milliseconds timeout) = 0;
  // Whether the device takes samples steadily, a buffer at a time (it may start late). Asked on
  // the show's thread while the wall clock paces; a device fed from that thread is fed here.
  virtual bool Flowing() = 0;
  // Whether running dry counts as a fault: not while paused, replaying or before the start.
  virtual void SetLive(bool live) = 0;
};

class ShowPlayer {
 public:
  struct Links {
    SoundSink* sound = nullptr;        // none: paced by the wall clock, silent
    bool paced = true;                 // false: as fast as it goes (tests)
    pc::Ns startAt = 0;                // starts here, replaying the time before silently
    pc::Ns stopAt = pc::kNever;        // stops here with the status of a closed window (tests)
    LiveRecorder* recorder = nullptr;  // takes every picture and the card's levels
    void (*threadStart)() = nullptr;   // called first on the show's thread
    // Called on the show's thread when a new picture is handed over and the window had none
    // waiting: it learns when this one is due.
    void (*framePosted)() = nullptr;
  };

  ShowPlayer(const SessionOptions& options, Links links);
  ~ShowPlayer();
  ShowPlayer(const ShowPlayer&) = delete;
  ShowPlayer& operator=(const ShowPlayer&) = delete;

  // Opens the output files; false with a one-line message.
  bool Open(std::string* error);
  // Runs the show on its own thread; Join waits for it and gives the exit status.
  void Start();
  int Join(std::string* error);
  // Runs the show on the calling thread (tests).
  int RunHere(std::string* error);

  // --- From the window's thread -----------------------------------------------------------------
  // Host key hostKey (the window's number for it) went down standing for key, or went up; every
  // key held goes up (the window lost the keyboard, or seeks). The show's thread turns them into
  // key bytes through LiveKeys, as the web page does.
  void KeyDown(int hostKey, PcKey key);
  void KeyUp(int hostKey);
  void ReleaseKeys();
  void SetPaused(bool paused);
  bool Paused() const { return paused_.load(); }
  // Jumps by delta of show time (negative: back), by replaying from power-on; the show time it
  // goes to.
  pc::Ns SeekBy(pc::Ns delta);
  // Stops the show at once; the run ends with this status and complete output files.
  void Quit(int status);

  // --- To the window's thread -------------------------------------------------------------------
  // The pictures handed over, each with the wall time it is due.
  FramePacing& Frames() { return frames_; }
  // The stage of the show now playing ("" before the first), from the show's own marks.
  std::string Stage() const;
  bool Finished() const { return finished_.load(); }
  // Whether the show ended by itself (not by a stop or an error).
  bool EndedByItself() const { return endedByItself_.load(); }
  pc::Ns ShowTime() const { return showTime_.load(); }
  // Why no sound is heard though the show plays, in the host's words ("" when it is): the show
  // was told of a card where none answers.
  std::string NoSound() const;

 private:
  class OneRun;
  struct Command {
    enum Kind { kDown, kUp, kReleaseAll } kind;
    int hostKey;
    PcKey key;
  };

  int RunAll(std::string* error);
  void Post(Command c);
  std::vector<Command> TakeCommands();
  void SetStage(std::string stage);

  SessionOptions options_;
  Links links_;
  std::thread thread_;
  int status_ = 0;
  std::string error_;

  FramePacing frames_;
  mutable std::mutex mutex_;  // guards commands_, stage_ and the pause wait
  std::condition_variable wake_;
  std::vector<Command> commands_;
  std::string stage_, noSound_;
  std::atomic<bool> paused_{false}, finished_{false}, endedByItself_{false};
  std::atomic<int> quitStatus_{0};
  std::atomic<pc::Ns> pendingSeek_{0}, showTime_{0};
  std::atomic<bool> seekPending_{false};
  // Every press and release of a live key, with its show time: a replay sends their bytes again.
  KeyLog keyLog_;
};

}  // namespace host
