// The program's answer to a stop from outside (host/platform/stop_signals.h), on a thread of its
// own that takes every stop from the first moment of main to the end.
//
// The first stop asks the run to stop (RequestStop with the stop's status): the show stops at its
// next frame, its outputs are completed by the threads that own them, and main returns with the
// status. Should main not come back within half a second (its thread blocked on a display or a
// sound server that does not answer), the watcher waits for the runs still completing their
// files (RunInProgress), has the window complete its recordings (SetStopFinisher), removes any
// temporary still left and ends the program itself, with the run's status (the stop's, or 2 when
// a file could not be completed). A second stop changes nothing; a third ends the program at
// once, removing the temporaries of the files not yet complete.
#pragma once

#include <atomic>

namespace host {

// Starts the watcher, after HoldStops.
void StartStopWatcher();
// Main is returning with its status: the watcher ends nothing from here on (waits while it is
// already ending the program).
void StandDownStopWatcher();

// What the watcher calls, once every run has completed its files, to complete what a thread of
// main's owns (the window's recordings); null for nothing. It must not wait for main's thread.
void SetStopFinisher(void (*finish)());

// Held by a run from its outputs' opening to their completion: the watcher waits for it before
// ending the program. Ended notes the run's exit status, which the program ends with.
class RunInProgress {
 public:
  RunInProgress();
  ~RunInProgress();
  RunInProgress(const RunInProgress&) = delete;
  RunInProgress& operator=(const RunInProgress&) = delete;
  void Ended(int status);
};

}  // namespace host
