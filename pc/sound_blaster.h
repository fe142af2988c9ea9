// Sound Blaster card: DSP, FM timers and the card's interrupt line.
#pragma once

#include <cstdint>

namespace pc {

class Machine;

class SoundBlaster {
 public:
  explicit SoundBlaster(Machine& m);
  std::uint16_t Port() const { return port_; }
  int Irq() const { return irq_; }

 private:
  Machine& m_;
  std::uint16_t port_;
  int irq_;
};

}  // namespace pc
