// The documents against the program: the options that --help, the README's command-line table
// and the manual page list, and the README's timeline of the show against a fresh trace; and the
// source guide (docs/ARCHITECTURE.md) against the source tree: the files it names exist, every
// folder has its room, and each room includes only what the guide says it may.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The lines of a Markdown section, from its "## " heading to the next one.
std::vector<std::string> Section(const std::string& markdown, const std::string& heading) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& line : Lines(markdown)) {
    if (line.rfind("## ", 0) == 0) {
      if (in) break;
      in = line == "## " + heading;
    } else if (in) {
      out.push_back(line);
    }
  }
  return out;
}

// The cells of a Markdown table row, trimmed; "\|" stays inside its cell.
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::string cell;
  for (std::size_t i = 1; i < row.size(); ++i) {
    if (row[i] == '\\' && i + 1 < row.size() && row[i + 1] == '|') {
      cell += '|';
      ++i;
    } else if (row[i] == '|') {
      auto b = cell.find_first_not_of(' '), e = cell.find_last_not_of(' ');
      cells.push_back(b == std::string::npos ? "" : cell.substr(b, e - b + 1));
      cell.clear();
    } else {
      cell += row[i];
    }
  }
  return cells;
}

std::string SourceFile(const char* name) {
  return ReadFile(fs::path(VELMORA_SOURCE_DIR) / name);
}

}  // namespace

#ifdef VELMORA_EXE
namespace {

void AddLongOptions(const std::string& text, std::set<std::string>& into) {
  static const std::regex option("--[a-z0-9][a-z0-9-]*");
  for (std::sregex_iterator i(text.begin(), text.end(), option), end; i != end; ++i)
    into.insert(i->str());
}

// The README's command-line table: the options named in its first column.
std::set<std::string> ReadmeOptions() {
  std::set<std::string> names;
  for (const std::string& line : Section(SourceFile("README.md"), "Command line"))
    if (line.rfind("| `-", 0) == 0) AddLongOptions(Cells(line).at(0), names);
  return names;
}

// The manual page's OPTIONS section: the options in each tag line (the line after .TP).
std::set<std::string> ManPageOptions() {
  std::set<std::string> names;
  bool inOptions = false, tag = false;
  for (std::string line : Lines(SourceFile("docs/velmora.6"))) {
    if (line.rfind(".SH", 0) == 0) {
      inOptions = line == ".SH OPTIONS";
      continue;
    }
    if (!inOptions) continue;
    if (tag) {
      for (std::size_t p; (p = line.find("\\-")) != std::string::npos;) line.replace(p, 2, "-");
      AddLongOptions(line, names);
    }
    tag = line == ".TP";
  }
  return names;
}

// Runs the program with the arguments, its standard output into a file; returns the status.
int RunProgram(const std::string& args, const fs::path& out) {
  std::string cmd = std::string(VELMORA_EXE) + " " + args + " >" + out.string() + " 2>/dev/null";
  int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

fs::path TempDir(const char* name) {
  fs::path dir = fs::temp_directory_path() / name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// --help: the options at the start of its option lines ("  -h,--help   Print ...").
std::set<std::string> HelpOptions() {
  fs::path dir = TempDir("velmora_docs_help");
  EXPECT_EQ(RunProgram("--help", dir / "help"), 0);
  std::set<std::string> names;
  for (const std::string& line : Lines(ReadFile(dir / "help"))) {
    auto first = line.find_first_not_of(' ');
    if (first == std::string::npos || line[first] != '-') continue;
    AddLongOptions(line.substr(first, line.find(' ', first) - first), names);
  }
  fs::remove_all(dir);
  return names;
}

std::string Missing(const std::set<std::string>& from, const std::set<std::string>& in) {
  std::string out;
  for (const std::string& name : from)
    if (!in.count(name)) out += " " + name;
  return out.empty() ? " (none)" : out;
}

TEST(Docs, HelpReadmeAndManPageListTheSameOptions) {
  const std::set<std::string> help = HelpOptions(), readme = ReadmeOptions(),
                              man = ManPageOptions();
  ASSERT_TRUE(help.count("--headless") && help.count("--help")) << "no options read from --help";
  EXPECT_EQ(readme, help) << "README's command-line table lacks" << Missing(help, readme)
                          << "; lists what --help does not:" << Missing(readme, help);
  EXPECT_EQ(man, help) << "docs/velmora.6 OPTIONS lacks" << Missing(help, man)
                       << "; lists what --help does not:" << Missing(man, help);
}

// The statuses the README's exit-status table lists ("0", "255", "another number", ...).
std::set<std::string> ReadmeStatuses() {
  std::set<std::string> statuses;
  for (const std::string& line : Section(SourceFile("README.md"), "Exit statuses"))
    if (line.rfind("| ", 0) == 0 && line.rfind("| Status ", 0) != 0)
      statuses.insert(Cells(line)[0]);
  return statuses;
}

// The manual page's EXIT STATUS tags, without their font macro.
std::set<std::string> ManPageStatuses() {
  std::set<std::string> statuses;
  bool inStatuses = false, tag = false;
  for (const std::string& line : Lines(SourceFile("docs/velmora.6"))) {
    if (line.rfind(".SH", 0) == 0) {
      inStatuses = line == ".SH EXIT STATUS";
      continue;
    }
    if (!inStatuses) continue;
    if (tag) statuses.insert(line.rfind(".B ", 0) == 0 ? line.substr(3) : line);
    tag = line == ".TP";
  }
  return statuses;
}

TEST(Docs, ReadmeAndManPageListTheSameExitStatuses) {
  const std::set<std::string> readme = ReadmeStatuses(), man = ManPageStatuses();
  ASSERT_TRUE(readme.count("0")) << "no statuses read from the README";
  EXPECT_EQ(man, readme) << "docs/velmora.6 EXIT STATUS lacks" << Missing(readme, man)
                         << "; lists what the README does not:" << Missing(man, readme);
}

// A line of the trace a README marker names: "stage NAME" (its begin, or as an end its end),
// "mode N", "timer DIVISOR", "text WORDS" (a console line holding them), "halt".
bool Marks(const std::string& line, const std::string& marker, bool end) {
  auto space = marker.find(' ');
  const std::string kind = marker.substr(0, space);
  const std::string arg = space == std::string::npos ? "" : marker.substr(space + 1);
  auto holdsNumber = [&line](const std::string& field) {  // field, then "," or "}"
    auto p = line.find(field);
    return p != std::string::npos &&
           (line[p + field.size()] == ',' || line[p + field.size()] == '}');
  };
  if (kind == "stage")
    return line.find("\"ev\":\"stage\",\"name\":\"" + arg + "\",\"phase\":\"" +
                     (end ? "end" : "begin") + "\"") != std::string::npos;
  if (kind == "mode") return holdsNumber("\"ev\":\"mode\",\"mode\":" + arg);
  if (kind == "timer")
    return line.find("\"ev\":\"timer\"") != std::string::npos && holdsNumber("\"divisor\":" + arg);
  if (kind == "text")
    return line.find("\"ev\":\"text\"") != std::string::npos && line.find(arg) != std::string::npos;
  if (kind == "halt") return line.find("\"ev\":\"halt\"") != std::string::npos;
  ADD_FAILURE() << "unknown trace marker `" << marker << "`";
  return false;
}

// Show time of the first trace line at or after `from` that the marker names, or -1.
double FindMark(const std::vector<std::string>& trace, const std::string& marker, bool end,
                double from) {
  for (const std::string& line : trace) {
    if (line.rfind("{\"t\":", 0) != 0) continue;
    double t = std::stod(line.substr(5));
    if (t >= from && Marks(line, marker, end)) return t;
  }
  return -1;
}

std::string Unquote(const std::string& cell) {  // `stage boot` -> stage boot
  return cell.size() >= 2 && cell.front() == '`' && cell.back() == '`'
             ? cell.substr(1, cell.size() - 2)
             : cell;
}

TEST(Docs, ReadmeTimelineMatchesATrace) {
  fs::path dir = TempDir("velmora_docs_timeline");
  ASSERT_EQ(
      RunProgram("--headless --press y@0 --trace " + (dir / "run.jsonl").string(), dir / "out"), 0);
  const std::vector<std::string> trace = Lines(ReadFile(dir / "run.jsonl"));
  fs::remove_all(dir);

  int rows = 0;
  for (const std::string& line : Section(SourceFile("README.md"), "Timeline of the show")) {
    if (line.rfind("| ", 0) != 0 || line.rfind("| Stage ", 0) == 0) continue;
    const std::vector<std::string> c = Cells(line);
    ASSERT_EQ(c.size(), 5u) << line;
    ++rows;
    // The README gives times to a tenth of a second.
    auto expectNear = [&](const std::string& cell, double traced, const std::string& marker) {
      ASSERT_GE(traced, 0) << c[0] << ": no trace line for " << marker;
      std::ostringstream shown;
      shown << std::fixed << std::setprecision(3) << traced;
      EXPECT_LE(std::abs(std::stod(cell) - traced), 0.05 + 1e-9)
          << c[0] << ": README says " << cell << " s, the trace has " << shown.str() << " s for "
          << marker;
    };
    const double from = FindMark(trace, Unquote(c[3]), false, 0);
    expectNear(c[1], from, c[3]);
    if (!c[4].empty()) expectNear(c[2], FindMark(trace, Unquote(c[4]), true, from), c[4]);
  }
  EXPECT_GE(rows, 10) << "the README's timeline table was not found";
}

}  // namespace
#endif  // VELMORA_EXE

// --- The source guide ----------------------------------------------------------------------------

namespace {

const fs::path kSourceDir = VELMORA_SOURCE_DIR;

// The names in backticks that are paths of the source tree: a folder ("host/sdl/"), a file
// ("pc/vga_beam.cpp") or files by a pattern ("host/platform/stop_signals*.cpp").
std::vector<std::string> PathsIn(const std::string& text) {
  static const std::regex path("`([a-z_]+/[A-Za-z0-9_./*-]*)`");
  std::vector<std::string> out;
  for (std::sregex_iterator i(text.begin(), text.end(), path), end; i != end; ++i)
    out.push_back((*i)[1]);
  return out;
}

bool Exists(const std::string& name) {
  if (name.find('*') == std::string::npos) return fs::exists(kSourceDir / name);
  const fs::path pattern(name);
  std::string re;
  for (char c : pattern.filename().string())
    re += c == '*' ? ".*" : c == '.' ? "\\." : std::string(1, c);
  if (!fs::is_directory(kSourceDir / pattern.parent_path())) return false;
  for (const auto& e : fs::directory_iterator(kSourceDir / pattern.parent_path()))
    if (std::regex_match(e.path().filename().string(), std::regex(re))) return true;
  return false;
}

// The folder an include names: "host/sdl/window.h" is in host/sdl/, "pc/vga.h" in pc/; "" for a
// name without a folder (one beside the file, or made by the build).
std::string RoomOf(const std::string& include) {
  const auto first = include.find('/');
  if (first == std::string::npos) return "";
  const std::string top = include.substr(0, first + 1);
  const auto second = include.find('/', first + 1);
  return top == "host/" && second != std::string::npos ? include.substr(0, second + 1) : top;
}

struct Room {
  std::vector<std::string> folders;
  std::set<std::string> mayInclude;  // empty with `any`
  bool any = false;
};

std::vector<Room> Rooms() {
  std::vector<Room> rooms;
  for (const std::string& line : Section(SourceFile("docs/ARCHITECTURE.md"), "The rooms")) {
    if (line.rfind("| `", 0) != 0) continue;
    const std::vector<std::string> cells = Cells(line);
    if (cells.size() < 3) continue;
    Room room;
    for (const std::string& f : PathsIn(cells[0]))
      if (f.back() == '/') room.folders.push_back(f);
    room.any = cells[2] == "any";
    for (const std::string& f : PathsIn(cells[2]))
      if (f.back() == '/') room.mayInclude.insert(f);
    rooms.push_back(room);
  }
  return rooms;
}

// The source files directly in a folder (not in the folders below it).
std::vector<fs::path> SourcesIn(const std::string& folder) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(kSourceDir / folder)) {
    const std::string ext = e.path().extension().string();
    if (e.is_regular_file() && (ext == ".cpp" || ext == ".h")) out.push_back(e.path());
  }
  return out;
}

TEST(SourceGuide, NamesOnlyFilesThatExist) {
  const std::string guide = SourceFile("docs/ARCHITECTURE.md");
  ASSERT_FALSE(guide.empty()) << "docs/ARCHITECTURE.md not found";
  const std::vector<std::string> paths = PathsIn(guide);
  EXPECT_GE(paths.size(), 30u) << "the guide's paths were not found";
  for (const std::string& p : paths) EXPECT_TRUE(Exists(p)) << "docs/ARCHITECTURE.md names " << p;
  // Each of the newcomer's questions is answered by at least one file.
  int questions = 0;
  for (const std::string& line : Section(guide, "Where to look")) {
    if (line.rfind("| ", 0) != 0 || line.find('?') == std::string::npos) continue;
    ++questions;
    const std::vector<std::string> cells = Cells(line);
    ASSERT_GE(cells.size(), 2u) << line;
    EXPECT_FALSE(PathsIn(cells[1]).empty()) << "no file answers: " << cells[0];
  }
  EXPECT_GE(questions, 10);
  // The README points to the guide.
  bool pointed = false;
  for (const std::string& line : Section(SourceFile("README.md"), "Source layout"))
    pointed = pointed || line.find("docs/ARCHITECTURE.md") != std::string::npos;
  EXPECT_TRUE(pointed) << "the README's Source layout section does not point to the guide";
}

TEST(SourceGuide, EveryFolderHasARoomAndKeepsToWhatItMayInclude) {
  const std::vector<Room> rooms = Rooms();
  ASSERT_GE(rooms.size(), 10u) << "the guide's table of rooms was not found";
  std::map<std::string, const Room*> roomOf;
  for (const Room& r : rooms)
    for (const std::string& f : r.folders) roomOf[f] = &r;

  // Every folder with sources of ours, at the top and in host/, has its room.
  for (const char* top : {"", "host/"})
    for (const auto& e : fs::directory_iterator(kSourceDir / top)) {
      const std::string folder = std::string(top) + e.path().filename().string() + "/";
      if (!e.is_directory() || folder[0] == '.' || folder.rfind("build", 0) == 0) continue;
      if (SourcesIn(folder).empty()) continue;
      EXPECT_TRUE(roomOf.count(folder)) << folder << " has no room in docs/ARCHITECTURE.md";
    }

  static const std::regex ours("^#include \"([^\"]+)\"");
  static const std::regex system("^#include <([^>]+)>");
  for (const auto& [folder, room] : roomOf) {
    if (!fs::is_directory(kSourceDir / folder)) continue;
    for (const fs::path& file : SourcesIn(folder)) {
      for (const std::string& line : Lines(ReadFile(file))) {
        std::smatch m;
        if (std::regex_search(line, m, ours)) {
          const std::string to = RoomOf(m[1]);
          EXPECT_TRUE(room->any || to.empty() || to == folder || room->mayInclude.count(to))
              << folder << file.filename().string() << " includes " << m[1];
        } else if (std::regex_search(line, m, system)) {
          // The window's libraries in the window only, the browser's in the page only, the
          // Windows API in the platform layer only.
          const std::string lib = m[1];
          const bool window =
              lib.rfind("SDL", 0) == 0 || lib.rfind("X11/", 0) == 0 || lib.rfind("pulse/", 0) == 0;
          const bool browser = lib.rfind("emscripten", 0) == 0;
          const bool windows = lib == "windows.h";
          if (!room->any) {
            EXPECT_TRUE(!windows || folder == "host/platform/")
                << folder << file.filename().string() << " includes <" << lib << ">";
            EXPECT_TRUE(!window || folder == "host/sdl/")
                << folder << file.filename().string() << " includes <" << lib << ">";
            EXPECT_TRUE(!browser || folder == "host/web/")
                << folder << file.filename().string() << " includes <" << lib << ">";
          }
        }
      }
    }
  }
}

}  // namespace
