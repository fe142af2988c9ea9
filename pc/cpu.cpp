#include "pc/cpu.h"

#include "pc/machine.h"

namespace pc {

Cpu::Cpu(Machine& m) : m_(m), class_(m.Config().cpu) {}

Ns Cpu::SpinNs() const {
  // NOP, INC, CMP/TEST and a taken jump, at each class's typical clock: 8088 and V20 at 4.77 and
  // 8 MHz, 8086 and V30 at 8 and 10 MHz, 80188/80186 at 8 and 10 MHz, 80286 at 12 MHz, 80386DX
  // at 33 MHz.
  switch (class_) {
    case CpuClass::k8088: return 5240;
    case CpuClass::k8086: return 3130;
    case CpuClass::kV20: return 2380;
    case CpuClass::kV30: return 1700;
    case CpuClass::k80188: return 2380;
    case CpuClass::k80186: return 1900;
    case CpuClass::k80286: return 1250;
    case CpuClass::k80386: return 360;
  }
  return 360;
}

}  // namespace pc
