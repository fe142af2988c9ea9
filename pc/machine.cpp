#include "pc/machine.h"

#include <algorithm>
#include <stdexcept>

#include "pc/bios.h"
#include "pc/cpu.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/run_time.h"
#include "pc/sound_blaster.h"
#include "pc/vga.h"
#include "pc/voice_driver.h"

namespace pc {

namespace {
Machine* gCurrent = nullptr;
}

Machine& M() {
  if (!gCurrent) throw std::logic_error("no machine: make one and a MachineScope for it");
  return *gCurrent;
}

MachineScope::MachineScope(Machine& m) : previous_(gCurrent) {
  gCurrent = &m;
}
MachineScope::~MachineScope() {
  gCurrent = previous_;
}

void HostLink::OnInputStarved(Machine&, const std::string& waitingFor) {
  throw std::runtime_error("the show waits for a key and none will come: " + waitingFor);
}

Machine::Machine(const MachineConfig& config) : config_(config) {
  trace_.SetClock(&now_, &frame_);
  // An unmapped port floats high.
  for (auto& p : ports_) p = PortHandler{};
  SetEventHandler(EventSlot::kRetrace, &Machine::OnRetrace, this);
  Schedule(EventSlot::kRetrace, FrameStart(1));

  // Order matters only where a device needs another one at construction.
  pic_ = std::make_unique<Pic>(*this);
  pit_ = std::make_unique<Pit>(*this);
  keyboard_ = std::make_unique<KeyboardController>(*this);
  cpu_ = std::make_unique<Cpu>(*this);
  spinNs_ = cpu_->SpinNs();
  vga_ = std::make_unique<Vga>(*this);
  if (config_.sound.present) soundBlaster_ = std::make_unique<SoundBlaster>(*this);
  bios_ = std::make_unique<Bios>(*this);
  dos_ = std::make_unique<Dos>(*this);
  voiceDriver_ = std::make_unique<VoiceDriver>(*this);
  runTime_ = std::make_unique<RunTime>(*this);
}

Machine::~Machine() = default;

void Machine::SetHost(HostLink* host) {
  host_ = host ? host : &defaultHost_;
}

void Machine::SetEventHandler(EventSlot slot, void (*fn)(void*), void* ctx) {
  auto& e = events_[static_cast<int>(slot)];
  e.fn = fn;
  e.ctx = ctx;
}

void Machine::Schedule(EventSlot slot, Ns at) {
  events_[static_cast<int>(slot)].at = at;
  RecomputeNext();
}

void Machine::RecomputeNext() {
  Ns next = kNever;
  for (const auto& e : events_) next = std::min(next, e.at);
  nextEvent_ = next;
}

void Machine::OnRetrace(void* ctx) {
  auto* self = static_cast<Machine*>(ctx);
  self->vga_->OnRetraceStart();
  ++self->frame_;
  self->Schedule(EventSlot::kRetrace, FrameStart(self->frame_ + 1));
  self->host_->OnFrame(*self);
}

void Machine::RunDueEvents(Ns upTo) {
  while (nextEvent_ <= upTo) {
    // The earliest slot runs first; equal times run in slot order.
    int due = 0;
    for (int i = 1; i < static_cast<int>(events_.size()); ++i)
      if (events_[i].at < events_[due].at) due = i;
    Event& e = events_[due];
    if (e.at > now_) now_ = e.at;
    e.at = kNever;
    RecomputeNext();
    ++opSerial_;
    e.fn(e.ctx);
    DeliverInterrupts();
  }
}

void Machine::AdvanceTo(Ns target) {
  for (;;) {
    const Ns held = heldNs_;
    RunDueEvents(target);
    if (heldNs_ == held) break;
    target += heldNs_ - held;  // a handler held the processor: this call had made no progress
  }
  if (now_ < target) now_ = target;
}

void Machine::Idle() {
  if (nextEvent_ == kNever) throw std::logic_error("machine idles with nothing scheduled");
  AdvanceTo(nextEvent_);
}

void Machine::Spin() {
  ++opSerial_;
  AdvanceTo(now_ + spinNs_);
}

void Machine::Sti() {
  if_ = true;
  DeliverInterrupts();
}

void Machine::RaiseIrq(int line) {
  pic_->Raise(line);
}

void Machine::DeliverInterrupts() {
  while (if_) {
    int line = pic_->Pending();
    if (line < 0) return;
    pic_->Acknowledge(line);
    FarProc handler = vectors_[0x08 + line];
    ++opSerial_;
    ++interruptsTaken_;
    // The processor pushes the flags, clears the interrupt flag and calls the handler; IRET pops
    // the flags, so the flag is set again afterwards whatever the handler did with it.
    // The flag comes back even when the handler ends the program, so the exit chain runs with
    // interrupts on, as after any IRET.
    if_ = false;
    struct Restore {
      Machine* m;
      ~Restore() { m->if_ = true; }
    } restore{this};
    if (handler) handler();
  }
}

std::uint8_t Machine::In(std::uint16_t port) {
  const PortHandler& h = ports_[port & 0x3FF];
  // The device sees the bus cycle at its start; the cycle's time is spent afterwards.
  std::uint8_t value = h.read ? h.read(h.ctx, port) : 0xFF;
  if (port != 0x3DA) ++opSerial_;
  AdvanceTo(now_ + kPortAccessNs);
  return value;
}

void Machine::Out(std::uint16_t port, std::uint8_t value) {
  const PortHandler& h = ports_[port & 0x3FF];
  ++opSerial_;
  if (h.write) h.write(h.ctx, port, value);
  AdvanceTo(now_ + kPortAccessNs);
  // An end of interrupt or an unmasking may let a waiting request through.
  if (if_ && (port == 0x20 || port == 0x21)) DeliverInterrupts();
}

void Machine::OutW(std::uint16_t port, std::uint16_t value) {
  ++opSerial_;
  const PortHandler& lo = ports_[port & 0x3FF];
  if (lo.write) lo.write(lo.ctx, port, static_cast<std::uint8_t>(value & 0xFF));
  std::uint16_t next = static_cast<std::uint16_t>(port + 1);
  const PortHandler& hi = ports_[next & 0x3FF];
  if (hi.write) hi.write(hi.ctx, next, static_cast<std::uint8_t>(value >> 8));
  AdvanceTo(now_ + kPortAccessNs);
}

void Machine::MapPorts(std::uint16_t first, std::uint16_t last, PortHandler handler) {
  for (int p = first; p <= last; ++p) ports_[p & 0x3FF] = handler;
}

void Machine::WriteVector(int n, FarProc handler) {
  ++opSerial_;
  vectors_[n & 0xFF] = handler;
  if (trace_.On()) trace_.Event("vector").Num("n", n & 0xFF).Done();
}

bool Machine::InImage(const void* p, std::size_t n) const {
  auto* b = static_cast<const std::uint8_t*>(p);
  for (const auto& r : image_) {
    auto* base = static_cast<const std::uint8_t*>(r.base);
    if (b >= base && n <= r.size && b - base <= static_cast<std::ptrdiff_t>(r.size - n))
      return true;
  }
  return false;
}

}  // namespace pc
