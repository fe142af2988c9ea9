#include "host/run/settings.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "host/outputs/output_file.h"
#include "host/platform/files.h"
#include "host/platform/system.h"

namespace host {

namespace {

// A settings file is a few hundred bytes; anything past this is not one.
constexpr long kMaxSettingsBytes = 1 << 20;

// The [window] section's names, in the order they are written.
constexpr std::array<const char*, 4> kPlaceNames = {"x", "y", "width", "height"};
// The largest coordinate and size it may hold.
constexpr int kMaxPlace = 100000;

std::string Trim(const std::string& s) {
  const char* space = " \t\r";
  auto first = s.find_first_not_of(space);
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(space) - first + 1);
}

bool IsComment(const std::string& trimmed) {
  return trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';';
}

// Where a comment at the end of a line starts (# or ; after a space), or npos.
std::size_t CommentAt(const std::string& line) {
  for (std::size_t i = 1; i < line.size(); ++i)
    if ((line[i] == '#' || line[i] == ';') && (line[i - 1] == ' ' || line[i - 1] == '\t')) return i;
  return std::string::npos;
}

// "[name]" (perhaps with a comment after it) gives name.
bool SectionHeader(const std::string& line, std::string* name) {
  const std::string trimmed = Trim(line.substr(0, CommentAt(line)));
  if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return false;
  *name = Trim(trimmed.substr(1, trimmed.size() - 2));
  return true;
}

// "name = value", without a comment after it, the value without the quotes around it if it has
// them.
bool NameValue(const std::string& trimmed, std::string* name, std::string* value) {
  auto eq = trimmed.find('=');
  if (eq == std::string::npos) return false;
  *name = Trim(trimmed.substr(0, eq));
  *value = Trim(trimmed.substr(eq + 1));
  *value = Trim(value->substr(0, CommentAt(*value)));
  if (value->size() >= 2 && (value->front() == '"' || value->front() == '\'') &&
      value->back() == value->front())
    *value = value->substr(1, value->size() - 2);
  return !name->empty();
}

// A whole number in [lo, hi]: an optional minus and digits, nothing else.
bool WholeNumber(const std::string& text, long lo, long hi, int* out) {
  std::size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
  if (i == text.size() || text.size() > 7) return false;
  for (std::size_t k = i; k < text.size(); ++k)
    if (text[k] < '0' || text[k] > '9') return false;
  long v = std::strtol(text.c_str(), nullptr, 10);
  if (v < lo || v > hi) return false;
  *out = static_cast<int>(v);
  return true;
}

// The spellings of a yes-or-no value, as "true" or "false".
bool Truth(const std::string& text, std::string* out) {
  static const std::map<std::string, bool> words = {{"true", true}, {"yes", true},    {"on", true},
                                                    {"1", true},    {"false", false}, {"no", false},
                                                    {"off", false}, {"0", false}};
  auto it = words.find(text);
  if (it == words.end()) return false;
  *out = it->second ? "true" : "false";
  return true;
}

std::string Where(const std::string& path, int line) {
  return path + ":" + std::to_string(line) + ": ";
}

bool ReadWhole(const std::string& path, std::string* text, bool* exists, std::string* error) {
  *exists = false;
  std::uint64_t size = 0;
  int err = 0;
  switch (platform::KindOf(path, &size, &err)) {
    case platform::FileKind::kMissing:
      return true;
    case platform::FileKind::kUnreadable:
      *error = "cannot read " + path + ": " + platform::ErrorText(err);
      return false;
    case platform::FileKind::kDirectory:
      *error = "cannot read " + path + ": " + platform::ErrorText(EISDIR);
      return false;
    case platform::FileKind::kOther:
      *error = "cannot read " + path + ": not a regular file";
      return false;
    case platform::FileKind::kRegular:
      break;
  }
  if (size > kMaxSettingsBytes) {
    *error = path + ": too large for a settings file";
    return false;
  }
  std::FILE* f = platform::OpenForReading(path);
  if (!f) {
    *error = "cannot read " + path + ": " + platform::ErrorText(errno);
    return false;
  }
  text->clear();
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text->append(buf, n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  if (!ok) {
    *error = "cannot read " + path;
    return false;
  }
  *exists = true;
  return true;
}

// The file's lines, each without its line end, and the line end it had: LF, CRLF or a lone CR
// (as an old Mac editor writes), "" for a last line without one.
struct Line {
  std::string text;
  std::string end;
};

std::vector<Line> SplitLines(const std::string& text) {
  std::vector<Line> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    auto stop = text.find_first_of("\r\n", at);
    Line line;
    if (stop == std::string::npos) {
      line.text = text.substr(at);
      at = text.size();
    } else {
      line.text = text.substr(at, stop - at);
      const bool crlf = text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n';
      line.end = text.substr(stop, crlf ? 2 : 1);
      at = stop + line.end.size();
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Whether the reader takes this place back: a size of at least a pixel and a place the [window]
// section may hold, not -1 (the window's "centred", what a run that stayed in full screen has
// for a place it never had).
bool IsWindowedPlace(const WindowPlace& place) {
  auto within = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  return within(place.width, 1, kMaxPlace) && within(place.height, 1, kMaxPlace) &&
         within(place.x, -kMaxPlace, kMaxPlace) && within(place.y, -kMaxPlace, kMaxPlace) &&
         place.x != -1 && place.y != -1;
}

}  // namespace

const std::vector<std::string>& PersistentSettings() {
  static const std::vector<std::string> names = {"cpu",    "display", "sound-card",  "fullscreen",
                                                 "volume", "scale",   "sound-filter"};
  return names;
}

std::string DefaultSettingsPath() {
  return platform::DefaultSettingsPath();
}

bool ReadSettings(const std::string& path, std::vector<SettingsEntry>* entries, bool* exists,
                  std::string* error) {
  entries->clear();
  std::string text, why;
  if (!ReadWhole(path, &text, exists, &why)) {
    if (error) *error = why;
    return false;
  }
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);  // a byte order mark
  auto fail = [&](int line, const std::string& what) {
    if (error) *error = Where(path, line) + what;
    return false;
  };
  std::string section;
  std::map<std::string, int> seen;  // section + name, and its line
  int number = 0;
  for (const Line& l : SplitLines(text)) {
    ++number;
    std::string t = Trim(l.text);
    if (IsComment(t)) continue;
    std::string name, value;
    if (SectionHeader(t, &name)) {
      if (name != "window") return fail(number, "unknown section [" + name + "] (only [window])");
      section = name;
      continue;
    }
    if (!NameValue(t, &name, &value)) return fail(number, "expected NAME = VALUE");
    auto [it, fresh] = seen.emplace(section + "\n" + name, number);
    if (!fresh)
      return fail(number,
                  name + " is given twice (first on line " + std::to_string(it->second) + ")");
    entries->push_back({section, name, value, number});
  }
  return true;
}

bool ApplySettings(CLI::App& app, const std::string& path,
                   const std::vector<SettingsEntry>& entries, const SettingCheck& check,
                   WindowOptions& window, std::string* error) {
  const auto& persistent = PersistentSettings();
  for (const SettingsEntry& e : entries) {
    auto fail = [&](const std::string& what) {
      if (error) *error = Where(path, e.line) + what;
      return false;
    };
    if (e.section == "window") {
      int* field = e.name == "x"        ? &window.x
                   : e.name == "y"      ? &window.y
                   : e.name == "width"  ? &window.width
                   : e.name == "height" ? &window.height
                                        : nullptr;
      if (!field) return fail("unknown name " + e.name + " in [window] (x, y, width and height)");
      const bool size = e.name == "width" || e.name == "height";
      if (!WholeNumber(e.value, size ? 1 : -kMaxPlace, kMaxPlace, field))
        return fail(e.name + " = " + e.value + ": not a whole number" +
                    (size ? " from 1 to 100000" : " from -100000 to 100000"));
      continue;
    }
    if (std::find(persistent.begin(), persistent.end(), e.name) == persistent.end()) {
      if (app.get_option_no_throw("--" + e.name))
        return fail(e.name + " belongs on the command line, not in the settings file");
      return fail("unknown setting \"" + e.name + "\"");
    }
    CLI::Option* option = app.get_option("--" + e.name);
    std::string value = e.value;
    if (option->get_expected_min() == 0) {
      if (!Truth(e.value, &value)) return fail(e.name + " = " + e.value + ": not true or false");
    } else if (std::string why = check(e.name, e.value); !why.empty()) {
      return fail(why);
    }
    // The command line wins.
    if (option->count() > 0) continue;
    option->add_result(value);
    option->run_callback();
  }
  return true;
}

std::string WithWindowPlace(const std::string& text, const WindowPlace& place) {
  std::map<std::string, std::string> values = {{"x", std::to_string(place.x)},
                                               {"y", std::to_string(place.y)},
                                               {"width", std::to_string(place.width)},
                                               {"height", std::to_string(place.height)}};
  std::vector<Line> lines = SplitLines(text);
  // New lines end as the file's lines do (the first line end in it), LF in a file with none.
  std::string end = "\n";
  for (const Line& l : lines)
    if (!l.end.empty()) {
      end = l.end;
      break;
    }
  std::string section;
  std::map<std::string, bool> written;
  long lastOfWindow = -1;  // the last setting (or the header) of the last [window] section
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string t = Trim(lines[i].text), name, value;
    if (SectionHeader(t, &name)) {
      section = name;
      if (section == "window") lastOfWindow = static_cast<long>(i);
      continue;
    }
    if (section != "window" || IsComment(t)) continue;
    lastOfWindow = static_cast<long>(i);
    if (!NameValue(t, &name, &value) || !values.count(name)) continue;
    // A new value keeps the comment after the old one.
    if (value != values[name]) {
      std::string& line = lines[i].text;
      auto comment = CommentAt(line);
      std::size_t gap = comment == std::string::npos ? line.size() : comment;
      while (gap > 0 && (line[gap - 1] == ' ' || line[gap - 1] == '\t')) --gap;
      line = name + " = " + values[name] + line.substr(gap);
    }
    written[name] = true;
  }
  std::vector<Line> missing;
  for (const char* name : kPlaceNames)
    if (!written[name]) missing.push_back({std::string(name) + " = " + values[name], end});
  if (!missing.empty()) {
    if (lastOfWindow < 0) {
      if (!lines.empty() && lines.back().end.empty()) lines.back().end = end;
      if (!lines.empty() && !Trim(lines.back().text).empty()) lines.push_back({"", end});
      lines.push_back({"[window]", end});
      lines.insert(lines.end(), missing.begin(), missing.end());
    } else {
      auto at = static_cast<std::size_t>(lastOfWindow);
      if (lines[at].end.empty()) lines[at].end = end;
      lines.insert(lines.begin() + static_cast<long>(at) + 1, missing.begin(), missing.end());
    }
  }
  std::string out;
  for (const Line& l : lines) out += l.text + l.end;
  return out;
}

bool SaveWindowPlace(const std::string& path, const WindowPlace& place, std::string* error) {
  if (path.empty()) return true;             // no settings file to keep it in (no home directory)
  if (!IsWindowedPlace(place)) return true;  // no place to keep: the one in the file stays
  // A settings file kept as a link elsewhere (a directory of dot files) stays a link.
  std::string target = path;
  platform::IsLink(path, &target);
  std::string text;
  bool exists = false;
  std::string why;
  if (!ReadWhole(target, &text, &exists, &why)) {
    if (error) *error = why;
    return false;
  }
  unsigned mode = 0;
  const bool keepMode = exists && platform::FileMode(target, &mode);
  const std::string out = WithWindowPlace(text, place);
  if (exists && out == text) return true;

  // The directories of a first settings file, private as the base directory rules ask.
  for (std::size_t i = 1; i < target.size(); ++i) {
    if (!platform::IsSeparator(target[i])) continue;
    std::string dir = target.substr(0, i);
    int err = platform::MakePrivateDirectory(dir);
    if (err != 0 && err != EEXIST) {
      if (error) *error = "cannot create " + dir + ": " + platform::ErrorText(err);
      return false;
    }
  }
  OutputFile file;
  if (!file.Open(target, error)) return false;
  file.Write(out.data(), out.size());
  if (!file.Commit(error)) return false;
  // The new file keeps the old one's permissions (a file kept private stays private).
  if (keepMode) platform::SetFileMode(target, mode);
  return true;
}

}  // namespace host
