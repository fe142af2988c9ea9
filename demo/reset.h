// Every part of the show registers a procedure that puts its own globals back to their start
// values; ResetShowState() (demo/state.h) calls them all. Tests run the show many times in one
// process, each time on a fresh machine, and need the show fresh too.
#pragma once

// Usage, at file scope in the part's .cpp:  static ShowStateReset gReset(&ResetScrollerState);
class ShowStateReset {
 public:
  explicit ShowStateReset(void (*reset)());
  static void RunAll();
};
