// Sound Blaster card: the DSP (8-bit output, DMA), the FM chip's timers, the interrupt line.
//
//   P+6   write  DSP reset: bit 0 = 1 holds the DSP in reset, 0 releases it. A release after a
//                hold of at least 3 us makes the DSP answer AAh 60 us later.
//   P+8   read   FM status: bit 7 = a timer flag is set, bit 6 = timer 1, bit 5 = timer 2
//   P+8   write  FM register index        P+9  write  FM register data:
//                02h timer 1 count (steps of 80 us up to 256), 03h timer 2 count (320 us),
//                04h control: bit 7 resets both flags (the other bits are then ignored),
//                bits 6 and 5 mask timers 1 and 2, bits 0 and 1 start them.
//                The chip takes a data write no sooner than 3.3 us after its index write, and
//                an index write no sooner than 23 us after a data write; earlier ones are lost.
//   P+0Ah read   DSP read data: the next byte the DSP answered (the last one again when empty)
//   P+0Ch read   DSP write status: bit 7 set = busy, the DSP is still taking in the last byte
//   P+0Ch write  DSP command or data byte
//   P+0Eh read   DSP read status: bit 7 set = a byte is waiting. The read also acknowledges
//                the DSP's interrupt.
//
// DSP commands (version 2.01):
//   10h v      direct output of one sample        14h lo hi  8-bit DMA output of hi:lo + 1 bytes
//   40h tc     time constant: 1000000 / (256 - tc) samples a second
//   D0h        halt DMA output                    D4h        continue it
//   D1h / D3h  speaker on / off (off after reset)
//   E0h v      identification: answers v with every bit inverted
//   E1h        version: answers 02h, 01h          F2h        raise the interrupt
// The card plays from DMA channel 1, whose address and count the driver programs with
// SetDmaBlock; at the end of a block the card raises its interrupt line, acknowledged by a read
// of P+0Eh. Every sample played goes out at its own time through the machine's audio sink (the
// level holds until the next one); the card works a block at a time and hands the levels over
// when a block ends, when the output changes, and on FlushOutput.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/clock.h"

namespace pc {

class Machine;

class SoundBlaster {
 public:
  explicit SoundBlaster(Machine& m);
  std::uint16_t Port() const { return port_; }
  int Irq() const { return irq_; }

  // DMA channel 1: the memory the next DMA output reads, and its length.
  void SetDmaBlock(const std::uint8_t* data, std::size_t n);
  // Hands every level played up to now to the audio sink.
  void FlushOutput();

  bool Playing() const { return dmaActive_ && !halted_; }
  bool SpeakerOn() const { return speaker_; }
  std::uint8_t TimeConstant() const { return timeConstant_; }

  static constexpr Ns kResetAnswerNs = 60 * kNsPerUs;
  static constexpr Ns kBusyNs = 4 * kNsPerUs;
  static constexpr Ns kAnswerNs = 10 * kNsPerUs;

 private:
  static std::uint8_t Read(void* ctx, std::uint16_t port);
  static void Write(void* ctx, std::uint16_t port, std::uint8_t value);
  static void OnBlockEnd(void* ctx);
  static void OnIrq(void* ctx);

  void Reset();
  void Answer(std::uint8_t byte, Ns delay);
  bool AnswerReady() const;
  void DspByte(std::uint8_t value);
  void Command(std::uint8_t cmd, const std::uint8_t* args);
  void StartDma(std::size_t n);
  void HaltDma();
  void Level(Ns t, std::uint8_t level);
  void EmitUpTo(Ns t);

  void FmWrite(std::uint8_t reg, std::uint8_t value);
  std::uint8_t FmStatus() const;
  void FmSettle();
  bool FmFlag(int timer) const;

  Machine& m_;
  std::uint16_t port_;
  int irq_;

  // DSP
  bool inReset_ = false;
  Ns resetHeldAt_ = 0;
  Ns busyUntil_ = 0;
  struct Answered {
    Ns readyAt;
    std::uint8_t byte;
  };
  std::vector<Answered> answers_;
  std::uint8_t lastRead_ = 0x00;
  std::uint8_t cmd_ = 0;
  int argsNeeded_ = 0;
  int argsHave_ = 0;
  std::uint8_t args_[2] = {};
  std::uint8_t timeConstant_ = 0;
  bool speaker_ = false;
  bool irqPending_ = false;

  // DMA output: sample i of the block plays at playStart_ + (i - playBase_) * period_.
  const std::uint8_t* dmaData_ = nullptr;
  std::size_t dmaCount_ = 0;
  bool dmaActive_ = false;
  std::size_t blockLength_ = 0;
  std::size_t nextSample_ = 0;  // the next sample not yet handed to the sink
  std::size_t playBase_ = 0;
  Ns playStart_ = 0;
  Ns period_ = 0;  // of the block playing, fixed at its start
  bool halted_ = false;
  std::uint8_t dacLevel_ = 128;
  int lastLevel_ = -1;

  // FM timers
  std::uint8_t fmIndex_ = 0;
  Ns fmIndexAt_ = -kNsPerSecond;
  Ns fmDataAt_ = -kNsPerSecond;
  std::uint8_t fmCount_[2] = {};
  bool fmMask_[2] = {};
  bool fmRunning_[2] = {};
  Ns fmStart_[2] = {};
  Ns fmPeriod_[2] = {};
  bool fmLatched_[2] = {};
  Ns fmSettledAt_ = 0;
};

}  // namespace pc
