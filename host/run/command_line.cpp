#include "host/run/command_line.h"

#include <strings.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <initializer_list>
#include <sstream>
#include <utility>

#include "host/keys/pc_keys.h"
#include "host/outputs/message_text.h"
#include "host/run/seek.h"
#include "host/run/settings.h"

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "0"
#endif

namespace host {

namespace {

struct BadArgument {
  std::string message;
};

[[noreturn]] void Bad(const std::string& option, const std::string& value, const std::string& why) {
  throw BadArgument{option + " " + value + ": " + why};
}

// Options whose value names a file to write: the value must be a file name, not an option.
const char* const kFileOptions[] = {"--trace", "--wav", "--video"};

// Refuses an empty name and one that looks like an option ("--trace --headless" would otherwise
// write a file called --headless); a name beginning with - can be given as ./-name.
void CheckFileName(const std::string& option, const std::string& name) {
  if (name.empty()) throw BadArgument{option + " needs a file name"};
  if (name[0] == '-')
    throw BadArgument{option + " needs a file name, not \"" + name + "\" (write ./" + name +
                      " for a file of that name)"};
}

// The one line of an error: control characters shown as ?, at most kErrorLineMax characters
// (a key name of 100,000 characters must not make a line of that length).
constexpr std::size_t kErrorLineMax = 200;
std::string ErrorLine(const std::string& message) {
  std::string line = "velmora: " + Printable(message);
  if (line.size() > kErrorLineMax) {
    std::size_t cut = kErrorLineMax - 3;
    // Never cut a UTF-8 character in two.
    while (cut > 0 && Utf8Continuation(line[cut])) --cut;
    line = line.substr(0, cut) + "...";
  }
  return line + "\nvelmora: see velmora --help for the options\n";
}

// KEY@SECONDS (shown: the whole argument, for messages)
KeyScript ParsePress(const std::string& option, const std::string& value,
                     const std::string& shown) {
  auto at = value.find('@');
  if (at == std::string::npos) Bad(option, shown, "expected KEY@SECONDS");
  KeyScript k;
  // Key names in any case, as the README writes them (Y, Esc, F1, Ctrl+Break).
  k.key = value.substr(0, at);
  for (char& c : k.key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!NamedChord(k.key))
    Bad(option, shown,
        "unknown key \"" + value.substr(0, at) +
            "\" (esc, space, enter, f1-f12, 0-9, a-z, break, pause, ctrl, shift, alt; " +
            "combined with +, as in ctrl+break)");
  if (!ParseSeconds(value.substr(at + 1), k.at))
    Bad(option, shown, "bad time in seconds (0 to 86400)");
  return k;
}

// KEY@SECONDS+DURATION (KEY may hold + of its own: shift+f6@2+1)
KeyScript ParseHold(const std::string& option, const std::string& value) {
  auto plus = value.rfind('+'), at = value.find('@');
  if (plus == std::string::npos || at == std::string::npos || plus < at)
    Bad(option, value, "expected KEY@SECONDS+DURATION");
  KeyScript k = ParsePress(option, value.substr(0, plus), value);
  if (!ParseSeconds(value.substr(plus + 1), k.holdNs) || k.holdNs <= 0)
    Bad(option, value, "bad duration in seconds (up to 86400)");
  return k;
}

// SECONDS=FILE.png
ScreenshotRequest ParseScreenshot(const std::string& option, const std::string& value) {
  auto eq = value.find('=');
  if (eq == std::string::npos) Bad(option, value, "expected SECONDS=FILE.png");
  ScreenshotRequest s;
  if (!ParseSeconds(value.substr(0, eq), s.at))
    Bad(option, value, "bad time in seconds (0 to 86400)");
  s.path = value.substr(eq + 1);
  if (s.path.empty()) Bad(option, value, "no file name");
  // A screenshot is a PNG file: a name that says otherwise would mislead whatever opens it.
  const std::string name = s.path.substr(s.path.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  const std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  if (!ext.empty() && ::strcasecmp(ext.c_str(), ".png") != 0)
    Bad(option, value, "a screenshot is a PNG file: end the name in .png, not " + ext);
  return s;
}

// WxH, each from 16 to 8192.
void ParseSize(const std::string& option, const std::string& value, int& width, int& height) {
  auto x = value.find('x');
  auto Number = [&](const std::string& digits, int& out) {
    if (digits.empty() || digits.size() > 4) return false;
    out = 0;
    for (char c : digits) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      out = out * 10 + (c - '0');
    }
    return out >= 16 && out <= 8192;
  };
  if (x == std::string::npos || !Number(value.substr(0, x), width) ||
      !Number(value.substr(x + 1), height))
    Bad(option, value, "expected WIDTHxHEIGHT, each from 16 to 8192, e.g. 1440x1080");
}

template <typename T>
T Pick(const std::string& option, const std::string& value,
       const std::vector<std::pair<std::string, T>>& choices) {
  std::string names;
  for (const auto& [name, v] : choices) {
    if (name == value) return v;
    names += (names.empty() ? "" : ", ") + name;
  }
  Bad(option, value, "not one of " + names);
}

// none, or PORT:IRQ with PORT in hex (210 to 260 in steps of 10h) and IRQ 2, 3, 5 or 7.
pc::SoundCardConfig ParseSoundCard(const std::string& option, const std::string& value) {
  pc::SoundCardConfig card;
  if (value == "none") {
    card.present = false;
    return card;
  }
  auto colon = value.find(':');
  if (colon == std::string::npos) Bad(option, value, "expected none or PORT:IRQ, e.g. 220:7");
  std::string port = value.substr(0, colon), irq = value.substr(colon + 1);
  unsigned p = 0;
  bool hex = port.size() == 3;
  for (char c : port) {
    int d =
        std::isxdigit(static_cast<unsigned char>(c))
            ? (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10))
            : -1;
    if (d < 0) hex = false;
    p = p * 16 + static_cast<unsigned>(d < 0 ? 0 : d);
  }
  if (!hex || p < 0x210 || p > 0x260 || p % 0x10 != 0)
    Bad(option, value, "port must be 210, 220, 230, 240, 250 or 260 (hex)");
  if (irq != "2" && irq != "3" && irq != "5" && irq != "7" && irq != "none")
    Bad(option, value, "IRQ must be 2, 3, 5, 7 or none");
  card.port = static_cast<std::uint16_t>(p);
  // none: a card whose interrupt line is not connected, so it never interrupts.
  card.irq = irq == "none" ? 0 : static_cast<std::uint8_t>(irq[0] - '0');
  return card;
}

// The viewer's lasting settings, given on the command line or in the settings file: one
// conversion for both, so that a value means the same wherever it is written.
void ApplyViewerSetting(const std::string& option, const std::string& value,
                        SessionOptions& options) {
  using pc::CpuClass;
  using pc::DisplayKind;
  if (option == "--cpu") {
    options.machine.cpu = Pick<CpuClass>(option, value,
                                         {{"8088", CpuClass::k8088},
                                          {"8086", CpuClass::k8086},
                                          {"v20", CpuClass::kV20},
                                          {"v30", CpuClass::kV30},
                                          {"80188", CpuClass::k80188},
                                          {"80186", CpuClass::k80186},
                                          {"80286", CpuClass::k80286},
                                          {"80386", CpuClass::k80386}});
  } else if (option == "--display") {
    options.machine.display = Pick<DisplayKind>(option, value,
                                                {{"vga", DisplayKind::kVgaColour},
                                                 {"vga-mono", DisplayKind::kVgaMono},
                                                 {"mcga", DisplayKind::kMcga},
                                                 {"ega", DisplayKind::kEga},
                                                 {"cga", DisplayKind::kCga},
                                                 {"mda", DisplayKind::kMda}});
  } else if (option == "--sound-card") {
    options.machine.sound = ParseSoundCard(option, value);
  } else if (option == "--volume") {
    bool digits = !value.empty() && value.size() <= 3 &&
                  value.find_first_not_of("0123456789") == std::string::npos;
    if (!digits || std::stoi(value) > 100) Bad(option, value, "not a whole number from 0 to 100");
    options.window.volume = std::stoi(value);
  } else if (option == "--scale") {
    options.window.integerScale = Pick<bool>(option, value, {{"sharp", false}, {"integer", true}});
  } else if (option == "--sound-filter") {
    options.window.soundFilter = Pick<SoundFilter>(
        option, value, {{"none", SoundFilter::kNone}, {"lowpass", SoundFilter::kLowPass}});
  }
}

// SECONDS, or the name of a stage of the show (its time is found by running the show).
void ParseStartAt(const std::string& option, const std::string& value, WindowOptions& window) {
  const auto& stages = StageNames();
  if (std::find(stages.begin(), stages.end(), value) != stages.end()) {
    window.startAtStage = value;
    return;
  }
  if (ParseSeconds(value, window.startAt)) return;
  std::string names;
  for (const auto& stage : stages) names += (names.empty() ? "" : ", ") + stage;
  Bad(option, value, "expected SECONDS or a stage: " + names);
}

}  // namespace

bool ParseSeconds(const std::string& text, pc::Ns& out) {
  // Digits, optionally a point and up to nine more digits: no sign, exponent or inf.
  std::size_t i = 0;
  pc::Ns whole = 0;
  int wholeDigits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    if (++wholeDigits > 9) return false;  // far beyond any show, and safe from overflow
    whole = whole * 10 + (text[i++] - '0');
  }
  pc::Ns fraction = 0;
  int fractionDigits = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      if (++fractionDigits > 9) return false;
      fraction = fraction * 10 + (text[i++] - '0');
    }
  }
  if (i != text.size() || wholeDigits + fractionDigits == 0) return false;
  for (int d = fractionDigits; d < 9; ++d) fraction *= 10;
  if (whole * pc::kNsPerSecond + fraction > kMaxShowTimeNs) return false;
  out = whole * pc::kNsPerSecond + fraction;
  return true;
}

namespace command_line {

// The options' text as given, turned into SessionOptions once the settings file is read.
struct OptionText {
  std::vector<std::string> presses, holds, shots;
  std::string cpu, display, soundCard;
  std::string volume, scale, soundFilter, startAt, configPath;
  std::string videoFps, videoSize, videoSpeed, screenshotSize, videoFrom, videoTo, videoTail;
  bool windowed = false;
};

// The options are declared group by group, in the order --help lists them.

// An option that takes a value: its name, where the value goes, its line in --help and the
// value's form there.
template <typename T>
struct ValueOption {
  const char* name;
  T* value;
  const char* help;
  const char* form;
};

template <typename T>
void AddValueOptions(CLI::App& app, std::initializer_list<ValueOption<T>> options) {
  for (const ValueOption<T>& o : options)
    app.add_option(o.name, *o.value, o.help)->type_name(o.form);
}

// What a run presses and when it saves a picture.
void AddScriptOptions(CLI::App& app, OptionText& text, SessionOptions& options) {
  app.add_flag("--headless", options.headless, "Run without window, sound device or pacing");
  AddValueOptions<std::vector<std::string>>(
      app, {{"--press", &text.presses, "Press KEY at show time SECONDS, release it 0.1 s later",
             "KEY@SECONDS"},
            {"--hold", &text.holds, "Hold KEY down from SECONDS for DURATION, with key repeat",
             "KEY@SECONDS+DURATION"},
            {"--screenshot", &text.shots, "Save the picture on screen at SECONDS as a PNG",
             "SECONDS=FILE.png"}});
}

// The files a run writes: trace, sound, video, and the screenshots' size.
void AddOutputOptions(CLI::App& app, OptionText& text, SessionOptions& options) {
  AddValueOptions<std::string>(
      app, {{"--trace", &options.tracePath, "Write a trace of the run (JSON lines)", "FILE"},
            {"--wav", &options.wavPath, "Write the show's sound (16-bit mono, 44100 Hz)", "FILE"},
            {"--video", &options.video.path,
             "Write the show as a video: .mp4 (H.264, AAC) or .mkv (lossless FFV1, FLAC)", "FILE"},
            {"--video-fps", &text.videoFps,
             "Video frames a second: 60, 50 or 30 (default: every VGA frame, 70.086)", "60|50|30"},
            {"--video-size", &text.videoSize, "Video picture size, 4:3 inside (default 1440x1080)",
             "WxH"},
            {"--video-speed", &text.videoSpeed,
             "H.264 encoding: fast, balanced (default) or small (slower, smaller file)",
             "fast|balanced|small"},
            {"--video-from", &text.videoFrom, "Start the video at show time SECONDS (default 0)",
             "SECONDS"},
            {"--video-to", &text.videoTo, "End the video at show time SECONDS (default: the end)",
             "SECONDS"},
            {"--video-tail", &text.videoTail,
             "At the program's end a video (and a recording in the window) holds the last "
             "screen, silent, this long (default 5, 0 for none)",
             "SECONDS"},
            {"--screenshot-size", &text.screenshotSize,
             "Save screenshots scaled to 4:3 as shown, at WxH or the window's size (shown)",
             "WxH|shown"}});
}

// The stand-in PC.
void AddMachineOptions(CLI::App& app, OptionText& text) {
  AddValueOptions<std::string>(
      app,
      {{"--cpu", &text.cpu, "Processor: 8088, 8086, v20, v30, 80188, 80186, 80286, 80386", "CLASS"},
       {"--display", &text.display, "Display adapter: vga, vga-mono, mcga, ega, cga, mda", "KIND"},
       {"--sound-card", &text.soundCard,
        "Sound card: none, or PORT:IRQ (default 220:7; IRQ none: no interrupt line)",
        "none|PORT:IRQ"}});
}

// The window, and the settings file that keeps the viewer's choices.
void AddWindowOptions(CLI::App& app, OptionText& text, SessionOptions& options) {
  CLI::Option* fullscreen =
      app.add_flag("--fullscreen", options.window.fullscreen, "Start the window in full screen");
  app.add_flag("--windowed", text.windowed,
               "Start the window out of full screen, whatever the settings file says")
      ->excludes(fullscreen);
  AddValueOptions<std::string>(
      app,
      {{"--volume", &text.volume, "Sound volume in percent (default 100)", "0-100"},
       {"--scale", &text.scale,
        "Scaling: sharp (fills the window) or integer (whole multiples only)", "sharp|integer"},
       {"--sound-filter", &text.soundFilter,
        "Sound: none (as the card makes it, default) or lowpass (softer)", "none|lowpass"},
       {"--start-at", &text.startAt,
        "Start the window at SECONDS or a stage: intro, scroller1, fadein, scroller2, "
        "wipe, scroller3",
        "SECONDS|STAGE"},
       {"--config", &text.configPath,
        "Read the settings from FILE, not ~/.config/velmora/velmora.ini", "FILE"}});
}

void AddHelpFooter(CLI::App& app) {
  app.footer(
      "KEY: esc, space, enter, f1-f12, 0-9, a-z, break (Ctrl+Break), pause, ctrl, shift, alt;\n"
      "     modifiers combine with +: ctrl+break, shift+f6, alt+x; in any case (Y, Esc, F1)\n"
      "\n"
      "Keys of the window (the show never sees them):\n"
      "  Pause                 pause and resume\n"
      "  Ctrl+Q                quit at once (status 130, as the close button)\n"
      "  F11, Alt+Enter        full screen on and off\n"
      "  Ctrl+Up, Ctrl+Down    volume up or down by 10 %\n"
      "  Ctrl+M                mute on and off\n"
      "  Ctrl+I                whole multiples only, or sharp scaling to the window\n"
      "  Ctrl+Left, Ctrl+Right jump 10 s back or ahead (replayed from power-on)\n"
      "  Ctrl+F5               save the picture as shown (velmora-NNN.png)\n"
      "  Ctrl+F6               start or stop recording the sound (velmora-NNN.wav)\n"
      "  Ctrl+Alt+F5, Ctrl+Shift+F5\n"
      "                        start or stop recording a video (velmora-NNN.mp4)\n"
      "  any key, once ended   close the window");
}

// A repeatable option takes one value each time it is given, so that a stray word after it is
// refused as itself instead of as the option's next value; every other option and flag may be
// given once. Gives those that may be given once, to be counted after parsing.
std::vector<const CLI::Option*> LimitRepeats(CLI::App& app) {
  std::vector<const CLI::Option*> once;
  for (CLI::Option* o : app.get_options()) {
    if (o->get_expected_max() > 1) {
      o->allow_extra_args(false);
    } else {
      // Counted after parsing, for a message naming the option the same way for flags and
      // values.
      o->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
      once.push_back(o);
    }
  }
  return once;
}

// A file option followed by another option ("--trace --wav s.wav") is refused for what it is
// before the parser takes the option as the file name and blames the word after it.
void RefuseOptionAsFileName(int argc, const char* const* argv) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::string(argv[i]) == "--") break;
    for (const char* name : kFileOptions)
      if (argv[i] == std::string(name) && argv[i + 1][0] == '-') CheckFileName(name, argv[i + 1]);
  }
}

// The edit distance from a to b: characters put in, left out, changed, or two side by side
// swapped.
std::size_t Distance(const std::string& a, const std::string& b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// The option nearest to an unknown one (its name without dashes, in lower case): within two edits
// or half the word, where one that begins with the word or has it as a part between dashes
// (--sound, --fps) counts as one edit away. "" when none is that near: a word further from every
// option has no likely meaning.
std::string NearestOption(const CLI::App& app, const std::string& bare) {
  if (bare.empty() || bare.size() > 64) return {};
  auto edits = [&](const std::string& candidate) {
    const bool part = candidate.rfind(bare, 0) == 0 ||
                      ("-" + candidate + "-").find("-" + bare + "-") != std::string::npos;
    return part ? std::size_t{1} : Distance(bare, candidate);
  };
  std::string nearest;
  std::size_t best = std::max<std::size_t>(2, bare.size() / 2) + 1;
  for (const CLI::Option* o : app.get_options())
    for (const std::string& candidate : o->get_lnames())
      if (std::size_t d = edits(candidate); d < best) {
        best = d;
        nearest = "--" + candidate;
      }
  return nearest;
}

// An option the program does not have, named with the nearest one it has: "-headless" (one dash,
// which the parser would read as -h and show the help) and "--colour-filter" alike. Only -h is a
// word of one dash; a word after an option that takes a value is that value.
void RefuseUnknownOptions(const CLI::App& app, int argc, const char* const* argv) {
  bool value = false;  // this word is the value of the option before it
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--") break;
    const bool isValue = std::exchange(value, false);
    if (isValue || word.size() < 2 || word[0] != '-') continue;
    const std::string name = word.substr(0, word.find('='));
    if (const CLI::Option* o = app.get_option_no_throw(name);
        o && (word[1] == '-' || name == "-h")) {
      value = word.find('=') == std::string::npos && o->get_expected_min() > 0;
      continue;
    }
    std::string bare = name.substr(std::min(name.find_first_not_of('-'), name.size()));
    for (char& c : bare) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string nearest = NearestOption(app, bare);
    throw BadArgument{name + ": unknown option" +
                      (nearest.empty() ? "" : "; did you mean " + nearest + "?")};
  }
}

// After parsing, the groups are checked and applied in this order, so that of two bad arguments
// the same one is always named.

// Options given twice, file names, scripted keys and screenshots.
void ApplyScriptOptions(const CLI::App& app, const std::vector<const CLI::Option*>& once,
                        const OptionText& text, SessionOptions& options) {
  for (const CLI::Option* o : once)
    if (o->count() > 1) throw BadArgument{o->get_name() + " given more than once"};
  for (const char* name : kFileOptions)
    if (const CLI::Option* o = app.get_option_no_throw(name); o && o->count())
      CheckFileName(name, o->results().empty() ? std::string() : o->results().back());
  if (text.presses.size() + text.holds.size() > kMaxScriptedKeys)
    throw BadArgument{std::string(text.presses.size() > text.holds.size() ? "--press" : "--hold") +
                      ": at most " + std::to_string(kMaxScriptedKeys) + " scripted keys"};
  for (const auto& p : text.presses) options.keys.push_back(ParsePress("--press", p, p));
  for (const auto& h : text.holds) options.keys.push_back(ParseHold("--hold", h));
  for (const auto& s : text.shots)
    options.screenshots.push_back(ParseScreenshot("--screenshot", s));
}

// The settings file fills in what the command line leaves out. A headless run reads one only
// when it is named, so that a scripted run is the same on every machine.
void ApplySettingsFile(CLI::App& app, const OptionText& text, const std::string& settingsPath,
                       SessionOptions& options) {
  if (app.count("--config") && text.configPath.empty()) Bad("--config", "\"\"", "no file name");
  options.window.configPath = app.count("--config") ? text.configPath : settingsPath;
  if (!app.count("--config") && options.headless) return;
  std::vector<SettingsEntry> entries;
  bool exists = false;
  std::string why;
  const std::string& path = options.window.configPath;
  if (!path.empty() && !ReadSettings(path, &entries, &exists, &why)) throw BadArgument{why};
  if (app.count("--config") && !exists) throw BadArgument{"--config " + path + ": no such file"};
  auto check = [](const std::string& name, const std::string& value) {
    SessionOptions scratch;
    try {
      ApplyViewerSetting("--" + name, value, scratch);
    } catch (const BadArgument& bad) {
      return bad.message;
    }
    return std::string();
  };
  if (!ApplySettings(app, path, entries, check, options.window, &why)) throw BadArgument{why};
}

// The machine and the window, from the command line (and the settings file below it).
void ApplyViewerOptions(CLI::App& app, const OptionText& text, SessionOptions& options) {
  if (text.windowed) options.window.fullscreen = false;
  for (const char* option :
       {"--cpu", "--display", "--sound-card", "--volume", "--scale", "--sound-filter"})
    if (app.count(option)) ApplyViewerSetting(option, app[option]->as<std::string>(), options);
  if (app.count("--start-at")) {
    if (options.headless)
      Bad("--start-at", text.startAt,
          "only the window starts later; a headless run plays from "
          "power-on");
    ParseStartAt("--start-at", text.startAt, options.window);
  }
}

void ApplyVideoOptions(const CLI::App& app, const OptionText& text, SessionOptions& options) {
  if (app.count("--video")) {
    std::string why;
    if (options.video.path.empty()) Bad("--video", "\"\"", "no file name");
    if (!VideoContainerOk(options.video.path, &why)) Bad("--video", options.video.path, why);
  }
  if (app.count("--video-fps"))
    options.video.fps =
        Pick<int>("--video-fps", text.videoFps, {{"60", 60}, {"50", 50}, {"30", 30}});
  if (app.count("--video-size")) {
    ParseSize("--video-size", text.videoSize, options.video.width, options.video.height);
    // 4:2:0 colour takes whole pairs of pixels.
    if (options.video.width % 2 || options.video.height % 2)
      Bad("--video-size", text.videoSize, "width and height must be even");
  }
  if (app.count("--video-speed"))
    options.video.speed = Pick<VideoSpeed>("--video-speed", text.videoSpeed,
                                           {{"fast", VideoSpeed::kFast},
                                            {"balanced", VideoSpeed::kBalanced},
                                            {"small", VideoSpeed::kSmall}});
  if (app.count("--video-from") && !ParseSeconds(text.videoFrom, options.videoFrom))
    Bad("--video-from", text.videoFrom, "bad time in seconds (0 to 86400)");
  if (app.count("--video-to") &&
      (!ParseSeconds(text.videoTo, options.videoTo) || options.videoTo <= options.videoFrom))
    Bad("--video-to", text.videoTo, "bad time in seconds (after --video-from, up to 86400)");
  if (app.count("--video-tail") && !ParseSeconds(text.videoTail, options.videoTail))
    Bad("--video-tail", text.videoTail, "bad time in seconds (0 to 86400)");
  if ((app.count("--video-from") || app.count("--video-to")) && !app.count("--video"))
    Bad(app.count("--video-from") ? "--video-from" : "--video-to",
        app.count("--video-from") ? text.videoFrom : text.videoTo, "needs --video");
}

void ApplyScreenshotSize(const CLI::App& app, const OptionText& text, SessionOptions& options) {
  if (!app.count("--screenshot-size")) return;
  if (text.screenshotSize == "shown")
    options.screenshotShown = true;
  else
    ParseSize("--screenshot-size", text.screenshotSize, options.screenshotWidth,
              options.screenshotHeight);
}

}  // namespace command_line

CommandLine ParseCommandLine(int argc, const char* const* argv, SessionOptions& options,
                             const std::string& settingsPath) {
  using namespace command_line;
  CLI::App app{"Velmora: a 1992 PC demo, on a stand-in PC of its own.", "velmora"};
  OptionText text;
  AddScriptOptions(app, text, options);
  AddHelpFooter(app);
  AddOutputOptions(app, text, options);
  AddMachineOptions(app, text);
  AddWindowOptions(app, text, options);
  app.set_version_flag("--version", std::string("velmora ") + VELMORA_VERSION);
  const std::vector<const CLI::Option*> once = LimitRepeats(app);

  CommandLine result;
  auto refuse = [&](const std::string& message) {
    result.err = ErrorLine(message);
    result.status = kStatusUsage;
    return result;
  };
  try {
    RefuseOptionAsFileName(argc, argv);
    RefuseUnknownOptions(app, argc, argv);
  } catch (const BadArgument& bad) {
    return refuse(bad.message);
  }
  std::ostringstream out, err;
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    result.status = app.exit(e, out, err);
    result.out = out.str();
    return result;
  } catch (const CLI::CallForVersion& e) {
    result.status = app.exit(e, out, err);
    result.out = out.str();
    return result;
  } catch (const CLI::ParseError& e) {
    std::string what = e.what();
    return refuse(what.substr(0, what.find('\n')));
  }
  try {
    ApplyScriptOptions(app, once, text, options);
    ApplySettingsFile(app, text, settingsPath, options);
    ApplyViewerOptions(app, text, options);
    ApplyVideoOptions(app, text, options);
    ApplyScreenshotSize(app, text, options);
  } catch (const BadArgument& bad) {
    return refuse(bad.message);
  }
  result.run = true;
  return result;
}

}  // namespace host
