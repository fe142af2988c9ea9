// The processor model: the speed of a busy loop on each class, and what the show's
// identification probes observe of it.
#pragma once

#include <cstdint>

#include "pc/clock.h"
#include "pc/config.h"

namespace pc {

class Machine;

class Cpu {
 public:
  explicit Cpu(Machine& m);

  CpuClass Class() const { return class_; }
  // One pass of a short busy loop (an empty step, a counter step, a test and a branch).
  Ns SpinNs() const;

 private:
  Machine& m_;
  CpuClass class_;
};

}  // namespace pc
