// Whole runs from the command line on the PC's finer points: a key typed while the keyboard's
// line is masked still counts, Pause holds the show as a PC's BIOS does, and a monochrome VGA
// shows the palettes its BIOS loads as grey sums while the show's own DAC writes show green.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/run/command_line.h"
#include "host/run/session.h"
#include "intro/colour_flash.h"
#include "pc/machine.h"
#include "pc/vga.h"

namespace {

constexpr pc::Ns kSecond = pc::kNsPerSecond;
constexpr pc::Ns kFrameNs = pc::kNsPerSecond * 800 * 449 / 25175000;

struct Stage {
  std::string name;
  bool begun;
  pc::Ns at;
};

struct Seen {
  int status = -1;
  std::vector<Stage> stages;
};

// A look at the machine at a retrace; true when it has seen enough and the run may stop.
using Look = std::function<bool(pc::Machine&)>;

// A headless run from command-line arguments, with a look at every retrace.
class LookingRun : public host::ShowRun {
 public:
  LookingRun(host::SessionOptions options, Look look, Seen& seen)
      : ShowRun(std::move(options)), look_(std::move(look)), seen_(seen) {}
  void OnStage(pc::Machine& m, std::string_view name, bool begun) override {
    seen_.stages.push_back({std::string(name), begun, m.Now()});
  }

 protected:
  void OnRetrace(pc::Machine& m) override {
    if (look_ && look_(m)) throw Stop{0, "seen enough"};
  }

 private:
  Look look_;
  Seen& seen_;
};

Seen RunShow(std::vector<const char*> args, Look look = {}) {
  args.insert(args.begin(), {"velmora", "--headless"});
  host::SessionOptions options;
  const host::CommandLine cl =
      host::ParseCommandLine(static_cast<int>(args.size()), args.data(), options);
  Seen seen;
  if (!cl.run) {
    ADD_FAILURE() << cl.err;
    return seen;
  }
  options.printLastScreen = false;
  LookingRun run(options, std::move(look), seen);
  std::string error;
  if (run.Open(&error)) seen.status = run.Run(&error);
  return seen;
}

const Seen& Plain() {
  static const Seen seen = RunShow({"--press", "y@0"});
  return seen;
}

// The picture handed over at the retrace that starts frame `frame`.
Look TakeFrame(std::int64_t frame, pc::Picture& out) {
  return [frame, &out](pc::Machine& m) {
    // Only the frames before the one wanted need composing.
    m.vga().ComposeFrames(m.Frame() >= frame - 2 && m.Frame() < frame);
    if (m.Frame() == frame) out = m.vga().CompletePicture();
    return m.Frame() >= frame;
  };
}

std::int64_t FrameAt(double seconds) {
  return static_cast<std::int64_t>(seconds * kSecond / kFrameNs);
}

std::uint32_t Component6(std::uint32_t rgb, int shift) {
  return ((rgb >> shift) & 0xFF) >> 2;
}

std::uint32_t Grey8(std::uint32_t level6) {
  return ((level6 << 2) | (level6 >> 4)) * 0x010101u;
}

}  // namespace

// Every stage that begins or ends after `from` moves by `shift` (to within the frame the show
// waits for), every one before it stays where it was.
TEST(ShowFromTheCommandLine, KeysHeldBackAndPauseHolds) {
  struct Case {
    const char* what;
    const char* press;      // after the answer Y at 0 s
    const char* thenPress;  // or null
    int status;
    double from, shift;  // seconds
  };
  const Case cases[] = {
      {"Ctrl+Break while the timer calibration masks the keyboard still breaks",
       "ctrl+break@1.2535", nullptr, 255, 0, 0},
      {"Pause in the Guru box holds the show until the x, which reaches no one", "pause@10", "x@15",
       0, 10, 5},
      {"a Space that ends the hold does not end the Guru box", "pause@10", "space@15", 0, 10, 5},
      {"in the main part Pause goes to the show's own handler, which holds nothing", "pause@40",
       "x@45", 0, 40, 0},
      {"a hold during the colour flash: the flash runs out by its timer ticks meanwhile", "pause@5",
       "space@6", 0, 5, 0},
  };
  const Seen& plain = Plain();
  ASSERT_EQ(plain.status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<const char*> args{"--press", "y@0", "--press", c.press};
    if (c.thenPress) args.insert(args.end(), {"--press", c.thenPress});
    const Seen seen = RunShow(args);
    EXPECT_EQ(seen.status, c.status);
    if (c.status != 0) {
      // Ended at the next console operation of the boot screen.
      ASSERT_FALSE(seen.stages.empty());
      EXPECT_EQ(seen.stages.back().name, "boot");
      continue;
    }
    ASSERT_EQ(seen.stages.size(), plain.stages.size());
    for (std::size_t i = 0; i < plain.stages.size(); ++i) {
      const Stage& was = plain.stages[i];
      const Stage& now = seen.stages[i];
      EXPECT_EQ(now.name, was.name);
      EXPECT_EQ(now.begun, was.begun);
      if (was.at < static_cast<pc::Ns>(c.from * kSecond)) {
        EXPECT_EQ(now.at, was.at) << was.name;
      } else {
        EXPECT_NEAR(static_cast<double>(now.at - was.at) / kSecond, c.shift,
                    2.0 * kFrameNs / kSecond)
            << was.name << (was.begun ? " begins" : " ends");
      }
    }
  }
}

// The flash's colours come from the show's loop and its timer handler writes them: during a hold
// the handler goes on at every tick, counting the flash down, with the last colour the loop chose.
TEST(ShowFromTheCommandLine, DuringAHoldTheFlashTimerGoesOnWithTheLastColour) {
  std::vector<std::int32_t> ticksLeft;
  std::set<std::uint8_t> values;
  RunShow({"--press", "y@0", "--press", "pause@5", "--press", "space@6"}, [&](pc::Machine& m) {
    if (m.Now() < 5100 * pc::kNsPerMs) return false;
    if (m.Now() > 5900 * pc::kNsPerMs) return true;
    EXPECT_EQ(m.ReadVector(8), &FlashTimerHandler);
    ticksLeft.push_back(FlashTicks);
    values.insert(m.vga().AttributeRegister(9));
    return false;
  });
  ASSERT_GT(ticksLeft.size(), 50u);
  for (std::size_t i = 1; i < ticksLeft.size(); ++i) {
    // About 4661 ticks a second: 66 or 67 a frame.
    EXPECT_GE(ticksLeft[i - 1] - ticksLeft[i], 66) << i;
    EXPECT_LE(ticksLeft[i - 1] - ticksLeft[i], 67) << i;
  }
  EXPECT_EQ(values.size(), 1u);
}

// Picture A, in mode 0Dh with the palette of the mode set: the monochrome VGA's BIOS loaded that
// palette as grey sums, 30 % red, 59 % green and 11 % blue, rounded.
TEST(ShowFromTheCommandLine, OnAMonochromeVgaPictureAShowsTheGreySumsOfItsColours) {
  const std::int64_t frame = FrameAt(4.0);
  pc::Picture colour, mono;
  RunShow({"--press", "y@0"}, TakeFrame(frame, colour));
  RunShow({"--press", "y@0", "--display", "vga-mono"}, TakeFrame(frame, mono));
  ASSERT_EQ(colour.width, 320);
  ASSERT_EQ(mono.rgb.size(), colour.rgb.size());
  std::set<std::uint32_t> colours;
  for (std::size_t i = 0; i < colour.rgb.size(); ++i) {
    const std::uint32_t c = colour.rgb[i];
    colours.insert(c);
    const std::uint32_t r = Component6(c, 16), g = Component6(c, 8), b = Component6(c, 0);
    ASSERT_EQ(mono.rgb[i], Grey8((30 * r + 59 * g + 11 * b + 50) / 100))
        << "pixel " << i % 320 << "," << i / 320 << " colour " << std::hex << c;
  }
  EXPECT_GE(colours.size(), 4u);
}

// In the warp part the show writes the DAC itself: a mono monitor shows the green signal of the
// red tint (F1), which is none.
TEST(ShowFromTheCommandLine, OnAMonochromeVgaTheShowsOwnTintsShowTheirGreenOnly) {
  const std::int64_t frame = FrameAt(85.0);
  pc::Picture colour, mono;
  RunShow({"--press", "y@0", "--press", "f1@80"}, TakeFrame(frame, colour));
  RunShow({"--press", "y@0", "--press", "f1@80", "--display", "vga-mono"}, TakeFrame(frame, mono));
  ASSERT_EQ(colour.width, 320);
  ASSERT_EQ(mono.rgb.size(), colour.rgb.size());
  int red = 0;
  for (std::size_t i = 0; i < colour.rgb.size(); ++i) {
    const std::uint32_t c = colour.rgb[i];
    if ((c & 0xFF0000) && !(c & 0x00FFFF)) ++red;
    ASSERT_EQ(mono.rgb[i], ((c >> 8) & 0xFF) * 0x010101u) << "pixel " << i;
  }
  EXPECT_GT(red, 1000);  // the logo is tinted red
}
