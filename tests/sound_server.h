// A PulseAudio server of a test's own, and the few process helpers it needs.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// Starts a program (searched on PATH), its standard output into `out`, its errors dropped.
inline pid_t Spawn(const std::vector<std::string>& args,
                   const std::filesystem::path& out = "/dev/null") {
  pid_t pid = ::fork();
  if (pid == 0) {
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(fd, 1);
    ::dup2(devnull, 2);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

// Ends a program started by Spawn, stopped (SIGSTOP) or not, and waits for it.
inline void End(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::kill(pid, SIGCONT);
  ::waitpid(pid, nullptr, 0);
}

inline bool Installed(const char* program) {
  for (const char* dir : {"/usr/bin/", "/usr/local/bin/", "/bin/"})
    if (::access((std::string(dir) + program).c_str(), X_OK) == 0) return true;
  return false;
}

// A PulseAudio server of the test's own, a null sink at 44100 Hz its only sink; PULSE_SERVER
// points at it while it lives (programs the test starts meanwhile find it there).
class SoundServer {
 public:
  SoundServer() {
    namespace fs = std::filesystem;
    std::string dir = (fs::temp_directory_path() / "velmora-pulse-XXXXXX").string();
    if (!::mkdtemp(dir.data())) return;
    dir_ = dir;
    socket_ = dir_ / "native";
    fs::create_directories(dir_ / "run");
    fs::permissions(dir_ / "run", fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
    pid_ = Spawn({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "-L",
                  "module-null-sink sink_name=test rate=44100", "-L",
                  "module-native-protocol-unix socket=" + socket_.string() + " auth-anonymous=1"});
    for (int i = 0; i < 100 && !fs::exists(socket_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (fs::exists(socket_)) ::setenv("PULSE_SERVER", ("unix:" + socket_.string()).c_str(), 1);
  }
  ~SoundServer() {
    End(pid_);
    ::unsetenv("PULSE_SERVER");
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  SoundServer(const SoundServer&) = delete;
  SoundServer& operator=(const SoundServer&) = delete;

  bool Running() const { return !socket_.empty() && std::filesystem::exists(socket_); }
  const std::filesystem::path& Dir() const { return dir_; }
  // Stops the server as SIGSTOP does (a hung server: connections are taken, nothing answered).
  void Freeze() { ::kill(pid_, SIGSTOP); }

 private:
  std::filesystem::path dir_, socket_;
  pid_t pid_ = -1;
};

}  // namespace test_support
