// The stand-in PC: one virtual clock, the port bus, the interrupt flag and vector table, and the
// devices, wired together in one place.
//
// Time passes only when the show calls the machine. Each call spends its cost (a port access about
// one ISA bus cycle, a Spin() one pass of a busy loop, a Delay() exactly its milliseconds); while
// time advances, due device events run in time order, and after each of them, if the interrupt
// flag is set and the interrupt controller has an unmasked request, the handler from the vector
// table runs at once with the flag cleared, as a hardware interrupt does. Interrupts therefore land
// between two machine calls, and the same inputs give the same run, to the nanosecond.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/audio.h"
#include "pc/clock.h"
#include "pc/config.h"
#include "pc/trace.h"

namespace pc {

class Machine;
class Pic;
class Pit;
class KeyboardController;
class Vga;
class Bios;
class Dos;
class RunTime;
class Cpu;
class SoundBlaster;
class VoiceDriver;

// An interrupt handler, an exit procedure: a procedure of the show or of the BIOS, stored in the
// vector table as the PC stores a far address.
using FarProc = void (*)();

// What the machine needs of the host. Implemented in host/ and by tests; every hook is optional.
class HostLink {
 public:
  virtual ~HostLink() = default;
  // Called at the start of every vertical retrace, once the frame has been counted.
  virtual void OnFrame(Machine&) {}
  // Called when the show waits for a key while nothing is queued at the keyboard. Return true if
  // input may still arrive (a live window); a headless host returns false and the machine then
  // calls OnInputStarved, which must not return normally (it throws to stop the run).
  virtual bool InputMayArrive(Machine&) { return false; }
  [[noreturn]] virtual void OnInputStarved(Machine&, const std::string& waitingFor);
  // The hard disk is busy from now until busyUntil (a window may light a drive lamp).
  virtual void OnDriveActivity(Machine&, Ns /*busyUntil*/) {}
  // A stage of the show begun or ended, by the trace's stage names ("boot", "intro", "scroller1",
  // ...), at the machine's present time. Called whether or not a trace is written.
  virtual void OnStage(Machine&, std::string_view /*name*/, bool /*begun*/) {}
  // A console line complete on screen, as the trace's text lines give it.
  virtual void OnConsoleLine(Machine&, std::string_view /*line*/) {}
  // The voice driver was set up for a card at this port and interrupt line and found none
  // answering there: the show goes on without sound (a window may say why).
  virtual void OnNoSoundCard(Machine&, std::uint16_t /*port*/, int /*line*/) {}
};

// Fixed event slots: each device owns one or more; the machine keeps the earliest due time.
enum class EventSlot : int {
  kTimer,
  kRetrace,
  kKeyboard,
  kSoundDsp,
  kSoundFm,
  kSoundIrq,
  kSoundOut,
  kHost,
  kCount
};

struct PortHandler {
  std::uint8_t (*read)(void* ctx, std::uint16_t port) = nullptr;
  void (*write)(void* ctx, std::uint16_t port, std::uint8_t value) = nullptr;
  void* ctx = nullptr;
};

class Machine {
 public:
  explicit Machine(const MachineConfig& config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& Config() const { return config_; }

  // --- Time ---------------------------------------------------------------------------------
  Ns Now() const { return now_; }
  // Vertical retraces since power-on.
  std::int64_t Frame() const { return frame_; }
  // Let cost nanoseconds pass, running the events that fall due meanwhile.
  // Counts as an operation of the show: a poll loop that also spends time between its polls is
  // no tight poll (see OpSerial).
  void Spend(Ns cost) {
    ++opSerial_;
    AdvanceTo(now_ + cost);
  }
  void AdvanceTo(Ns target);
  // Let time run to the next event (the processor idles until something happens).
  void Idle();
  // One pass of a busy loop on this processor.
  void Spin();
  Ns SpinCostNs() const { return spinNs_; }
  // Time of the next scheduled event, or kNever.
  Ns NextEventTime() const { return nextEvent_; }
  // A handler that keeps the processor in a loop of its own, interrupts enabled, until something
  // happens (the BIOS's keyboard hold) reports how long it held. The code it interrupted resumes
  // where it was: every call of the machine that was under way ends that much later.
  void Held(Ns ns) { heldNs_ += ns; }

  // Device scheduling: the slot's handler runs when time reaches at.
  void Schedule(EventSlot slot, Ns at);
  void Cancel(EventSlot slot) { Schedule(slot, kNever); }
  Ns ScheduledAt(EventSlot slot) const { return events_[static_cast<int>(slot)].at; }
  void SetEventHandler(EventSlot slot, void (*fn)(void* ctx), void* ctx);

  // --- Ports ------------------------------------------------------------------------------------
  std::uint8_t In(std::uint16_t port);
  void Out(std::uint16_t port, std::uint8_t value);
  // A 16-bit OUT: low byte to port, high byte to port + 1 (one bus access of two bytes).
  void OutW(std::uint16_t port, std::uint16_t value);
  void MapPorts(std::uint16_t first, std::uint16_t last, PortHandler handler);
  // Counts every machine operation except polls of one port; lets a device tell that the show is
  // in a tight poll loop (see Vga's status read).
  std::uint64_t OpSerial() const { return opSerial_; }

  // --- Processor state --------------------------------------------------------------------------
  void Cli() { if_ = false; }
  void Sti();
  bool InterruptsEnabled() const { return if_; }
  // Hardware interrupt line raised by a device (goes through the interrupt controller).
  void RaiseIrq(int line);
  // Deliver what the interrupt controller has pending, if the flag allows.
  void DeliverInterrupts();
  // Hardware interrupts taken since power-on.
  std::uint64_t InterruptsTaken() const { return interruptsTaken_; }

  // --- Vector table -----------------------------------------------------------------------------
  // Direct access to 0000:4n, as the show does with interrupts disabled. Writes are traced.
  FarProc ReadVector(int n) const { return vectors_[n & 0xFF]; }
  void WriteVector(int n, FarProc handler);

  // --- Devices ----------------------------------------------------------------------------------
  Pic& pic() { return *pic_; }
  Pit& pit() { return *pit_; }
  KeyboardController& keyboard() { return *keyboard_; }
  Vga& vga() { return *vga_; }
  Bios& bios() { return *bios_; }
  Dos& dos() { return *dos_; }
  RunTime& runTime() { return *runTime_; }
  Cpu& cpu() { return *cpu_; }
  SoundBlaster* soundBlaster() { return soundBlaster_.get(); }  // null without a card
  VoiceDriver& voiceDriver() { return *voiceDriver_; }

  // Where the sound card's output goes (none: it is dropped).
  void SetAudioSink(AudioSink* sink) { audio_ = sink; }
  AudioSink* audioSink() const { return audio_; }

  // The program image as loaded: the carried data that pointers handed to drivers may address.
  void LoadImage(std::vector<ImageRegion> regions) { image_ = std::move(regions); }
  bool InImage(const void* p, std::size_t n) const;

  Trace& trace() { return trace_; }
  HostLink& host() { return *host_; }
  void SetHost(HostLink* host);

 private:
  void RunDueEvents(Ns upTo);
  void RecomputeNext();
  static void OnRetrace(void* ctx);

  MachineConfig config_;
  Ns now_ = 0;
  std::int64_t frame_ = 0;
  Ns nextEvent_ = kNever;
  Ns spinNs_ = 300;
  bool if_ = true;
  std::uint64_t interruptsTaken_ = 0;
  std::uint64_t opSerial_ = 0;
  Ns heldNs_ = 0;  // time spent in handlers' holds since power-on

  struct Event {
    Ns at = kNever;
    void (*fn)(void*) = nullptr;
    void* ctx = nullptr;
  };
  std::array<Event, static_cast<int>(EventSlot::kCount)> events_{};
  std::array<PortHandler, 0x400> ports_{};
  std::array<FarProc, 256> vectors_{};

  Trace trace_;
  AudioSink* audio_ = nullptr;
  std::vector<ImageRegion> image_;
  HostLink defaultHost_;
  HostLink* host_ = &defaultHost_;

  std::unique_ptr<Pic> pic_;
  std::unique_ptr<Pit> pit_;
  std::unique_ptr<KeyboardController> keyboard_;
  std::unique_ptr<Vga> vga_;
  std::unique_ptr<Bios> bios_;
  std::unique_ptr<Dos> dos_;
  std::unique_ptr<RunTime> runTime_;
  std::unique_ptr<Cpu> cpu_;
  std::unique_ptr<SoundBlaster> soundBlaster_;
  std::unique_ptr<VoiceDriver> voiceDriver_;

  friend class MachineScope;
};

// The machine the show is running on. The show's code reaches its PC through this, as a DOS
// program reaches the one it runs on; every test makes its own machine and a MachineScope for it.
Machine& M();
class MachineScope {
 public:
  explicit MachineScope(Machine& m);
  ~MachineScope();
  MachineScope(const MachineScope&) = delete;
  MachineScope& operator=(const MachineScope&) = delete;

 private:
  Machine* previous_;
};

}  // namespace pc
