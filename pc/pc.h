// The PC as the show's code sees it: ports, the interrupt flag, video memory, BIOS calls, the
// vector table, and the run time. Everything acts on the running machine (pc::M()).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/machine.h"
#include "pc/registers.h"
#include "pc/run_time.h"
#include "pc/vga.h"

namespace pc {

inline std::uint8_t Inp(std::uint16_t port) {
  return M().In(port);
}
inline void Outp(std::uint16_t port, std::uint8_t value) {
  M().Out(port, value);
}
// Index in the low byte, data in the high byte, as one 16-bit OUT.
inline void OutpW(std::uint16_t port, std::uint16_t value) {
  M().OutW(port, value);
}
inline void Cli() {
  M().Cli();
}
inline void Sti() {
  M().Sti();
}
// One pass of a busy loop.
inline void Spin() {
  M().Spin();
}

// Video memory at segment A000h.
inline std::uint8_t PeekA000(std::uint16_t offset) {
  return M().vga().ReadA000(offset);
}
inline void PokeA000(std::uint16_t offset, std::uint8_t value) {
  M().vga().WriteA000(offset, value);
}
inline void MoveToA000(std::uint16_t offset, const std::uint8_t* src, std::size_t n) {
  M().vga().MoveToA000(offset, src, n);
}
inline void FillA000(std::uint16_t offset, std::uint8_t value, std::size_t n) {
  M().vga().FillA000(offset, value, n);
}

// Software interrupts: 10h video and 16h keyboard services of the BIOS.
void Intr(std::uint8_t n, Registers& r);

// The vector table at 0000:0000, read and written directly.
inline FarProc ReadVectorDirect(int n) {
  return M().ReadVector(n);
}
inline void WriteVectorDirect(int n, FarProc handler) {
  M().WriteVector(n, handler);
}

// The show marks the stages of its run in the trace: {"ev":"stage","name":..,"phase":..}.
void StageMark(const char* name, bool begin);

}  // namespace pc
