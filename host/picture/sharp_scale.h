// Sharp scaling of the VGA's pictures to any output size, as the window shows them: the picture
// fills the largest box of its displayed shape (4:3 for every mode, from the mode's pixel aspect)
// centred in the output, with black bars around it.
//
// Inside the box each source pixel is first repeated to the smallest whole multiple at least as
// large as the box (nearest-neighbour, kx by ky), and that is then averaged down to the box by
// area. The pixel edges thus stay sharp: between two source pixels there is at most one output
// pixel that mixes them. Done in one pass with tables of source columns and weights made once per
// (source size, output size), integer arithmetic, and output rows that repeat copied.
//
// Enlarging, every output pixel mixes at most two neighbouring source pixels in each direction.
// That case, the window's and the video's, goes row by row: each source row is widened once into
// one of two row buffers as the output rows reach it, and an output row is a copy of one buffer or
// a blend of both, four pixels at a time with SSE2 where the processor has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/vga.h"

namespace host {

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Box&) const = default;
};

// Where the picture lies in a dstW x dstH output. With integerOnly the box is a whole multiple of
// the picture in each direction (kx, ky >= 1, the pair closest to the displayed shape that fits);
// when not even 1 x 1 fits, the box is the same as without integerOnly.
Box ShownBox(const pc::Picture& src, int dstW, int dstH, bool integerOnly = false);

class SharpScaler {
 public:
  // Writes dstW x dstH pixels (0x00RRGGBB) at dst, rows dstPitchPixels apart. With integerOnly
  // the picture is only repeated to its whole-multiple box, never averaged.
  void Scale(const pc::Picture& src, std::uint32_t* dst, int dstW, int dstH,
             std::ptrdiff_t dstPitchPixels, bool integerOnly = false);

 private:
  // For each output pixel along one direction, the source pixels it covers and their weights
  // (summing to kOne).
  struct Axis {
    std::vector<int> first;             // per output: index into taps
    std::vector<int> count;             // per output: number of taps
    std::vector<int> source;            // per tap: source index
    std::vector<std::uint32_t> weight;  // per tap: weight out of kOne
  };
  // Enlarging across: source pixel i fills the outputs [start[i], last[i]) by itself, and output
  // last[i] with itself and pixel i + 1 mixed, i weighted weight[i] out of kOne (kOne: itself
  // alone).
  struct Runs {
    std::vector<std::int32_t> start, last;
    std::vector<std::uint16_t> weight;  // four copies per source pixel, one per channel byte
  };
  static constexpr std::uint32_t kOne = 256;
  static Axis MakeAxis(int sourceLength, int boxLength, bool integerOnly);
  static bool AtMostTwoNeighbours(const Axis& axis);
  // Whether outputs a and b take the same source pixels with the same weights.
  static bool SameTaps(const Axis& axis, int a, int b);
  static bool MakeRuns(const Axis& axis, int sourceLength, Runs& runs);
  void Prepare(const pc::Picture& src, int dstW, int dstH, bool integerOnly);
  void ScaleUp(const pc::Picture& src, std::uint32_t* dst, std::ptrdiff_t dstPitchPixels);
  void ScaleAny(const pc::Picture& src, std::uint32_t* dst, std::ptrdiff_t dstPitchPixels);

  // The tables are for this combination.
  int srcW_ = -1, srcH_ = -1, dstW_ = -1, dstH_ = -1;
  double aspect_ = 0;
  bool integerOnly_ = false;
  Box box_;
  Axis columns_, rows_;
  bool up_ = false;  // enlarging both ways: runs across, at most two rows mixed down
  Runs columnRuns_;
  // Source rows scaled across: with up_ two of them (by the row's parity), each with room for
  // four pixels more, else all srcH.
  std::vector<std::uint32_t> wide_;
};

}  // namespace host
