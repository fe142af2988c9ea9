// Settings of the stand-in PC: what kind of machine the show finds itself on.
#pragma once

#include <cstdint>
#include <string>

namespace pc {

class HostFiles;

// Processor classes, in the order the show's identification numbers them.
enum class CpuClass : std::uint8_t { k8088, k8086, kV20, kV30, k80188, k80186, k80286, k80386 };

// What the BIOS display-combination query (video service 1Ah) answers.
enum class DisplayKind : std::uint8_t {
  kVgaColour,  // answers with active display code 8
  kVgaMono,    // code 7
  kMcga,       // code 0Ch
  kEga,        // the BIOS does not support the query
  kCga,
  kMda,
};

struct SoundCardConfig {
  bool present = true;
  std::uint16_t port = 0x220;  // 210h .. 260h
  std::uint8_t irq = 7;        // 2, 3, 5 or 7; 0: the card's interrupt line is not connected
};

struct MachineConfig {
  CpuClass cpu = CpuClass::k80386;
  DisplayKind display = DisplayKind::kVgaColour;
  SoundCardConfig sound;
  // The program's own full path as DOS reports it, and where the host finds that file.
  std::string programPath = "C:\\VELMORA.EXE";
  HostFiles* files = nullptr;  // null: no file can be opened
  // Let polls of the VGA status port skip ahead to the next change; results and times are the
  // same, only the number of polls a busy loop makes is smaller. Off only in tests of the poll.
  bool fastStatusPolls = true;
};

// File access for the modelled DOS: the host decides what a DOS path opens.
class HostFiles {
 public:
  virtual ~HostFiles() = default;
  // Opens the file for reading; returns a handle >= 0, or -1.
  virtual int OpenRead(const std::string& dosPath) = 0;
  // Reads up to n bytes; returns the count read (0 at the end), or -1 on an error.
  virtual long Read(int handle, void* buffer, long n) = 0;
  virtual void Close(int handle) = 0;
};

}  // namespace pc
