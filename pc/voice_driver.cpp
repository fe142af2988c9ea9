#include "pc/voice_driver.h"

#include <algorithm>

#include "pc/machine.h"
#include "pc/sound_blaster.h"

namespace pc {

namespace {
constexpr std::size_t kMaxPiece = 65536;  // one DMA transfer
constexpr int kResetPolls = 200;          // reads of the read status, 1 us each
constexpr int kWritePolls = 4096;         // reads of the write status
constexpr Ns kInterruptWaitNs = 10 * kNsPerMs;
}  // namespace

VoiceDriver::VoiceDriver(Machine& m) : m_(m) {}

void VoiceDriver::LabelSample(const void* block, int slot) {
  for (int i = 0; i < labelCount_; ++i)
    if (labels_[i].block == block) {
      labels_[i].slot = slot;
      return;
    }
  if (labelCount_ < 16) labels_[labelCount_++] = {block, slot};
}

int VoiceDriver::SlotOf(const void* block) const {
  for (int i = 0; i < labelCount_; ++i)
    if (labels_[i].block == block) return labels_[i].slot;
  return 0;
}

std::uint16_t VoiceDriver::Call(int fn, std::uint16_t word, const void* pointer) {
  if (m_.trace().On()) {
    TraceEvent e = m_.trace().Event("voice");
    e.Num("fn", fn);
    if (fn == 1 || fn == 2) e.Num("arg", word);
    if (fn == 6 && SlotOf(pointer) != 0) e.Num("slot", SlotOf(pointer));
    e.Done();
  }
  switch (fn) {
    case 1:
      port_ = word;
      return 0;
    case 2:
      irq_ = word;
      return 0;
    case 3:
      if (const std::uint16_t failed = Initialise()) {
        m_.host().OnNoSoundCard(m_, port_, irq_);
        return failed;
      }
      return 0;
    case 5:
      // The caller hands over its own status word to be written.
      status_ = static_cast<std::uint16_t*>(const_cast<void*>(pointer));
      SetStatus(playing_ ? 0xFFFF : 0);
      return 0;
    case 6:
      return Start(static_cast<const std::uint8_t*>(pointer));
    case 8:
      Stop();
      return 0;
    case 9:
      Terminate();
      return 0;
    default:
      return 0;
  }
}

void VoiceDriver::SetStatus(std::uint16_t value) {
  if (status_) *status_ = value;
}

Ns VoiceDriver::WriteDsp(std::uint8_t value) {
  const auto status = static_cast<std::uint16_t>(port_ + 0x0C);
  for (int i = 0; i < kWritePolls && (m_.In(status) & 0x80); ++i) {
  }
  Ns at = m_.Now();
  m_.Out(status, value);  // DSP command / data
  return at;
}

// --- Initialise and terminate -------------------------------------------------------------------

std::uint16_t VoiceDriver::Initialise() {
  if (ready_) Terminate();
  // DSP reset: hold it for a few microseconds, release, wait for AAh.
  m_.Out(static_cast<std::uint16_t>(port_ + 0x06), 1);
  m_.Spend(4 * kNsPerUs);
  m_.Out(static_cast<std::uint16_t>(port_ + 0x06), 0);
  bool answered = false;
  for (int i = 0; i < kResetPolls; ++i)
    if (m_.In(static_cast<std::uint16_t>(port_ + 0x0E)) & 0x80) {
      answered = m_.In(static_cast<std::uint16_t>(port_ + 0x0A)) == 0xAA;
      break;
    }
  if (!answered) return 1;

  WriteDsp(0xE0);  // identification
  WriteDsp(0xAA);
  bool identified = false;
  for (int i = 0; i < kResetPolls; ++i)
    if (m_.In(static_cast<std::uint16_t>(port_ + 0x0E)) & 0x80) {
      identified = m_.In(static_cast<std::uint16_t>(port_ + 0x0A)) == 0x55;
      break;
    }
  if (!identified) return 2;

  // The interrupt line: install the handler, open the line, make the card raise it.
  if (irq_ < 2 || irq_ > 7) return 3;
  const int vector = 0x08 + irq_;
  const auto bit = static_cast<std::uint8_t>(1u << irq_);
  const bool wasEnabled = m_.InterruptsEnabled();
  m_.Cli();
  oldVector_ = m_.ReadVector(vector);
  m_.WriteVector(vector, &VoiceDriver::CardInterrupt);
  std::uint8_t mask = m_.In(0x21);  // interrupt mask register
  lineWasMasked_ = (mask & bit) != 0;
  m_.Out(0x21, static_cast<std::uint8_t>(mask & ~bit));
  testing_ = true;
  testAnswered_ = false;
  m_.Sti();
  WriteDsp(0xF2);  // raise the interrupt
  Ns until = m_.Now() + kInterruptWaitNs;
  while (!testAnswered_ && m_.Now() < until) m_.Spin();
  testing_ = false;
  if (!testAnswered_) {
    m_.Cli();
    if (lineWasMasked_) m_.Out(0x21, static_cast<std::uint8_t>(m_.In(0x21) | bit));
    m_.WriteVector(vector, oldVector_);
    if (wasEnabled) m_.Sti();
    return 3;
  }
  if (!wasEnabled) m_.Cli();
  WriteDsp(0xD1);  // speaker on
  ready_ = true;
  return 0;
}

void VoiceDriver::Terminate() {
  if (!ready_) return;
  Stop();
  WriteDsp(0xD3);  // speaker off
  const bool wasEnabled = m_.InterruptsEnabled();
  m_.Cli();
  const auto bit = static_cast<std::uint8_t>(1u << irq_);
  if (lineWasMasked_) m_.Out(0x21, static_cast<std::uint8_t>(m_.In(0x21) | bit));
  m_.WriteVector(0x08 + irq_, oldVector_);
  if (wasEnabled) m_.Sti();
  ready_ = false;
}

// --- Output -------------------------------------------------------------------------------------

std::uint16_t VoiceDriver::Start(const std::uint8_t* block) {
  if (!ready_ || playing_) return 1;
  next_ = block;
  pieceLeft_ = 0;
  inRepeat_ = false;
  playing_ = true;
  SetStatus(0xFFFF);
  if (!PlayNext()) {
    playing_ = false;
    SetStatus(0);
  }
  return 0;
}

void VoiceDriver::Stop() {
  if (!playing_) return;
  WriteDsp(0xD0);  // halt DMA
  playing_ = false;
  pieceLeft_ = 0;
  SetStatus(0);
}

bool VoiceDriver::PlayNext() {
  // Bounded: a walk that finds no voice data in this many blocks is not a sound.
  for (int step = 0; step < 65536; ++step) {
    if (pieceLeft_ > 0) {
      std::size_t n = std::min(pieceLeft_, kMaxPiece);
      if (SoundBlaster* sb = m_.soundBlaster()) sb->SetDmaBlock(piece_, n);  // DMA channel 1
      WriteDsp(0x40);                                                        // time constant
      WriteDsp(timeConstant_);
      WriteDsp(0x14);  // 8-bit DMA output of n bytes
      WriteDsp(static_cast<std::uint8_t>((n - 1) & 0xFF));
      Ns startAt = WriteDsp(static_cast<std::uint8_t>((n - 1) >> 8));
      pieceEndsAt_ = startAt + static_cast<Ns>(n) * static_cast<Ns>(256 - timeConstant_) * kNsPerUs;
      piece_ += n;
      pieceLeft_ -= n;
      playedInRepeat_ = true;
      return true;
    }
    const std::uint8_t* head = next_;
    if (!head || !m_.InImage(head, 1) || head[0] == 0) return false;  // end block
    if (!m_.InImage(head, 4)) return false;
    const std::size_t length = head[1] | (head[2] << 8) | (static_cast<std::size_t>(head[3]) << 16);
    if (!m_.InImage(head, 4 + length)) return false;
    const std::uint8_t* body = head + 4;
    next_ = body + length;
    switch (head[0]) {
      case 1:  // voice data: time constant, pack, samples
        if (length < 2 || body[1] != 0) return false;
        timeConstant_ = body[0];
        piece_ = body + 2;
        pieceLeft_ = length - 2;
        break;
      case 6:  // repeat start
        if (length < 2) return false;
        inRepeat_ = true;
        repeatLeft_ = static_cast<std::uint16_t>(body[0] | (body[1] << 8));
        repeatStart_ = next_;
        playedInRepeat_ = false;
        break;
      case 7:  // repeat end
        if (!inRepeat_) break;
        if (playedInRepeat_ && (repeatLeft_ == 0xFFFF || repeatLeft_ > 0)) {
          if (repeatLeft_ != 0xFFFF) --repeatLeft_;
          next_ = repeatStart_;
          playedInRepeat_ = false;
        } else {
          inRepeat_ = false;  // the last pass, or a repeat with nothing in it
        }
        break;
      default:
        return false;
    }
  }
  return false;
}

void VoiceDriver::CardInterrupt() {
  M().voiceDriver().OnCardInterrupt();
}

void VoiceDriver::OnCardInterrupt() {
  m_.In(static_cast<std::uint16_t>(port_ + 0x0E));  // acknowledge the DSP
  if (testing_) {
    testAnswered_ = true;
  } else if (playing_ && m_.Now() >= pieceEndsAt_) {
    if (!PlayNext()) {
      playing_ = false;
      SetStatus(0);
    }
  }
  m_.Out(0x20, 0x20);  // end of interrupt
}

}  // namespace pc
