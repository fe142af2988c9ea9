/*
 * Charges virtual time for the DOS calls and hands their work on, vectors to the machine and file
 * access to the host's HostFiles. Open files sit in a fixed table, and a slot with a negative host
 * handle is free. OpenRead fills the first free slot and returns its index plus 5; Read and Close
 * subtract the 5 and turn away a handle whose slot is out of range or free.
 */
#include "pc/dos.h"

#include "pc/config.h"
#include "pc/machine.h"

namespace pc {

Dos::Dos(Machine& m) : m_(m) {}

FarProc Dos::GetVector(int n) {
  m_.Spend(kServiceCallNs);
  return m_.ReadVector(n);
}

void Dos::SetVector(int n, FarProc handler) {
  m_.Spend(kServiceCallNs);
  // DOS writes the vector with interrupts off, so no interrupt sees half a vector.
  m_.WriteVector(n, handler);
}

const std::string& Dos::ProgramPath() const {
  return m_.Config().programPath;
}

int Dos::OpenRead(const std::string& path) {
  m_.Spend(kServiceCallNs);
  HostFiles* files = m_.Config().files;
  if (!files) return -1;
  for (int i = 0; i < static_cast<int>(handles_.size()); ++i) {
    if (handles_[i].host >= 0) continue;
    int host = files->OpenRead(path);
    if (host < 0) return -1;
    handles_[i] = Handle{host, true};
    return i + 5;  // handles 0-4 are the standard devices
  }
  return -1;  // too many open files
}

long Dos::Read(int handle, void* buffer, long n) {
  m_.Spend(kServiceCallNs);
  int i = handle - 5;
  if (i < 0 || i >= static_cast<int>(handles_.size()) || handles_[i].host < 0) return -1;
  Handle& h = handles_[i];
  long got = m_.Config().files->Read(h.host, buffer, n);
  // A part sector costs a whole one: a first read of 600 bytes is 2 sectors, 2.2 ms, plus 28 ms
  // access.
  long sectors = got > 0 ? (got + 511) / 512 : 0;
  Ns cost = sectors * kDiskRecordNs;
  if (h.fresh && got > 0) cost += kDiskAccessNs;
  h.fresh = false;
  if (cost > 0) m_.host().OnDriveActivity(m_, m_.Now() + cost);
  m_.Spend(cost);
  return got;
}

void Dos::Close(int handle) {
  m_.Spend(kServiceCallNs);
  int i = handle - 5;
  if (i < 0 || i >= static_cast<int>(handles_.size()) || handles_[i].host < 0) return;
  m_.Config().files->Close(handles_[i].host);
  handles_[i] = Handle{};
}

int Dos::OpenFiles() const {
  int n = 0;
  for (const auto& h : handles_) n += h.host >= 0;
  return n;
}

}  // namespace pc
