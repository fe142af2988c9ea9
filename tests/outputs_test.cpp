// The program's files, run by run: each case runs the real program in a fresh directory of its
// own (a bad path, two outputs on one file, a FIFO, signals at any moment, a full disk) and checks
// its status and every entry the directory holds afterwards. Each is absent, untouched, or
// complete and valid (a WAV whose header counts its data, a PNG that decodes, a trace whose every
// line parses); no temporary file is ever left behind.
#ifdef VELMORA_EXE
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/sound_server.h"

extern "C" {
#include <libavformat/avformat.h>
}

// Last: Xlib's macros (None, Status, Bool) would clash with names above.
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

// --- What a valid file is -------------------------------------------------------------------

std::uint32_t Le32(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(
      static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8 |
      static_cast<unsigned char>(s[at + 2]) << 16 | static_cast<unsigned char>(s[at + 3]) << 24);
}

std::string WavProblem(const fs::path& p) {
  std::string s = ReadAll(p);
  if (s.size() < 44) return "shorter than a header";
  if (s.compare(0, 4, "RIFF") || s.compare(8, 8, "WAVEfmt ") || s.compare(36, 4, "data"))
    return "not a WAV header";
  if (Le32(s, 4) != s.size() - 8) return "RIFF size is not the file's";
  if (Le32(s, 40) != s.size() - 44) return "data size is not the file's";
  if (Le32(s, 24) != 44100) return "not 44100 Hz";
  return "";
}

std::string PngProblem(const fs::path& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, p.c_str())) return image.message;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return image.message;
  return image.width > 0 && image.height > 0 ? "" : "no pixels";
}

// A video that opens and holds a picture track and a sound track, each with something in it.
std::string VideoProblem(const fs::path& p) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, p.c_str(), nullptr, nullptr) < 0) return "does not open";
  std::string problem;
  if (avformat_find_stream_info(fmt, nullptr) < 0) problem = "no stream information";
  bool picture = false, sound = false;
  for (unsigned i = 0; i < fmt->nb_streams; ++i) {
    const AVCodecParameters* c = fmt->streams[i]->codecpar;
    picture = picture || (c->codec_type == AVMEDIA_TYPE_VIDEO && c->width > 0);
    sound = sound || (c->codec_type == AVMEDIA_TYPE_AUDIO && c->sample_rate > 0);
  }
  if (problem.empty() && !picture) problem = "no picture track";
  if (problem.empty() && !sound) problem = "no sound track";
  AVPacket* packet = av_packet_alloc();
  if (problem.empty() && av_read_frame(fmt, packet) < 0) problem = "no packet";
  av_packet_free(&packet);
  avformat_close_input(&fmt);
  return problem;
}

// A small JSON reader, enough to say whether a trace line is one well-formed object.
class Json {
 public:
  static bool IsObject(const std::string& text) {
    Json j{text};
    j.Space();
    if (j.Peek() != '{' || !j.Value()) return false;
    j.Space();
    return j.i_ == text.size();
  }

 private:
  explicit Json(const std::string& t) : t_(t) {}
  char Peek() const { return i_ < t_.size() ? t_[i_] : '\0'; }
  void Space() {
    while (Peek() == ' ' || Peek() == '\t') ++i_;
  }
  bool Eat(char c) {
    Space();
    if (Peek() != c) return false;
    ++i_;
    return true;
  }
  bool String() {
    if (!Eat('"')) return false;
    while (i_ < t_.size() && t_[i_] != '"') {
      if (static_cast<unsigned char>(t_[i_]) < 0x20) return false;
      if (t_[i_] == '\\') ++i_;
      ++i_;
    }
    return Eat('"');
  }
  bool Number() {
    std::size_t start = i_;
    if (Peek() == '-') ++i_;
    while (std::isdigit(static_cast<unsigned char>(Peek())) || Peek() == '.' || Peek() == 'e' ||
           Peek() == 'E' || Peek() == '+' || Peek() == '-')
      ++i_;
    return i_ > start;
  }
  bool Word(const char* w) {
    if (t_.compare(i_, std::strlen(w), w) != 0) return false;
    i_ += std::strlen(w);
    return true;
  }
  bool Value() {
    Space();
    switch (Peek()) {
      case '{':
        ++i_;
        if (Eat('}')) return true;
        do {
          if (!String() || !Eat(':') || !Value()) return false;
        } while (Eat(','));
        return Eat('}');
      case '[':
        ++i_;
        if (Eat(']')) return true;
        do {
          if (!Value()) return false;
        } while (Eat(','));
        return Eat(']');
      case '"':
        return String();
      case 't':
        return Word("true");
      case 'f':
        return Word("false");
      case 'n':
        return Word("null");
      default:
        return Number();
    }
  }
  const std::string& t_;
  std::size_t i_ = 0;
};

std::string TraceProblem(const fs::path& p) {
  std::string s = ReadAll(p);
  if (s.empty()) return "empty";
  if (s.back() != '\n') return "last line has no line end";
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t end = s.find('\n', start);
    std::string line = s.substr(start, end - start);
    if (!Json::IsObject(line)) return "line does not parse: " + line.substr(0, 80);
    start = end + 1;
  }
  return "";
}

// --- The cases ------------------------------------------------------------------------------

const std::string kOldText = "old\n";  // what a file there before the run holds

enum class Left {
  kWav,          // a complete, valid sound file
  kPng,          // a picture that decodes
  kTrace,        // every line a JSON object, the last ended
  kOld,          // the file that was there, untouched
  kFifo,         // the FIFO that was there
  kLink,         // the symbolic link that was there
  kDir,          // the directory that was there
  kWavOrAbsent,  // stopped at once: complete, or not there
  kTraceOrAbsent,
  kVideo,  // a video with its pictures and its sound
  kVideoOrAbsent,
  kPngOrAbsent,
};

// The window, under an X server of the case's own, taken away from the X side.
enum class XSide {
  kNoWindow,       // no display at all (the window cannot open)
  kDestroy,        // another client destroys the window (XDestroyWindow)
  kKillClient,     // another client ends the program's connection (XKillClient, as xkill does)
  kServerGone,     // the X server ends
  kSignal,         // nothing happens to it: the case's signals are sent once it is shown
  kFreeze,         // the X server stops (SIGSTOP), answering nothing; then the case's signals
  kFrozenAtStart,  // the X server is stopped before the program starts: no window ever opens
};

struct Case {
  const char* name;
  std::function<void(const fs::path&)> setup;  // makes what is there before the run
  std::string args;                            // shell words, run in the case's directory
  std::vector<int> signals;                    // sent one after another once outputs are open
  int status;                                  // exit status; -N: ended by signal N
  std::map<std::string, Left> left;            // every entry of the directory afterwards
  std::string says = {};                       // a part of what standard error says
  bool tempsMayStay = false;                   // SIGKILL: nothing can clean up
  std::uintmax_t signalAfterBytes = 0;         // signals once a temporary holds this much
  XSide xSide = XSide::kNoWindow;
  int fileBlocks = 0;  // runs under this file size limit (ulimit -f), as on a full disk
  // Signals this long after the start, whether or not the outputs are open yet (-1: once they
  // are).
  int signalAtUs = -1;
  // Runs a copy of the program beside a video module that makes no encoder.
  bool brokenVideoModule = false;
  // The window's sound server (a PulseAudio of the case's own) stopped before the start.
  bool soundServerStopped = false;
  // A window manager (openbox) started at the same moment as the program.
  bool windowManagerAtOnce = false;
};

// The status of signals sent together: 128 + the one delivered first (pending signals arrive in
// the order of their numbers, not of their sending).
constexpr int kFirstSignal = 1000;

void Nothing(const fs::path&) {}
void OldTrace(const fs::path& d) {
  WriteText(d / "t.jsonl", kOldText);
}

const std::string kRun = "--headless --press y@0";
const std::string kAll = kRun + " --wav s.wav --trace t.jsonl";

std::vector<Case> Cases() {
  std::vector<Case> cases = {
      {"every_output_complete",
       Nothing,
       kAll + " --screenshot 40=a.png --screenshot 700=end.png",
       {},
       0,
       {{"s.wav", Left::kWav},
        {"t.jsonl", Left::kTrace},
        {"a.png", Left::kPng},
        {"end.png", Left::kPng}}},
      // The trace goes through a temporary too: killed, the old trace is still whole.
      {"sigkill_leaves_the_old_trace",
       OldTrace,
       kRun + " --trace t.jsonl --wav s.wav",
       {SIGKILL},
       -SIGKILL,
       {{"t.jsonl", Left::kOld}},
       "",
       true},
      // Different signals, so that none merges into one already pending.
      {"two_signals_complete_the_outputs",
       Nothing,
       kAll,
       {SIGINT, SIGTERM},
       kFirstSignal,
       {{"s.wav", Left::kWav}, {"t.jsonl", Left::kTrace}}},
      // Well into the run, with the sound file's writer busy.
      {"signal_late_in_the_run",
       Nothing,
       kAll,
       {SIGTERM},
       143,
       {{"s.wav", Left::kWav}, {"t.jsonl", Left::kTrace}},
       "",
       false,
       8'000'000},
      // A third signal ends at once; whatever was not complete is not left half-written.
      {"three_signals_end_at_once",
       Nothing,
       kAll,
       {SIGTERM, SIGINT, SIGHUP},
       kFirstSignal,
       {{"s.wav", Left::kWavOrAbsent}, {"t.jsonl", Left::kTraceOrAbsent}}},
      // A full disk, as a file size limit: the sound file fails with the reason, the old one
      // stays, the small trace is complete.
      {"full_disk_says_why",
       [](const fs::path& d) { WriteText(d / "s.wav", kOldText); },
       "--headless --press y@0 --wav s.wav --trace t.jsonl",
       {},
       2,
       {{"s.wav", Left::kOld}, {"t.jsonl", Left::kTrace}},
       "cannot write s.wav: File too large",
       false,
       0,
       XSide::kNoWindow,
       2000},
      // The trace fails the same way, whole or not at all: a held key makes it long.
      {"full_disk_trace_says_why",
       OldTrace,
       kRun + " --hold 1@31+86400 --trace t.jsonl",
       {},
       2,
       {{"t.jsonl", Left::kOld}},
       "cannot write t.jsonl: File too large",
       false,
       0,
       XSide::kNoWindow,
       100},
      // A refused run changes nothing on disk.
      {"refused_path_keeps_the_old_trace",
       OldTrace,
       kRun + " --trace t.jsonl --wav nodir/s.wav",
       {},
       2,
       {{"t.jsonl", Left::kOld}},
       "cannot write nodir/s.wav: No such file or directory"},
      {"bad_argument_keeps_the_old_trace",
       OldTrace,
       kRun + " --trace t.jsonl --cpu 486",
       {},
       2,
       {{"t.jsonl", Left::kOld}},
       "--cpu"},
      {"no_display_keeps_the_old_trace",
       OldTrace,
       "--press y@0 --trace t.jsonl",
       {},
       69,
       {{"t.jsonl", Left::kOld}}},
      {"directory_is_a_file",
       OldTrace,
       kRun + " --wav t.jsonl/s.wav",
       {},
       2,
       {{"t.jsonl", Left::kOld}},
       "Not a directory"},
      {"target_is_a_directory",
       [](const fs::path& d) { fs::create_directory(d / "s.wav"); },
       kRun + " --wav s.wav",
       {},
       2,
       {{"s.wav", Left::kDir}},
       "Is a directory"},
      // Two outputs naming one file, however written.
      {"wav_and_trace_on_one_file",
       Nothing,
       kRun + " --wav out --trace out",
       {},
       2,
       {},
       "--trace and --wav name the same file: out"},
      {"screenshot_and_wav_on_one_file",
       Nothing,
       kRun + " --screenshot 5=out --wav out",
       {},
       2,
       {},
       "name the same file"},
      {"two_screenshots_on_one_file",
       Nothing,
       kRun + " --screenshot 5=a.png --screenshot 6=./a.png",
       {},
       2,
       {},
       "name the same file"},
      {"one_file_through_dot_dot",
       [](const fs::path& d) { fs::create_directory(d / "d"); },
       kRun + " --wav x --trace d/../x",
       {},
       2,
       {{"d", Left::kDir}},
       "name the same file"},
      {"one_file_through_a_linked_directory",
       [](const fs::path& d) {
         fs::create_directory(d / "d");
         fs::create_directory_symlink("d", d / "e");
       },
       kRun + " --wav d/x --trace e/x",
       {},
       2,
       {{"d", Left::kDir}, {"e", Left::kLink}},
       "name the same file"},
      // FIFOs are refused before anything opens them, and never block.
      {"trace_to_a_fifo",
       [](const fs::path& d) { ::mkfifo((d / "f").c_str(), 0644); },
       kRun + " --trace f",
       {},
       2,
       {{"f", Left::kFifo}},
       "cannot write f: not a regular file"},
      {"fifo_beside_a_screenshot",
       [](const fs::path& d) { ::mkfifo((d / "a.png.tmp").c_str(), 0644); },
       kRun + " --screenshot 5=a.png",
       {},
       0,
       {{"a.png", Left::kPng}, {"a.png.tmp", Left::kFifo}}},
      {"wav_to_a_device", Nothing, kRun + " --wav /dev/null", {}, 2, {}, "not a regular file"},
      // A name of thousands of characters still makes a short line, the reason at its end.
      {"long_name_short_line",
       Nothing,
       kRun + " --trace " +
           [] {
             std::string deep;
             for (int i = 0; i < 3000; ++i) deep += "d/";
             return deep + "x";
           }(),
       {},
       2,
       {},
       "d/x: No such file or directory"},
      // An option's name is not a file name.
      {"trace_option_as_file",
       Nothing,
       kRun + " --trace --headless",
       {},
       2,
       {},
       "--trace needs a file name"},
      {"wav_option_as_file",
       Nothing,
       kRun + " --wav --headless",
       {},
       2,
       {},
       "--wav needs a file name"},
      {"hold_beyond_a_day",
       Nothing,
       kRun + " --hold 1@31+999999999",
       {},
       2,
       {},
       "--hold 1@31+999999999: bad duration"},
      // A day-long hold plays the whole show (its repeats made as time reaches them).
      {"hold_for_a_day",
       Nothing,
       kRun + " --hold 1@31+86400 --trace t.jsonl",
       {},
       0,
       {{"t.jsonl", Left::kTrace}}},
      {"flag_twice", Nothing, kRun + " --headless", {}, 2, {}, "--headless given more than once"},
      // A user's own FILE.tmp is never touched; a symbolic link is replaced, not followed.
      {"users_tmp_file_untouched",
       [](const fs::path& d) { WriteText(d / "s.wav.tmp", kOldText); },
       kRun + " --wav s.wav",
       {},
       0,
       {{"s.wav", Left::kWav}, {"s.wav.tmp", Left::kOld}}},
      {"symlinks_are_replaced",
       [](const fs::path& d) {
         WriteText(d / "real", kOldText);
         fs::create_symlink("real", d / "s.wav");
         fs::create_symlink("real", d / "t.jsonl");
       },
       kAll,
       {},
       0,
       {{"real", Left::kOld}, {"s.wav", Left::kWav}, {"t.jsonl", Left::kTrace}}},
      // A link stands for what it leads to: one to a device, a FIFO or an open file of a
      // process (as /dev/stdout is) is refused like that and stays; one leading nowhere is
      // replaced.
      {"link_to_a_process_file",
       [](const fs::path& d) { fs::create_symlink("/proc/self/fd/1", d / "t.jsonl"); },
       kRun + " --trace t.jsonl",
       {},
       2,
       {{"t.jsonl", Left::kLink}},
       "cannot write t.jsonl: not a regular file"},
      {"link_to_a_device",
       [](const fs::path& d) { fs::create_symlink("/dev/null", d / "s.wav"); },
       kRun + " --wav s.wav",
       {},
       2,
       {{"s.wav", Left::kLink}},
       "cannot write s.wav: not a regular file"},
      {"link_to_a_fifo",
       [](const fs::path& d) {
         ::mkfifo((d / "f").c_str(), 0644);
         fs::create_symlink("f", d / "a.png");
       },
       kRun + " --screenshot 5=a.png",
       {},
       2,
       {{"f", Left::kFifo}, {"a.png", Left::kLink}},
       "cannot write a.png: not a regular file"},
      {"link_leading_nowhere_is_replaced",
       [](const fs::path& d) { fs::create_symlink("gone", d / "t.jsonl"); },
       kRun + " --trace t.jsonl",
       {},
       0,
       {{"t.jsonl", Left::kTrace}}},
      // The last screen could not be printed.
      {"stdout_full",
       Nothing,
       kRun + " --trace t.jsonl >/dev/full",
       {},
       2,
       {{"t.jsonl", Left::kTrace}},
       "cannot print the last screen to standard output: No space left on device"},
      {"stdout_closed",
       Nothing,
       kRun + " --trace t.jsonl >&-",
       {},
       2,
       {{"t.jsonl", Left::kTrace}},
       "cannot print the last screen to standard output: Bad file descriptor"},
  };
  // A capture that holds no frame writes no file: the one there stays, and the message says why.
  auto oldVideo = [](const fs::path& d) { WriteText(d / "v.mkv", kOldText); };
  cases.push_back({"capture_shorter_than_a_frame",
                   oldVideo,
                   kRun + " --video v.mkv --video-from 10 --video-to 10.001",
                   {},
                   0,
                   {{"v.mkv", Left::kOld}},
                   "v.mkv not written: the capture holds no frame"});
  cases.push_back({"stop_before_the_first_frame",
                   oldVideo,
                   kRun + " --video v.mkv --video-from 500 --wav s.wav",
                   {SIGTERM},
                   143,
                   {{"v.mkv", Left::kOld}, {"s.wav", Left::kWav}},
                   "v.mkv not written: the capture holds no frame"});
  // A capture of the first frames has its sound track too.
  cases.push_back({"capture_of_the_first_frames",
                   Nothing,
                   kRun + " --video v.mp4 --video-to 0.03 --video-size 160x120",
                   {},
                   0,
                   {{"v.mp4", Left::kVideo}}});
  // A module whose entry point makes no encoder is refused like a missing one, naming it.
  {
    Case c{"video_module_makes_no_encoder",
           oldVideo,
           kRun + " --video v.mkv",
           {},
           2,
           {{"v.mkv", Left::kOld}},
           "velmora-video.so: it makes no encoder"};
    c.brokenVideoModule = true;
    cases.push_back(c);
  }
  // A signal at any moment from the very start: the program ends with its status (never by the
  // signal's default action), each file complete or absent, no temporary left.
  for (int us : {0, 1000, 3000, 6000, 10000, 30000, 100000}) {
    Case c{"",
           Nothing,
           kAll + " --screenshot 0.2=a.png --video v.mkv --video-size 160x120",
           {SIGTERM},
           143,
           {{"s.wav", Left::kWavOrAbsent},
            {"t.jsonl", Left::kTraceOrAbsent},
            {"a.png", Left::kPngOrAbsent},
            {"v.mkv", Left::kVideoOrAbsent}}};
    static std::deque<std::string> names;  // the cases keep pointers to the names
    names.push_back("sigterm_at_" + std::to_string(us) + "_us");
    c.name = names.back().c_str();
    c.signalAtUs = us;
    cases.push_back(c);
  }
  // Every stopping signal ends the run cleanly with 128 + its number, the outputs complete.
  const std::pair<const char*, int> signals[] = {
      {"sigint", SIGINT},   {"sigterm", SIGTERM}, {"sighup", SIGHUP},
      {"sigquit", SIGQUIT}, {"sigpipe", SIGPIPE}, {"sigxcpu", SIGXCPU},
      {"sigusr1", SIGUSR1}, {"sigusr2", SIGUSR2}, {"sigalrm", SIGALRM}};
  for (auto [name, sig] : signals)
    cases.push_back({name,
                     Nothing,
                     kAll,
                     {sig},
                     128 + sig,
                     {{"s.wav", Left::kWav}, {"t.jsonl", Left::kTrace}}});
  // A stop is one signal, whatever the display or the sound server does: the window opens (a
  // sound server that does not answer gives silence), and once it is shown one SIGTERM ends the
  // program with its status and every file complete.
  const std::string kWindowed = "--press y@0 --wav s.wav --trace t.jsonl";
  const std::map<std::string, Left> kWavAndTrace = {{"s.wav", Left::kWav},
                                                    {"t.jsonl", Left::kTrace}};
  {
    Case c{"sound_server_stopped",
           Nothing,
           kWindowed,
           {SIGTERM},
           143,
           kWavAndTrace,
           "no sound (the sound server did not answer)"};
    c.xSide = XSide::kSignal;
    c.soundServerStopped = true;
    cases.push_back(c);
  }
  {
    Case c{"x_server_frozen", Nothing, kWindowed, {SIGTERM}, 143, kWavAndTrace};
    c.xSide = XSide::kFreeze;
    cases.push_back(c);
  }
  // Frozen before the start, the window never opens: the files were never begun, the old stay.
  {
    Case c{"x_server_frozen_at_start", OldTrace, kWindowed, {SIGTERM}, 143,
           {{"t.jsonl", Left::kOld}}};
    c.xSide = XSide::kFrozenAtStart;
    c.signalAtUs = 1'000'000;
    cases.push_back(c);
  }
  // Without a signal the wait for the window has its limit too (10 s): no window.
  {
    Case c{"x_server_frozen_no_window",
           OldTrace,
           kWindowed,
           {},
           69,
           {{"t.jsonl", Left::kOld}},
           "no window: the display did not open one within 10 s"};
    c.xSide = XSide::kFrozenAtStart;
    cases.push_back(c);
  }
  // Started at the same moment, a window manager can miss the window's first request to be
  // shown (about one start in three): a few starts, each shown and stopped.
  for (const char* name : {"window_manager_at_once_1", "window_manager_at_once_2",
                           "window_manager_at_once_3", "window_manager_at_once_4"}) {
    Case c{name, Nothing, kWindowed, {SIGTERM}, 143, kWavAndTrace};
    c.xSide = XSide::kSignal;
    c.windowManagerAtOnce = true;
    cases.push_back(c);
  }
  // The window taken away from the X side ends like a closed window, the outputs complete.
  const std::pair<const char*, XSide> xSides[] = {{"window_destroyed", XSide::kDestroy},
                                                  {"x_client_killed", XSide::kKillClient},
                                                  {"x_server_gone", XSide::kServerGone}};
  for (auto [name, how] : xSides)
    cases.push_back({name,
                     Nothing,
                     "--press y@0 --wav s.wav --trace t.jsonl",
                     {},
                     130,
                     {{"s.wav", Left::kWav}, {"t.jsonl", Left::kTrace}},
                     "",
                     false,
                     0,
                     how});
  return cases;
}

// A temporary of the program's: hidden, beside its target.
bool IsTemporary(const std::string& name) {
  return name.size() > 5 && name[0] == '.' && name.compare(name.size() - 4, 4, ".tmp") == 0;
}

// Whether a temporary of at least `bytes` bytes is there.
bool HasTemporary(const fs::path& dir, std::uintmax_t bytes = 0) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (IsTemporary(e.path().filename().string()) && e.file_size(ec) >= bytes && !ec) return true;
  return false;
}

// A private X server (Xvfb) for a window case: started on a free display, ended with the case.
class XServer {
 public:
  // Servers started at the same moment (tests run in parallel) can take one display number
  // between them, one removing the other's lock and socket, so the cases start theirs one at a
  // time, under a lock of their own. The server runs with -noreset: without it, it resets
  // whenever its last client leaves and refuses connections meanwhile. A server that reports its
  // display and still takes no connection is ended and another started, a few times.
  XServer() {
    int lock =
        ::open("/tmp/velmora-tests-xvfb.lock", O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (lock >= 0) ::flock(lock, LOCK_EX);
    for (int attempt = 0; attempt < 3 && display_.empty(); ++attempt) {
      Start();
      if (!display_.empty() && !Answers()) {
        End();
        display_.clear();
      }
    }
    if (lock >= 0) ::close(lock);
  }
  ~XServer() { End(); }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display() const { return display_; }  // empty: none started
  void End() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::kill(pid_, SIGCONT);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Stops the server as SIGSTOP does (a frozen display): it answers nothing until it ends.
  void Freeze() { ::kill(pid_, SIGSTOP); }

 private:
  void Start() {
    if (::access("/usr/bin/Xvfb", X_OK) != 0) return;
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
      std::string fd = std::to_string(fds[1]);
      ::execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset",
              "-screen", "0", "1024x768x24", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    char buf[16] = {};
    ssize_t n = pid_ > 0 ? ::read(fds[0], buf, sizeof buf - 1) : -1;
    ::close(fds[0]);
    if (n > 0) display_ = ":" + std::string(buf, static_cast<std::size_t>(n - 1));
  }

  // Whether the server takes a connection, tried for up to 5 s.
  bool Answers() const {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
      if (Display* d = XOpenDisplay(display_.c_str())) {
        XCloseDisplay(d);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }

  pid_t pid_ = -1;
  std::string display_;
};

// The program's window once it is shown: a viewable child of the root window. 0 if none yet.
Window ShownWindow(Display* d) {
  Window root = 0, parent = 0, *children = nullptr, found = 0;
  unsigned int n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
  for (unsigned int i = 0; i < n && !found; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
        a.c_class == InputOutput)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

// Waits until the window is shown and the show has played a moment, then takes it away (or
// freezes the server, or nothing) and sends the signals. False when the server could not be
// reached, and so the window could not be taken away.
bool TakeWindowAway(XSide how, XServer& server, pid_t pid, const std::vector<int>& signals,
                    const fs::path& dir) {
  XSetErrorHandler(&IgnoreXError);
  Display* d = XOpenDisplay(server.display().c_str());
  EXPECT_NE(d, nullptr) << server.display();
  if (!d) return false;
  Window w = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(w = ShownWindow(d)) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_NE(w, 0u) << "no window shown";
  // The files open once the window is there (a window manager's frame may show a moment before).
  while (w && !HasTemporary(dir) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  if (w && how == XSide::kDestroy) XDestroyWindow(d, w);
  if (w && how == XSide::kKillClient) XKillClient(d, w);
  XSync(d, False);
  XCloseDisplay(d);
  if (how == XSide::kServerGone) server.End();
  if (w && how == XSide::kFreeze) {
    server.Freeze();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  if (w && (how == XSide::kSignal || how == XSide::kFreeze))
    for (int sig : signals) ::kill(pid, sig);
  return w != 0;
}

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class Outputs : public testing::TestWithParam<Case> {};

TEST_P(Outputs, StatusAndFilesLeft) {
  const Case& c = GetParam();
  // No display (the window cannot open) unless the case has an X server of its own.
  std::unique_ptr<XServer> server;
  std::string display = "-u DISPLAY";
  if (c.xSide != XSide::kNoWindow) {
    server = std::make_unique<XServer>();
    if (server->display().empty()) GTEST_SKIP() << "no X server to run the window under (Xvfb)";
    display = "DISPLAY=" + server->display();
    if (!c.soundServerStopped) display += " SDL_AUDIODRIVER=dummy";
  }
  std::unique_ptr<test_support::SoundServer> sound;
  if (c.soundServerStopped) {
    if (!test_support::Installed("pulseaudio")) GTEST_SKIP() << "no PulseAudio to stop";
    sound = std::make_unique<test_support::SoundServer>();  // found through PULSE_SERVER
    ASSERT_TRUE(sound->Running());
    sound->Freeze();
  }
  if (c.windowManagerAtOnce && !test_support::Installed("openbox"))
    GTEST_SKIP() << "no window manager to start (openbox)";
  std::string base = (fs::temp_directory_path() / "velmora_outputs_XXXXXX").string();
  ASSERT_NE(::mkdtemp(base.data()), nullptr);
  const fs::path root = base, dir = root / "run";
  fs::create_directory(dir);
  c.setup(dir);

  // The full-disk cases run under a file size limit; everything else as it is.
  std::string limit = c.fileBlocks ? "ulimit -f " + std::to_string(c.fileBlocks) + "; " : "";
  std::string exe = VELMORA_EXE;
  if (c.brokenVideoModule) {
    fs::create_directory(root / "bin");
    exe = (root / "bin" / "velmora").string();
    fs::copy_file(VELMORA_EXE, exe);
    fs::copy_file(VELMORA_NO_ENCODER_MODULE, root / "bin" / "velmora-video.so");
  }
  // A settings directory of the case's own.
  std::string cmd = limit + "cd '" + dir.string() + "' && exec env -u WAYLAND_DISPLAY " + display +
                    " XDG_CONFIG_HOME='" + (root / "config").string() + "' " + exe + " " + c.args +
                    " 2>'" + (root / "err").string() + "'";
  // Standard output to a file of the case's, unless the case sends it elsewhere.
  if (c.args.find('>') == std::string::npos) cmd += " >'" + (root / "out").string() + "'";
  if (c.xSide == XSide::kFrozenAtStart) server->Freeze();
  // A signal sent at a moment of its own may come before the program has started (even before
  // the child has forked off): held from the fork, it is pending at the first instruction of main.
  sigset_t held, before;
  sigemptyset(&held);
  if (c.signalAtUs >= 0)
    for (int sig : c.signals) sigaddset(&held, sig);
  ::pthread_sigmask(SIG_BLOCK, &held, &before);
  pid_t pid = ::fork();
  if (pid != 0) ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A signal the test sends must not find it ignored, whatever the test runner did.
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    ::sigprocmask(SIG_SETMASK, &held, nullptr);
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  pid_t windowManager = -1;
  if (c.windowManagerAtOnce)
    windowManager =
        test_support::Spawn({"env", "DISPLAY=" + server->display(), "openbox", "--sm-disable"});
  const bool signalOnceShown = c.xSide == XSide::kSignal || c.xSide == XSide::kFreeze;
  bool reaped = false;
  int early = 0;
  if (signalOnceShown) {
    // Sent by TakeWindowAway.
  } else if (!c.signals.empty() && c.signalAtUs >= 0) {
    std::this_thread::sleep_for(std::chrono::microseconds(c.signalAtUs));
    for (int sig : c.signals) ::kill(pid, sig);
  } else if (!c.signals.empty()) {
    // Once a temporary exists the outputs are open and the signals are caught.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!HasTemporary(dir, c.signalAfterBytes) && std::chrono::steady_clock::now() < until)
      if (::waitpid(pid, &early, WNOHANG) == pid) {
        reaped = true;
        break;
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    EXPECT_FALSE(reaped) << "ended before its outputs were open";
    for (int sig : c.signals)
      if (!reaped) ::kill(pid, sig);
  }
  // A window left in place would play the whole show in real time: end it at once instead.
  if (c.xSide != XSide::kNoWindow && c.xSide != XSide::kFrozenAtStart &&
      !TakeWindowAway(c.xSide, *server, pid, c.signals, dir))
    ::kill(pid, SIGKILL);
  int st = 0;
  if (!reaped) {
    // A program that does not end (a stop not honoured) fails the case rather than hang it.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pid_t got = 0;
    while ((got = ::waitpid(pid, &st, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (got == 0) {
      ADD_FAILURE() << "still running a minute after its signals";
      ::kill(pid, SIGKILL);
      got = ::waitpid(pid, &st, 0);
    }
    ASSERT_EQ(got, pid);
  } else {
    st = early;
  }
  test_support::End(windowManager);
  std::string err = ReadAll(root / "err");
  int status = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? -WTERMSIG(st) : 999;
  if (c.status == kFirstSignal) {
    bool one = false;
    for (int sig : c.signals) one = one || status == 128 + sig;
    EXPECT_TRUE(one) << status << " " << err;
  } else {
    EXPECT_EQ(status, c.status) << err;
  }
  if (!c.says.empty()) {
    EXPECT_NE(err.find(c.says), std::string::npos) << err.substr(0, 400);
  }
  // Whatever it says, it says in lines of a readable length.
  for (std::size_t at = 0, end; at < err.size(); at = end + 1) {
    end = std::min(err.find('\n', at), err.size());
    EXPECT_LE(end - at, 200u) << err.substr(at, 80);
  }

  std::map<std::string, Left> expected = c.left;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (c.tempsMayStay && IsTemporary(name)) continue;
    auto it = expected.find(name);
    if (it == expected.end()) {
      ADD_FAILURE() << "left behind: " << name;
      continue;
    }
    std::string problem;
    const fs::path p = e.path();
    switch (it->second) {
      case Left::kWav:
      case Left::kWavOrAbsent:
        problem = WavProblem(p);
        break;
      case Left::kPng:
      case Left::kPngOrAbsent:
        problem = PngProblem(p);
        break;
      case Left::kVideo:
      case Left::kVideoOrAbsent:
        problem = VideoProblem(p);
        break;
      case Left::kTrace:
      case Left::kTraceOrAbsent:
        problem = TraceProblem(p);
        break;
      case Left::kOld:
        problem = !fs::is_symlink(p) && ReadAll(p) == kOldText ? "" : "changed";
        break;
      case Left::kFifo:
        problem = fs::is_fifo(fs::symlink_status(p)) ? "" : "no longer a FIFO";
        break;
      case Left::kLink:
        problem = fs::is_symlink(p) ? "" : "no longer a link";
        break;
      case Left::kDir:
        problem = fs::is_directory(fs::symlink_status(p)) ? "" : "no longer a directory";
        break;
    }
    if (it->second != Left::kOld && it->second != Left::kLink && fs::is_symlink(p))
      problem = "still a symbolic link";
    EXPECT_EQ(problem, "") << name;
    expected.erase(it);
  }
  for (const auto& [name, what] : expected)
    if (what != Left::kWavOrAbsent && what != Left::kTraceOrAbsent &&
        what != Left::kVideoOrAbsent && what != Left::kPngOrAbsent)
      ADD_FAILURE() << "missing: " << name;
  fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Program, Outputs, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                           std::string name;
                           for (char ch : std::string(param.param.name))
                             name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

}  // namespace
#endif
