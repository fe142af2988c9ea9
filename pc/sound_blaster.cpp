/*
 * Turns port accesses and two scheduled events into DSP output, answers, interrupts and FM timer
 * flags, with no event per sample. Bytes for the DSP pass through DspByte to Command, and its
 * answers queue up with the time from which they can be read. EmitUpTo works out the samples of a
 * DMA block late but stamps them with their own times, so a command that changes the speaker or
 * the level calls it first. FM flags are likewise computed from start times when they are asked
 * for.
 */
#include "pc/sound_blaster.h"

#include <algorithm>

#include "pc/machine.h"

namespace pc {

namespace {
constexpr Ns kFmIndexToDataNs = 3300;           // 12 cycles of the chip's 3.58 MHz clock
constexpr Ns kFmDataToIndexNs = 23 * kNsPerUs;  // 84 cycles
constexpr Ns kResetHoldNs = 3 * kNsPerUs;

// No result may exceed the two bytes args_ holds. A command not listed runs at once, and the byte
// after it counts as a new command.
int ArgumentsOf(std::uint8_t cmd) {
  switch (cmd) {
    case 0x10:
    case 0x40:
    case 0xE0:
      return 1;
    case 0x14:
      return 2;
    default:
      return 0;
  }
}
}  // namespace

SoundBlaster::SoundBlaster(Machine& m)
    : m_(m), port_(m.Config().sound.port), irq_(m.Config().sound.irq) {
  m.MapPorts(port_, static_cast<std::uint16_t>(port_ + 0x0F),
             {&SoundBlaster::Read, &SoundBlaster::Write, this});
  m.SetEventHandler(EventSlot::kSoundOut, &SoundBlaster::OnBlockEnd, this);
  m.SetEventHandler(EventSlot::kSoundIrq, &SoundBlaster::OnIrq, this);
}

// --- Ports --------------------------------------------------------------------------------------

std::uint8_t SoundBlaster::Read(void* ctx, std::uint16_t port) {
  auto* self = static_cast<SoundBlaster*>(ctx);
  Ns now = self->m_.Now();
  switch (port - self->port_) {
    case 0x08:
      return self->FmStatus();
    case 0x0A:
      // An answer whose time has not come stays queued, and the read repeats the last byte as if
      // the queue were empty.
      if (self->AnswerReady()) {
        self->lastRead_ = self->answers_.front().byte;
        self->answers_.erase(self->answers_.begin());
      }
      return self->lastRead_;
    case 0x0C:
      return self->inReset_ || now < self->busyUntil_ ? 0xFF : 0x7F;
    case 0x0E:
      self->irqPending_ = false;
      return self->AnswerReady() ? 0xFF : 0x7F;
    default:
      return 0xFF;
  }
}

void SoundBlaster::Write(void* ctx, std::uint16_t port, std::uint8_t value) {
  auto* self = static_cast<SoundBlaster*>(ctx);
  Ns now = self->m_.Now();
  switch (port - self->port_) {
    case 0x06:
      if (value & 1) {
        // Writing 1 again during a hold does not restart it: the time counts from the first write.
        if (!self->inReset_) {
          self->inReset_ = true;
          self->resetHeldAt_ = now;
          self->Reset();
        }
      } else if (self->inReset_) {
        self->inReset_ = false;
        if (now - self->resetHeldAt_ >= kResetHoldNs) {
          self->Answer(0xAA, kResetAnswerNs);
          self->busyUntil_ = now + kResetAnswerNs;
        }
      }
      break;
    case 0x08:
      // A lost index write leaves the old index in force, so the data write after it goes to the
      // previous register. Both times start a second before zero, which lets the first writes
      // through.
      if (now - self->fmDataAt_ >= kFmDataToIndexNs) {
        self->fmIndex_ = value;
        self->fmIndexAt_ = now;
      }
      break;
    case 0x09:
      if (now - self->fmIndexAt_ >= kFmIndexToDataNs) {
        self->FmWrite(self->fmIndex_, value);
        self->fmDataAt_ = now;
      }
      break;
    case 0x0C:
      if (self->inReset_) break;
      self->DspByte(value);
      // The maximum keeps a longer wait alive: a byte written 10 us after a reset release must not
      // cut the 60 us busy time to 14.
      self->busyUntil_ = std::max(self->busyUntil_, now + kBusyNs);
      break;
    default:
      break;  // 0Ah and the rest take nothing
  }
}

// --- DSP ----------------------------------------------------------------------------------------

void SoundBlaster::Reset() {
  Ns now = m_.Now();
  // Samples already due go out before dmaActive_ is cleared, since EmitUpTo does nothing for an
  // inactive block.
  EmitUpTo(now);
  dmaActive_ = halted_ = false;
  m_.Cancel(EventSlot::kSoundOut);
  m_.Cancel(EventSlot::kSoundIrq);
  answers_.clear();
  argsNeeded_ = argsHave_ = 0;
  if (speaker_) Level(now, 128);
  speaker_ = false;
  irqPending_ = false;
  dacLevel_ = 128;
}

void SoundBlaster::Answer(std::uint8_t byte, Ns delay) {
  Ns at = m_.Now() + delay;
  // Keeps the queue in time order, so AnswerReady need look only at the front. An answer asked for
  // 20 us after a reset release would be ready at 30 us, but waits for the AAh at 60.
  if (!answers_.empty()) at = std::max(at, answers_.back().readyAt);
  answers_.push_back({at, byte});
}

bool SoundBlaster::AnswerReady() const {
  return !answers_.empty() && answers_.front().readyAt <= m_.Now();
}

void SoundBlaster::DspByte(std::uint8_t value) {
  if (argsHave_ < argsNeeded_) {
    args_[argsHave_++] = value;
    if (argsHave_ == argsNeeded_) {
      argsNeeded_ = argsHave_ = 0;
      Command(cmd_, args_);
    }
    return;
  }
  cmd_ = value;
  argsNeeded_ = ArgumentsOf(value);
  argsHave_ = 0;
  if (argsNeeded_ == 0) Command(cmd_, args_);
}

void SoundBlaster::Command(std::uint8_t cmd, const std::uint8_t* args) {
  Ns now = m_.Now();
  switch (cmd) {
    case 0x10:
      // Block samples due before now must go first, or a later EmitUpTo would send them with times
      // older than this level.
      EmitUpTo(now);
      dacLevel_ = args[0];
      if (speaker_) Level(now, dacLevel_);
      break;
    case 0x14:
      StartDma(static_cast<std::size_t>(args[0] | (args[1] << 8)) + 1);
      break;
    case 0x40:
      timeConstant_ = args[0];
      break;
    case 0xD0:
      HaltDma();
      break;
    case 0xD4:
      if (dmaActive_ && halted_) {
        halted_ = false;
        // The rest of the block is timed anew from here. Halted at sample 100 of 256, it plays
        // sample 100 now and ends 156 periods later.
        playBase_ = nextSample_;
        playStart_ = now;
        m_.Schedule(EventSlot::kSoundOut,
                    now + static_cast<Ns>(blockLength_ - nextSample_) * period_);
      }
      break;
    case 0xD1:
      // Samples due while the speaker was off pass silently but still update dacLevel_, which then
      // becomes audible at once.
      EmitUpTo(now);
      speaker_ = true;
      Level(now, dacLevel_);
      break;
    case 0xD3:
      EmitUpTo(now);
      speaker_ = false;
      Level(now, 128);
      break;
    case 0xE0:
      Answer(static_cast<std::uint8_t>(~args[0]), kAnswerNs);
      break;
    case 0xE1:
      Answer(0x02, kAnswerNs);
      Answer(0x01, kAnswerNs);
      break;
    case 0xF2:
      m_.Schedule(EventSlot::kSoundIrq, now + kAnswerNs);
      break;
    default:
      break;
  }
}

void SoundBlaster::OnIrq(void* ctx) {
  auto* self = static_cast<SoundBlaster*>(ctx);
  self->irqPending_ = true;
  if (self->irq_ != 0) self->m_.RaiseIrq(self->irq_);  // 0: no line connected
}

// --- DMA output ---------------------------------------------------------------------------------

void SoundBlaster::SetDmaBlock(const std::uint8_t* data, std::size_t n) {
  dmaData_ = data;
  dmaCount_ = data ? n : 0;
}

void SoundBlaster::StartDma(std::size_t n) {
  Ns now = m_.Now();
  EmitUpTo(now);
  // The shorter length wins: 2048 samples asked for with 1000 bytes programmed end after 1000.
  n = std::min(n, dmaCount_);
  if (n == 0) return;  // nothing programmed: the DSP waits for data that never comes
  dmaActive_ = true;
  halted_ = false;
  blockLength_ = n;
  nextSample_ = playBase_ = 0;
  playStart_ = now;
  period_ = static_cast<Ns>(256 - timeConstant_) * kNsPerUs;
  m_.Schedule(EventSlot::kSoundOut, now + static_cast<Ns>(n) * period_);
}

void SoundBlaster::HaltDma() {
  if (!dmaActive_ || halted_) return;
  // Must come before halted_ is set, which stops EmitUpTo; nextSample_ is then the place where D4h
  // continues.
  EmitUpTo(m_.Now());
  halted_ = true;
  m_.Cancel(EventSlot::kSoundOut);
}

void SoundBlaster::OnBlockEnd(void* ctx) {
  auto* self = static_cast<SoundBlaster*>(ctx);
  // The last sample starts one period before this event, so the whole block is handed over here
  // while dmaActive_ still allows it.
  self->EmitUpTo(self->m_.Now());
  self->dmaActive_ = false;
  self->irqPending_ = true;
  if (self->irq_ != 0) self->m_.RaiseIrq(self->irq_);  // 0: no line connected
}

void SoundBlaster::FlushOutput() {
  EmitUpTo(m_.Now());
}

void SoundBlaster::EmitUpTo(Ns t) {
  if (!dmaActive_ || halted_) return;
  while (nextSample_ < blockLength_) {
    Ns at = playStart_ + static_cast<Ns>(nextSample_ - playBase_) * period_;
    // A sample due exactly at t is included: with a period of 125 us, a call 250 us after the
    // start emits samples 0, 1 and 2.
    if (at > t) break;
    dacLevel_ = dmaData_[nextSample_++];
    if (speaker_) Level(at, dacLevel_);
  }
}

void SoundBlaster::Level(Ns t, std::uint8_t level) {
  // The sink hears changes only; lastLevel_ starts at -1, which no level equals, so the first one
  // passes.
  if (level == lastLevel_) return;
  lastLevel_ = level;
  if (AudioSink* sink = m_.audioSink()) sink->OnLevel(t, level);
}

// --- FM timers ----------------------------------------------------------------------------------

bool SoundBlaster::FmFlag(int k) const {
  if (fmLatched_[k]) return true;
  if (!fmRunning_[k] || fmMask_[k]) return false;
  // The first overflow after the flags were last settled.
  Ns since = fmSettledAt_ - fmStart_[k];
  // With a start at 0, a period of 80 us and flags settled at 200 us, this gives (2 + 1) * 80 =
  // 240 us. An overflow exactly at the settling time was already latched then.
  Ns next = fmStart_[k] + (since / fmPeriod_[k] + 1) * fmPeriod_[k];
  return m_.Now() >= next;
}

void SoundBlaster::FmSettle() {
  // Runs before a change of masks or start bits, because FmFlag judges the whole time since the
  // last settling by their present values. The latches are taken before fmSettledAt_ moves, as
  // FmFlag reads it.
  for (int k = 0; k < 2; ++k) fmLatched_[k] = FmFlag(k);
  fmSettledAt_ = m_.Now();
}

std::uint8_t SoundBlaster::FmStatus() const {
  std::uint8_t v = static_cast<std::uint8_t>((FmFlag(0) ? 0x40 : 0) | (FmFlag(1) ? 0x20 : 0));
  return v ? static_cast<std::uint8_t>(v | 0x80) : 0;
}

void SoundBlaster::FmWrite(std::uint8_t reg, std::uint8_t value) {
  switch (reg) {
    case 0x02:
      fmCount_[0] = value;
      break;
    case 0x03:
      fmCount_[1] = value;
      break;
    case 0x04:
      FmSettle();
      if (value & 0x80) {
        // The timers run on in step; with the settling time now at this moment, only a later
        // overflow sets a flag again.
        fmLatched_[0] = fmLatched_[1] = false;
        break;
      }
      fmMask_[0] = (value & 0x40) != 0;
      fmMask_[1] = (value & 0x20) != 0;
      for (int k = 0; k < 2; ++k) {
        bool start = (value >> k) & 1;
        // A running timer keeps its phase and period, so a new count takes effect only after a
        // stop and a start.
        if (start && !fmRunning_[k]) {
          fmStart_[k] = m_.Now();
          fmPeriod_[k] = static_cast<Ns>(256 - fmCount_[k]) * (k == 0 ? 80 : 320) * kNsPerUs;
        }
        fmRunning_[k] = start;
      }
      break;
    default:
      break;  // the voices are not modelled
  }
}

}  // namespace pc
