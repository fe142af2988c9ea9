// Creative Voice Files as the show carries them.
//
//   offset 0   "Creative Voice File", 1Ah
//   offset 20  header size 001Ah, version 010Ah (1.10), check word ~version + 1234h = 1129h
//   offset 26  data blocks: type byte, 24-bit body length (not for type 0), body
//
//   looping:  type 6 (repeat, count 9999), type 1 (voice data), type 7 (end of repeat), type 0
//   one-shot: type 1 (voice data), type 0
//
// A type-1 body is the time-constant byte, the pack byte (0: unpacked 8-bit), then the samples.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace voc {

constexpr std::uint16_t kVersion = 0x010A;
constexpr std::uint16_t kRepeatCount = 9999;

inline void PutLength(std::vector<std::uint8_t>& f, std::uint32_t n) {
  f.push_back(static_cast<std::uint8_t>(n));
  f.push_back(static_cast<std::uint8_t>(n >> 8));
  f.push_back(static_cast<std::uint8_t>(n >> 16));
}

inline std::vector<std::uint8_t> MakeFile(const std::vector<std::uint8_t>& pcm, int timeConstant,
                                          bool loop) {
  std::vector<std::uint8_t> f;
  for (char c : std::string_view("Creative Voice File")) f.push_back(static_cast<std::uint8_t>(c));
  f.push_back(0x1A);
  f.push_back(26);  // header size
  f.push_back(0);
  f.push_back(kVersion & 0xFF);
  f.push_back(kVersion >> 8);
  const std::uint16_t check = static_cast<std::uint16_t>(~kVersion + 0x1234);
  f.push_back(static_cast<std::uint8_t>(check));
  f.push_back(static_cast<std::uint8_t>(check >> 8));
  if (loop) {
    f.push_back(6);  // repeat the blocks up to type 7 count + 1 times
    PutLength(f, 2);
    f.push_back(kRepeatCount & 0xFF);
    f.push_back(kRepeatCount >> 8);
  }
  f.push_back(1);  // voice data
  PutLength(f, static_cast<std::uint32_t>(pcm.size() + 2));
  f.push_back(static_cast<std::uint8_t>(timeConstant));
  f.push_back(0);  // unpacked
  f.insert(f.end(), pcm.begin(), pcm.end());
  if (loop) {
    f.push_back(7);  // end of the repeated part
    PutLength(f, 0);
  }
  f.push_back(0);  // end of the sound
  return f;
}

}  // namespace voc
