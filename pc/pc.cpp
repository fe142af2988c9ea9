#include "pc/pc.h"

#include "pc/bios.h"

namespace pc {

void Intr(std::uint8_t n, Registers& r) {
  Machine& m = M();
  switch (n) {
    case 0x10:
      m.bios().Int10(r);
      break;
    case 0x16:
      m.bios().Int16(r);
      break;
    default:
      m.Spend(kServiceCallNs);
      break;
  }
}

void StageMark(const char* name, bool begin) {
  Machine& m = M();
  if (m.trace().On())
    m.trace().Event("stage").Str("name", name).Str("phase", begin ? "begin" : "end").Done();
  m.host().OnStage(m, name, begin);
}

}  // namespace pc
