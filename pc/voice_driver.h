// The voice driver the show carries: one entry, called by function number with at most one
// argument (a word or a pointer), giving a word result.
//
//   fn 1  set the card's base port (word)            fn 2  set its interrupt line (word)
//   fn 3  initialise: resets the DSP at the set port, checks its identification and makes the
//         card raise its interrupt on the set line. 0 = ready; 1 = no DSP answers at the port,
//         2 = the DSP does not identify itself, 3 = no interrupt on the set line (or a line
//         other than 2-7). When ready, the driver's card interrupt handler is in the line's
//         vector, the line is open at the interrupt controller and the speaker is on.
//   fn 5  set the status word (pointer to 16 bits): FFFFh while a sample plays, 0 otherwise
//   fn 6  start output (pointer to a data block): plays the blocks in the background
//         (1 voice data, 6 repeat start with a count n: n + 1 passes, FFFFh endless, 7 repeat
//         end, 0 end). Result 1 and nothing else happens when a sample still plays or the
//         driver is not ready.
//   fn 8  stop output (harmless when nothing plays)
//   fn 9  terminate: stops, turns the speaker off, gives back the vector and the line's mask
//
// The driver plays each voice block by DMA, in pieces of at most 64 KB, with DSP commands 40h
// (time constant) and 14h (8-bit single-cycle output); the card's interrupt at the end of a piece
// brings it to the next one. The status word goes to 0 from that interrupt when the data reach
// their end block, at once on a stop. Data it cannot follow (an unknown block type, a packed
// voice block, a length that runs past the program image) end the output as an end block does;
// it reads nothing outside the image.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/clock.h"

namespace pc {

class Machine;

class VoiceDriver {
 public:
  explicit VoiceDriver(Machine& m);
  // Function fn with a word argument or a pointer argument; returns the driver's word result.
  std::uint16_t Call(int fn, std::uint16_t word = 0, const void* pointer = nullptr);
  // Names the sample slot whose data start at block, for the trace of fn 6.
  void LabelSample(const void* block, int slot);

  bool Ready() const { return ready_; }
  bool Playing() const { return playing_; }

 private:
  static void CardInterrupt();
  void OnCardInterrupt();

  std::uint16_t Initialise();
  std::uint16_t Start(const std::uint8_t* block);
  void Stop();
  void Terminate();
  // Walks the blocks to the next piece of voice data and starts it; false at the end of the data
  // or at data it cannot follow.
  bool PlayNext();
  Ns WriteDsp(std::uint8_t value);
  void SetStatus(std::uint16_t value);
  int SlotOf(const void* block) const;

  Machine& m_;
  std::uint16_t port_ = 0x220;
  std::uint16_t irq_ = 7;
  bool ready_ = false;
  bool testing_ = false;
  bool testAnswered_ = false;
  std::uint16_t* status_ = nullptr;
  void (*oldVector_)() = nullptr;
  bool lineWasMasked_ = true;

  // Output: the walk through the blocks.
  bool playing_ = false;
  const std::uint8_t* next_ = nullptr;   // the next block head
  const std::uint8_t* piece_ = nullptr;  // voice data of the current block not yet handed out
  std::size_t pieceLeft_ = 0;
  std::uint8_t timeConstant_ = 0;
  bool inRepeat_ = false;
  const std::uint8_t* repeatStart_ = nullptr;
  std::uint16_t repeatLeft_ = 0;
  bool playedInRepeat_ = false;
  Ns pieceEndsAt_ = 0;

  struct Label {
    const void* block;
    int slot;
  };
  Label labels_[16] = {};
  int labelCount_ = 0;
};

}  // namespace pc
