#include "host/core/session.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <stdexcept>

#include "demo/state.h"
#include "demo/velmora.h"
#include "host/core/png_file.h"
#include "host/core/posix_files.h"
#include "pc/keyboard.h"
#include "pc/run_time.h"
#include "pc/vga.h"

namespace host {

namespace {

struct StopRun {
  int status;
  std::string message;
};

class FileTrace : public pc::TraceSink {
 public:
  explicit FileTrace(const std::string& path) : out_(path, std::ios::binary) {}
  bool Ok() const { return static_cast<bool>(out_); }
  void Line(std::string_view json) override {
    out_.write(json.data(), static_cast<std::streamsize>(json.size()));
    out_.put('\n');
  }

 private:
  std::ofstream out_;
};

class HeadlessHost : public pc::HostLink {
 public:
  void OnFrame(pc::Machine& m) override {
    // The picture handed over at retrace n is on screen until retrace n + 1.
    pc::Ns next = pc::FrameStart(m.Frame() + 1);
    for (auto& s : shots_) {
      if (s.done || s.at >= next) continue;
      pc::Picture p;
      m.vga().Render(p);
      std::string err;
      if (!WritePng(s.path, p, &err)) throw StopRun{2, "cannot write " + s.path + ": " + err};
      s.done = true;
    }
  }
  bool InputMayArrive(pc::Machine&) override { return false; }
  [[noreturn]] void OnInputStarved(pc::Machine&, const std::string& what) override {
    throw StopRun{3, "the show waits for " + what + " and no scripted key is left"};
  }

 private:
  struct Shot : ScreenshotRequest {
    bool done = false;
  };
  std::vector<Shot> shots_;

 public:
  explicit HeadlessHost(const std::vector<ScreenshotRequest>& shots) {
    for (const auto& s : shots) shots_.push_back(Shot{s, false});
  }
};

}  // namespace

bool ScanCodesFor(const std::string& key, std::vector<unsigned char>& press,
                  std::vector<unsigned char>& release) {
  static const std::map<std::string, unsigned char> kCodes = [] {
    std::map<std::string, unsigned char> m = {{"esc", 0x01}, {"space", 0x39}, {"enter", 0x1C},
                                              {"f11", 0x57}, {"f12", 0x58}};
    const char* digits = "1234567890";
    for (int i = 0; i < 10; ++i) m[std::string(1, digits[i])] = static_cast<unsigned char>(0x02 + i);
    for (int i = 0; i < 10; ++i) m["f" + std::to_string(i + 1)] = static_cast<unsigned char>(0x3B + i);
    const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const unsigned char starts[] = {0x10, 0x1E, 0x2C};
    for (int r = 0; r < 3; ++r)
      for (int i = 0; rows[r][i]; ++i)
        m[std::string(1, rows[r][i])] = static_cast<unsigned char>(starts[r] + i);
    return m;
  }();
  auto it = kCodes.find(key);
  if (it == kCodes.end()) return false;
  press = {it->second};
  release = {static_cast<unsigned char>(it->second | 0x80)};
  return true;
}

int RunHeadless(const SessionOptions& options, std::string* error) {
  PosixFiles files;
  pc::MachineConfig config = options.machine;
  files.Map(config.programPath, SelfExecutablePath());
  if (!config.files) config.files = &files;

  std::unique_ptr<FileTrace> trace;
  if (!options.tracePath.empty()) {
    trace = std::make_unique<FileTrace>(options.tracePath);
    if (!trace->Ok()) {
      if (error) *error = "cannot write " + options.tracePath;
      return 2;
    }
  }
  pc::Machine m(config);
  pc::MachineScope scope(m);
  if (trace) m.trace().SetSink(trace.get());
  HeadlessHost host(options.screenshots);
  m.SetHost(&host);
  for (const auto& k : options.keys) {
    std::vector<unsigned char> press, release;
    if (!ScanCodesFor(k.key, press, release)) continue;
    for (auto b : press) m.keyboard().Queue(k.at, b);
    for (auto b : release) m.keyboard().Queue(k.at + k.holdNs, b);
  }
  m.LoadImage(VelmoraImage());
  ResetShowState();
  try {
    return m.runTime().Run(&VelmoraProgram);
  } catch (const StopRun& stop) {
    if (error) *error = stop.message;
    return stop.status;
  }
}

}  // namespace host
