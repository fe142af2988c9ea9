// The settings file: the viewer's lasting choices, read at start and below the command line (an
// option given on the command line wins), and the window's last place, written back on exit.
//
//   # velmora.ini
//   cpu = 80386
//   display = vga
//   sound-card = 220:7
//   fullscreen = false
//   volume = 80
//   scale = sharp
//   sound-filter = none
//
//   [window]
//   x = 120
//   y = 80
//   width = 1080
//   height = 810
//
// The file holds only these: what a run does (keys, screenshots, trace, sound file, headless,
// start time) belongs on the command line, so a name of those in the file is refused with its
// line, as is anything the file cannot mean. Comments start with # or ;.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "host/run/session.h"

namespace CLI {
class App;
}

namespace host {

// One "name = value" line of the file.
struct SettingsEntry {
  std::string section;  // "" before the first [section]
  std::string name;
  std::string value;
  int line = 0;
};

// The names the top of the file may hold, each the name of a command-line option.
const std::vector<std::string>& PersistentSettings();

// $XDG_CONFIG_HOME/velmora/velmora.ini, or ~/.config/velmora/velmora.ini; "" when neither can be
// found.
std::string DefaultSettingsPath();

// Reads the file's lines. An absent file gives no entries (*exists false); a broken one gives
// false and "FILE:LINE: what is wrong".
bool ReadSettings(const std::string& path, std::vector<SettingsEntry>* entries, bool* exists,
                  std::string* error);

// Gives the file's entries to the command line's options as if they had been given there, except
// for those the command line gave itself, and its [window] section to window. check returns why
// a value is bad for its option ("" when good). False with "FILE:LINE: what is wrong".
using SettingCheck = std::function<std::string(const std::string& name, const std::string& value)>;
bool ApplySettings(CLI::App& app, const std::string& path,
                   const std::vector<SettingsEntry>& entries, const SettingCheck& check,
                   WindowOptions& window, std::string* error);

// The window's place and size as the settings file keeps them.
struct WindowPlace {
  int x = 0, y = 0, width = 0, height = 0;
};

// The text of a settings file with the window's place written into its [window] section: only
// the lines of x, y, width and height change (added when missing, with the file's own line ends:
// LF, CRLF or CR); every other line, comment and setting stays as it was.
std::string WithWindowPlace(const std::string& text, const WindowPlace& place);

// Writes the window's place into the settings file at path, as WithWindowPlace does. Creates the
// file and its directories when needed; the file is replaced whole and at once, so it is never
// left half written; a file that is a symbolic link is written where the link points. Nothing is
// written when the file already says so, when path is empty (no settings file could be found), or
// when place is not one the file can keep for a window out of full screen (no size, a coordinate
// past 100000, or -1: a run that stayed in full screen has no windowed place), which leaves the
// place the file has.
bool SaveWindowPlace(const std::string& path, const WindowPlace& place, std::string* error);

}  // namespace host
