// What the host asks of the system beyond files, the same on every system: the program's own
// path, where the settings file lives, loading a module, the terminal and the standard streams.
// system_posix.cpp and system_win32.cpp each give it for theirs; module_*.cpp the module loading.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace host::platform {

// The running executable's own path, from the system (never from the environment), or empty.
std::string SelfExecutablePath();
// Its directory, with a separator at the end, or empty.
std::string ProgramDirectory();

// Where the settings file lives: $XDG_CONFIG_HOME/velmora/velmora.ini, else
// ~/.config/velmora/velmora.ini on POSIX; %APPDATA%\velmora\velmora.ini on Windows. Empty when
// there is no such place.
std::string DefaultSettingsPath();

// The file name of the video encoder module ("velmora-video.so", "velmora-video.dll").
extern const char* const kVideoModuleName;
// Loads a module by its full path (on Windows only from there, never from the current
// directory or PATH) and finds the encoder's entry point in it by name: the function, or null
// with the reason.
void* LoadModuleFunction(const std::string& path, const char* name, std::string* why);

// The processors this program may run on (its affinity), at least 1.
int ProcessorsAvailable();

// Whether a stream goes to a terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);

// The program's arguments as UTF-8, and what the start of the program needs on this system:
// closed standard streams held (POSIX), or on Windows the console of the program that started
// this one attached (a window program has none of its own) and its output set to UTF-8.
std::vector<std::string> StartProgram(int argc, char** argv);

// Standard error sent nowhere while it lives (the chatter of libraries SDL tries in turn).
class QuietStderr {
 public:
  QuietStderr();
  ~QuietStderr();
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace host::platform
