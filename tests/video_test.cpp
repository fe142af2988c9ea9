// Video capture through whole runs of small programs: decoded back with the FFmpeg libraries, the
// lossless file holds every frame exactly as the scaled screenshot at the same time shows it, the
// sound is the card's levels sampled at 48000 Hz from the first frame on, a stop leaves a playable
// file, a file that cannot be written leaves nothing; and the window's recorder.
#include <gtest/gtest.h>
#include <png.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/outputs/level_sampler.h"
#include "host/outputs/live_recorder.h"
#include "host/outputs/video_file.h"
#include "host/run/command_line.h"
#include "host/run/session.h"
#include "pc/pc.h"
#include "tests/test_system.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace fs = std::filesystem;

namespace {

constexpr pc::Ns kS = pc::kNsPerSecond, kMs = pc::kNsPerMs;

class Video : public testsys::DirTest {
 protected:
  Video() : DirTest("velmora_video_") {}
  // Names in the directory, to see that nothing was left behind.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      names.push_back(e.path().filename().string());
    return names;
  }
};

// --- Programs ----------------------------------------------------------------------------------

void SetDac(int entry, int r, int g, int b) {
  pc::Outp(0x3C8, static_cast<std::uint8_t>(entry));
  for (int c : {r, g, b}) pc::Outp(0x3C9, static_cast<std::uint8_t>(c));
}

// Mode 13h stripes of 16 colours whose palette changes every 50 ms (so that some frames repeat
// the one before), then text mode at 1 s; levels at known times, the last after the part some
// tests capture; the end at 1.5 s.
void StripesThenText() {
  pc::Machine& m = pc::M();
  pc::Registers r;
  r.ax = 0x0013;
  pc::Intr(0x10, r);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; x += 20)
      pc::FillA000(static_cast<std::uint16_t>(y * 320 + x),
                   static_cast<std::uint8_t>(x / 20 + y % 3), 20);
  const pc::Ns levels[][2] = {
      {200 * kMs, 200}, {700 * kMs, 0}, {1200 * kMs, 255}, {1300 * kMs, 100}};
  std::size_t nextLevel = 0;
  for (int step = 0; step < 30; ++step) {
    pc::Ns at = step * 50 * kMs;
    while (nextLevel < 4 && levels[nextLevel][0] <= at) {
      m.AdvanceTo(levels[nextLevel][0]);
      m.audioSink()->OnLevel(m.Now(), static_cast<std::uint8_t>(levels[nextLevel][1]));
      ++nextLevel;
    }
    m.AdvanceTo(at);
    if (step == 20) {
      r.ax = 0x0003;
      pc::Intr(0x10, r);
      pc::Write("Velmora capture test");
    } else if (step < 20) {
      SetDac(step % 16, (step * 7) % 64, (step * 13) % 64, (step * 29) % 64);
    }
  }
  m.AdvanceTo(1500 * kMs);
  pc::Halt(0);
}

// Asks for a stop at 0.3 s, as SIGINT does.
void StoppedAtAThird() {
  pc::Registers r;
  r.ax = 0x0013;
  pc::Intr(0x10, r);
  pc::M().AdvanceTo(300 * kMs);
  host::RequestStop(host::kStatusInterrupted);
  pc::M().AdvanceTo(2 * kS);
  pc::Halt(0);
}

pc::Ns gEndedAt = 0;  // where EndsWithinAFrame ended

// Stripes in mode 13h with a level on, then, 5 ms after a retrace, text mode, a line of text and
// the end: as the show's farewell, within one frame, so that no retrace hands the text over.
void EndsWithinAFrame() {
  pc::Registers r;
  r.ax = 0x0013;
  pc::Intr(0x10, r);
  for (int y = 0; y < 200; ++y) pc::FillA000(static_cast<std::uint16_t>(y * 320), 40, 320);
  pc::M().AdvanceTo(100 * kMs);
  pc::M().audioSink()->OnLevel(pc::M().Now(), 200);
  pc::M().AdvanceTo(pc::FrameStart(pc::FramesAt(kS)) + 5 * kMs);
  r.ax = 0x0003;
  pc::Intr(0x10, r);
  pc::Write("Goodbye");
  gEndedAt = pc::M().Now();
  pc::Halt(0);
}

// The expected level of StripesThenText at show time t, as a 16-bit sample.
std::int16_t StripesLevelAt(pc::Ns t) {
  std::uint8_t level = 128;
  if (t >= 200 * kMs) level = 200;
  if (t >= 700 * kMs) level = 0;
  if (t >= 1200 * kMs) level = 255;
  if (t >= 1300 * kMs) level = 100;
  return host::LevelSampler::SampleOf(level);
}

// --- Reading files back ------------------------------------------------------------------------

struct Decoded {
  std::string videoCodec, audioCodec;
  int width = 0, height = 0;
  std::vector<double> frameTimes;                 // seconds
  std::vector<std::vector<std::uint8_t>> frames;  // RGB bytes, lossless files only
  std::vector<float> audio;                       // -1 to 1
  int audioRate = 0;
  double audioStart = 0;
};

bool Decode(const std::string& path, Decoded& d, bool keepPixels) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return false;
  bool ok = avformat_find_stream_info(fmt, nullptr) >= 0;
  std::vector<AVCodecContext*> codecs(fmt->nb_streams, nullptr);
  for (unsigned i = 0; ok && i < fmt->nb_streams; ++i) {
    const AVCodec* codec = avcodec_find_decoder(fmt->streams[i]->codecpar->codec_id);
    codecs[i] = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(codecs[i], fmt->streams[i]->codecpar);
    ok = avcodec_open2(codecs[i], codec, nullptr) >= 0;
    bool video = fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
    (video ? d.videoCodec : d.audioCodec) = codec->name;
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto Take = [&](unsigned s) {
    AVStream* st = fmt->streams[s];
    while (avcodec_receive_frame(codecs[s], frame) >= 0) {
      double t = static_cast<double>(frame->best_effort_timestamp) * av_q2d(st->time_base);
      if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        d.width = frame->width, d.height = frame->height;
        d.frameTimes.push_back(t);
        if (keepPixels) {
          std::vector<std::uint8_t> rgb;
          for (int y = 0; y < frame->height; ++y)
            for (int x = 0; x < frame->width; ++x) {
              const std::uint8_t* p = frame->data[0] + y * frame->linesize[0] + 4 * x;  // B G R 0
              rgb.insert(rgb.end(), {p[2], p[1], p[0]});
            }
          d.frames.push_back(std::move(rgb));
        }
      } else {
        if (d.audio.empty()) d.audioStart = t;
        d.audioRate = frame->sample_rate;
        for (int i = 0; i < frame->nb_samples; ++i)
          d.audio.push_back(frame->format == AV_SAMPLE_FMT_S16
                                ? reinterpret_cast<const std::int16_t*>(frame->data[0])[i] /
                                      32768.0f
                                : reinterpret_cast<const float*>(frame->data[0])[i]);
      }
    }
  };
  while (ok && av_read_frame(fmt, packet) >= 0) {
    unsigned s = static_cast<unsigned>(packet->stream_index);
    if (avcodec_send_packet(codecs[s], packet) >= 0) Take(s);
    av_packet_unref(packet);
  }
  for (unsigned s = 0; ok && s < fmt->nb_streams; ++s) {
    avcodec_send_packet(codecs[s], nullptr);
    Take(s);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  for (auto* c : codecs) avcodec_free_context(&c);
  avformat_close_input(&fmt);
  return ok;
}

bool ReadPng(const std::string& path, std::vector<std::uint8_t>& rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) != 0;
}

// The retraces of a run that ends at end: 1 to FramesAt(end).
std::int64_t RetracesUpTo(pc::Ns end) {
  return pc::FramesAt(end);
}

// --- Tests ---------------------------------------------------------------------------------------

// Each frame of the lossless file is the picture handed over at its retrace, scaled as the
// screenshot at that time is: byte for byte, through a mode change and repeated pictures.
TEST_F(Video, LosslessFramesAreTheScaledScreenshotsOfTheirRetraces) {
  struct Case {
    int fps;
    const char* name;
    pc::Ns from, to;  // the part of the run captured (to 0: the end)
  } cases[] = {{0, "native.mkv", 0, 0},
               {30, "thirty.mkv", 0, 0},
               {0, "part.mkv", 500 * kMs, 1200 * kMs},
               {50, "fifty-part.mkv", 500 * kMs, 1200 * kMs}};
  for (const auto& c : cases) {
    host::SessionOptions o;
    o.program = &StripesThenText;
    o.printLastScreen = false;
    o.video.path = Path(c.name);
    o.video.width = 320, o.video.height = 240;
    o.video.fps = c.fps;
    o.videoFrom = c.from, o.videoTo = c.to;
    o.videoTail = 0;  // the frames up to the end only (the tail has its own test)
    o.screenshotWidth = 320, o.screenshotHeight = 240;
    const pc::Ns first = pc::FrameStart(std::max<std::int64_t>(1, pc::FramesAt(c.from - 1) + 1));
    const pc::Ns end = c.to ? c.to : 1500 * kMs;
    // The show time of every output frame: each retrace, or every 1/30 s from the first.
    std::vector<pc::Ns> times;
    if (c.fps == 0)
      for (pc::Ns t = first; t < end || (!c.to && t == end);
           t = pc::FrameStart(pc::FramesAt(t) + 1))
        times.push_back(t);
    else
      for (std::int64_t k = 0; first + k * kS / c.fps < end; ++k)
        times.push_back(first + k * kS / c.fps);
    for (std::size_t i = 0; i < times.size(); ++i)
      o.screenshots.push_back({times[i], Path(std::to_string(i) + ".png")});
    std::string error;
    ASSERT_EQ(host::RunHeadless(o, &error), 0) << error;

    Decoded d;
    ASSERT_TRUE(Decode(Path(c.name), d, true)) << c.name;
    EXPECT_EQ(d.videoCodec, "ffv1");
    EXPECT_EQ(d.audioCodec, "flac");
    ASSERT_EQ(d.frames.size(), times.size()) << c.name;
    int wrong = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
      std::vector<std::uint8_t> shot;
      ASSERT_TRUE(ReadPng(Path(std::to_string(i) + ".png"), shot));
      wrong += shot != d.frames[i];
      // Stamped with its show time from the first frame (Matroska keeps milliseconds).
      EXPECT_NEAR(d.frameTimes[i], static_cast<double>(times[i] - first) / kS, 0.0006)
          << c.name << " frame " << i;
    }
    EXPECT_EQ(wrong, 0) << c.name << ": frames unlike their screenshot";

    // The sound: 48000 Hz samples on the grid from power-on, from the first at or after the
    // first frame to the end, each the level in effect at its time.
    const std::int64_t from = host::LevelSampler::SampleAt(first, 48000);
    const std::int64_t to = host::LevelSampler::SampleAt(end, 48000);
    ASSERT_EQ(d.audioRate, 48000);
    EXPECT_EQ(static_cast<std::int64_t>(d.audio.size()), to - from) << c.name;
    int off = 0;
    for (std::int64_t j = from; j < to; ++j) {
      pc::Ns t = j * kS / 48000 + (j * kS % 48000 != 0);
      off += d.audio[static_cast<std::size_t>(j - from)] != StripesLevelAt(t) / 32768.0f;
    }
    EXPECT_EQ(off, 0) << c.name << ": samples unlike the levels";
    // Aligned to the first frame within one sample.
    EXPECT_LT(std::abs(static_cast<double>(from) / 48000 - static_cast<double>(first) / kS),
              1.0 / 48000);
  }
}

// At the program's end the last screen stays in the video, silent, for the tail: the text printed
// within the last frame is the last frame, held at every retrace to the end of the tail. A run
// stopped before its end has no tail.
TEST_F(Video, TheLastScreenStaysForTheTail) {
  struct Case {
    const char* name;
    void (*program)();
    pc::Ns tail;
    bool held;  // the program ends by itself: the last screen added at the end
  } cases[] = {
      {"default.mkv", &EndsWithinAFrame, 5 * kS, true},
      {"half.mkv", &EndsWithinAFrame, 500 * kMs, true},
      {"none.mkv", &EndsWithinAFrame, 0, false},
      {"stopped.mkv", &StoppedAtAThird, 5 * kS, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::SessionOptions o;
    o.program = c.program;
    o.printLastScreen = false;
    o.video.path = Path(c.name);
    o.video.width = 320, o.video.height = 240;
    o.videoTail = c.tail;
    o.screenshotWidth = 320, o.screenshotHeight = 240;
    o.screenshots.push_back({100 * kMs, Path("stripes.png")});
    o.screenshots.push_back({3600 * kS, Path("last.png")});  // after the end: the last screen
    std::string error;
    gEndedAt = 0;
    host::RunHeadless(o, &error);
    host::RequestStop(0);
    Decoded d;
    ASSERT_TRUE(Decode(Path(c.name), d, true));
    if (c.program == &StoppedAtAThird) {
      // Ended by the stop where the capture was: no tail.
      EXPECT_EQ(static_cast<std::int64_t>(d.frames.size()), pc::FramesAt(300 * kMs));
      EXPECT_LT(static_cast<double>(d.audio.size()) / 48000, 0.3);
      continue;
    }
    const pc::Ns end = gEndedAt, fileEnd = end + (c.held ? c.tail : 0);
    const pc::Ns first = pc::FrameStart(1);
    // One frame at each retrace to the end; then the last screen at the end and at each retrace
    // of the tail.
    const std::int64_t frames =
        pc::FramesAt(end) + (c.held ? 1 + pc::FramesAt(fileEnd - 1) - pc::FramesAt(end) : 0);
    ASSERT_EQ(static_cast<std::int64_t>(d.frames.size()), frames);
    std::vector<std::uint8_t> stripes, last;
    ASSERT_TRUE(ReadPng(Path("stripes.png"), stripes));
    ASSERT_TRUE(ReadPng(Path("last.png"), last));
    ASSERT_NE(last, stripes);
    EXPECT_EQ(d.frames[static_cast<std::size_t>(pc::FramesAt(end)) - 1], stripes)
        << "the last retrace before the end showed the stripes";
    if (c.held) {
      EXPECT_EQ(d.frames.back(), last) << "the last frame is the last screen";
      EXPECT_NEAR(d.frameTimes[static_cast<std::size_t>(pc::FramesAt(end))],
                  static_cast<double>(end - first) / kS, 0.0006);
    }
    // The sound lasts to the file's end; in the tail it holds the last level: silent.
    const std::int64_t from = host::LevelSampler::SampleAt(first, 48000);
    const auto atEnd = static_cast<std::size_t>(host::LevelSampler::SampleAt(end, 48000) - from);
    ASSERT_EQ(static_cast<std::int64_t>(d.audio.size()),
              host::LevelSampler::SampleAt(fileEnd, 48000) - from);
    EXPECT_NE(d.audio[atEnd - 1], 0.0f);
    for (std::size_t j = atEnd; j < d.audio.size(); ++j)
      ASSERT_EQ(d.audio[j], d.audio[atEnd - 1]) << j;
  }
}

TEST_F(Video, Mp4IsH264AndAacAtTheVgaRate) {
  host::SessionOptions o;
  o.program = &StripesThenText;
  o.printLastScreen = false;
  o.video.path = Path("show.mp4");
  o.video.width = 160, o.video.height = 120;
  o.video.speed = host::VideoSpeed::kFast;
  o.videoTail = 0;
  std::string error;
  ASSERT_EQ(host::RunHeadless(o, &error), 0) << error;
  Decoded d;
  ASSERT_TRUE(Decode(Path("show.mp4"), d, false));
  EXPECT_EQ(d.videoCodec, "h264");
  EXPECT_EQ(d.audioCodec, "aac");
  EXPECT_EQ(d.width, 160);
  EXPECT_EQ(d.height, 120);
  ASSERT_EQ(static_cast<std::int64_t>(d.frameTimes.size()), RetracesUpTo(1500 * kMs));
  // Frame n at (n - 1) x 359200 / 25175000 s: no rounding that adds up.
  const std::size_t last = d.frameTimes.size() - 1;
  EXPECT_NEAR(d.frameTimes[last], static_cast<double>(last) * 359200 / 25175000, 1e-6);
  // AAC decodes to about the levels: silence first, then 200 (0.56 of full scale) at 0.2 s.
  ASSERT_GT(d.audio.size(), 48000u);
  EXPECT_NEAR(d.audio[4800], 0.0f, 0.02f);
  EXPECT_NEAR(d.audio[static_cast<std::size_t>(0.4 * 48000)], 72 * 256 / 32768.0f, 0.05f);
  EXPECT_FALSE(fs::exists(Path("show.mp4.tmp")));
  EXPECT_EQ(Files().size(), 1u);
}

TEST_F(Video, StopLeavesAPlayableFileOfWhatWasCaptured) {
  host::SessionOptions o;
  o.program = &StoppedAtAThird;
  o.video.path = Path("stopped.mkv");
  o.video.width = 64, o.video.height = 48;
  std::string error;
  EXPECT_EQ(host::RunHeadless(o, &error), host::kStatusInterrupted);
  host::RequestStop(0);
  Decoded d;
  ASSERT_TRUE(Decode(Path("stopped.mkv"), d, false));
  // Every frame before the stop was asked for; the run ends at the retrace after it.
  EXPECT_EQ(static_cast<std::int64_t>(d.frameTimes.size()), pc::FramesAt(300 * kMs));
  EXPECT_EQ(Files().size(), 1u);
}

#ifdef VELMORA_EXE
// The program itself, stopped by a signal in the middle of a capture of the show: it ends with
// 128 + the signal, and what is left under the name is a file whose every frame decodes, its
// sound as long as its pictures; nothing else (no temporary) stays.
TEST_F(Video, SignalInTheMiddleOfACaptureLeavesAPlayableFile) {
  struct Case {
    int signal;
    const char* name;
  } cases[] = {{SIGINT, "int.mp4"}, {SIGTERM, "term.mkv"}, {SIGHUP, "hup.mp4"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const std::string path = Path(c.name);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::freopen("/dev/null", "w", stdout);
      execl(VELMORA_EXE, VELMORA_EXE, "--headless", "--press", "y@0", "--video", path.c_str(),
            "--video-size", "160x120", "--video-speed", "fast", static_cast<char*>(nullptr));
      _exit(127);
    }
    // Signalled once the temporary holds a good part of a second of show, well before the end.
    bool capturing = false;
    for (int i = 0; i < 6000 && !capturing; ++i) {
      for (const auto& e : fs::directory_iterator(dir_))
        capturing = capturing || (e.path().extension() == ".tmp" && e.file_size() > 100000);
      if (!capturing) usleep(10000);
    }
    EXPECT_TRUE(capturing);
    kill(pid, c.signal);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
    EXPECT_EQ(Files(), std::vector<std::string>{c.name});
    Decoded d;
    ASSERT_TRUE(Decode(path, d, false));
    ASSERT_GT(d.frameTimes.size(), 10u);
    const double pictures = static_cast<double>(d.frameTimes.size()) * 359200 / 25175000;
    EXPECT_NEAR(static_cast<double>(d.audio.size()) / 48000, pictures, 0.05);
  }
}
#endif

// (A file size limit to stand for a full disk is POSIX's.)
#ifndef _WIN32
// Runs a capture under a file size limit, which stands in for a full disk: writes fail part-way
// through the run. Ends the process with the run's status.
[[noreturn]] void CaptureWithLittleRoom(const std::string& path) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  limit.rlim_cur = limit.rlim_max = 200000;
  setrlimit(RLIMIT_FSIZE, &limit);
  host::SessionOptions o;
  o.program = &StripesThenText;
  o.printLastScreen = false;
  o.video.path = path;
  o.video.width = 640;
  o.video.height = 480;
  std::string error;
  int status = host::RunHeadless(o, &error);
  std::fprintf(stderr, "%s\n", error.c_str());
  std::exit(status);
}

TEST_F(Video, FileThatCannotBeWrittenLeavesNothing) {
  EXPECT_EXIT(CaptureWithLittleRoom(Path("full.mkv")),
              ::testing::ExitedWithCode(host::kStatusUsage), "cannot write .*full.mkv");
  EXPECT_TRUE(Files().empty());
}
#endif

TEST_F(Video, CommandLineRefusesWhatItCannotWrite) {
  struct Case {
    std::vector<const char*> args;
    const char* says;
  } cases[] = {
      {{"--video", "show.avi"}, "must end in .mp4"},
      {{"--video", "show"}, "must end in .mp4"},
      {{"--video", "show.mp4", "--video-size", "1441x1080"}, "even"},
      {{"--video", "show.mp4", "--video-size", "big"}, "WIDTHxHEIGHT"},
      {{"--video", "show.mp4", "--video-fps", "70"}, "not one of 60, 50, 30"},
      {{"--video", "show.mp4", "--video-speed", "slow"}, "not one of fast, balanced, small"},
      {{"--screenshot-size", "10x10"}, "from 16 to 8192"},
      {{"--video", "show.mp4", "--video-tail", "-1"}, "bad time in seconds"},
      {{"--video", "show.mp4", "--video-tail", "5s"}, "bad time in seconds"},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv = {"velmora", "--headless"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    host::SessionOptions o;
    host::CommandLine cl = host::ParseCommandLine(static_cast<int>(argv.size()), argv.data(), o);
    EXPECT_FALSE(cl.run) << c.args.back();
    EXPECT_EQ(cl.status, host::kStatusUsage) << c.args.back();
    EXPECT_NE(cl.err.find(c.says), std::string::npos) << c.args.back() << ": " << cl.err;
  }
  // Accepted, in any case of the extension.
  const char* good[] = {"velmora",   "--video",           "Show.MKV", "--video-size",
                        "1920x1440", "--video-fps",       "60",       "--video-speed",
                        "small",     "--screenshot-size", "shown",    "--video-tail",
                        "0"};
  host::SessionOptions o;
  EXPECT_EQ(o.videoTail, 5 * kS);
  host::CommandLine cl = host::ParseCommandLine(13, good, o);
  ASSERT_TRUE(cl.run) << cl.err;
  EXPECT_EQ(o.video.width, 1920);
  EXPECT_EQ(o.video.fps, 60);
  EXPECT_EQ(o.video.speed, host::VideoSpeed::kSmall);
  EXPECT_TRUE(o.screenshotShown);
  EXPECT_EQ(o.videoTail, 0);
}

// The colour conversion against the BT.709 studio-range formulas in floating point.
TEST(VideoColour, Yuv420FollowsBt709StudioRange) {
  struct Case {
    std::uint32_t rgb;
    const char* name;
  } cases[] = {{0x000000, "black"}, {0xFFFFFF, "white"},     {0x808080, "grey"},
               {0xFF0000, "red"},   {0x00FF00, "green"},     {0x0000FF, "blue"},
               {0xAA5500, "brown"}, {0x55FFFF, "light cyan"}};
  for (const auto& c : cases) {
    // A 2x2 block of one colour.
    std::vector<std::uint32_t> block(4, c.rgb);
    std::uint8_t y[4], u = 0, v = 0;
    host::RgbToYuv420(block.data(), 2, 2, y, 2, &u, &v, 1);
    double r = (c.rgb >> 16) & 0xFF, g = (c.rgb >> 8) & 0xFF, b = c.rgb & 0xFF;
    double wantY = 16 + (0.2126 * r + 0.7152 * g + 0.0722 * b) * 219 / 255;
    double wantU = 128 + (-0.1146 * r - 0.3854 * g + 0.5 * b) * 224 / 255;
    double wantV = 128 + (0.5 * r - 0.4542 * g - 0.0458 * b) * 224 / 255;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(y[i], wantY, 1.0) << c.name;
    EXPECT_NEAR(u, wantU, 1.0) << c.name;
    EXPECT_NEAR(v, wantV, 1.0) << c.name;
    if (r == g && g == b) {
      EXPECT_TRUE(u == 128 && v == 128) << c.name << ": greys keep no tint";
    }
  }
}

// The window's recorder making 160x120 videos in a folder, and a grey picture of mode 13h's
// size to feed it.
struct SmallRecorder {
  explicit SmallRecorder(const fs::path& dir) : rec(dir.string()) {
    host::VideoSettings settings;
    settings.width = 160, settings.height = 120;
    rec.SetVideoSettings(settings);
    grey.width = 320, grey.height = 200, grey.pixelAspect = 1 / 1.2;
    grey.rgb.assign(320 * 200, 0x808080u);
  }
  // The next `count` retraces from frame n on, each with the grey picture and a level changed
  // just before it, as the show thread feeds them.
  void Frames(int count) {
    for (int i = 0; i < count; ++i, ++n) {
      rec.Audio().OnLevel(pc::FrameStart(n) - 1000, n % 2 ? 255 : 0);
      rec.OnFrame(pc::FrameStart(n), grey);
    }
  }
  host::LiveRecorder rec;
  pc::Picture grey;
  std::int64_t n = 1;  // the next frame
};

// The window's recorder, fed as the show thread feeds it.
TEST_F(Video, RecorderNumbersItsFilesAndRecordsFromItsStart) {
  SmallRecorder small(dir_);
  host::LiveRecorder& rec = small.rec;
  auto Frames = [&](int count) { small.Frames(count); };
  std::string message;
  EXPECT_FALSE(rec.SaveScreenshot(0, 0, &message));  // nothing on screen yet

  // A file of the recorder's kind already there is never overwritten.
  {
    std::FILE* f = std::fopen(Path("velmora-001.png").c_str(), "w");
    std::fclose(f);
  }
  const std::int64_t& n = small.n;
  Frames(10);
  EXPECT_TRUE(rec.SaveScreenshot(400, 300, &message)) << message;
  EXPECT_EQ(message, "saved " + Path("velmora-002.png"));
  EXPECT_TRUE(rec.ToggleWav(&message)) << message;
  EXPECT_EQ(message, "recording " + Path("velmora-003.wav"));
  const pc::Ns wavFrom = pc::FrameStart(n - 1);
  Frames(20);
  EXPECT_TRUE(rec.ToggleVideo(&message)) << message;
  EXPECT_EQ(message, "recording " + Path("velmora-004.mp4"));
  EXPECT_TRUE(rec.Recording());
  Frames(35);
  const pc::Ns wavTo = pc::FrameStart(n - 1);
  EXPECT_TRUE(rec.ToggleWav(&message)) << message;
  EXPECT_EQ(message, "saved " + Path("velmora-003.wav"));
  EXPECT_TRUE(rec.RecordingVideo());
  EXPECT_FALSE(rec.RecordingWav());
  Frames(5);
  EXPECT_TRUE(rec.ToggleVideo(&message)) << message;
  EXPECT_EQ(message, "saved " + Path("velmora-004.mp4"));
  EXPECT_FALSE(rec.Recording());

  std::vector<std::uint8_t> png;
  EXPECT_TRUE(ReadPng(Path("velmora-002.png"), png));
  EXPECT_EQ(png.size(), 400u * 300 * 3);
  // The sound file runs from the frame it started at to the one it stopped at.
  auto wavBytes = fs::file_size(Path("velmora-003.wav"));
  std::int64_t samples =
      host::LevelSampler::SampleAt(wavTo) - host::LevelSampler::SampleAt(wavFrom);
  EXPECT_EQ(static_cast<std::int64_t>(wavBytes), 44 + 2 * samples);
  // The video: the picture on screen at the start, then every frame after it.
  Decoded d;
  ASSERT_TRUE(Decode(Path("velmora-004.mp4"), d, false));
  EXPECT_EQ(d.frameTimes.size(), 1u + 35 + 5);
  EXPECT_EQ(d.width, 160);
}

// A recording started and stopped at once holds the one picture on screen, with its sound track
// as every video has, however short.
TEST_F(Video, RecordingOfOneFrameKeepsItsSoundTrack) {
  SmallRecorder small(dir_);
  host::LiveRecorder& rec = small.rec;
  small.Frames(5);
  std::string message;
  ASSERT_TRUE(rec.ToggleVideo(&message)) << message;
  ASSERT_TRUE(rec.ToggleVideo(&message)) << message;
  Decoded d;
  ASSERT_TRUE(Decode(Path("velmora-001.mp4"), d, false));
  EXPECT_EQ(d.frameTimes.size(), 1u);
  EXPECT_EQ(d.audioCodec, "aac");
  EXPECT_GT(d.audio.size(), 0u);
}

// In the window too, a recording running at the program's end holds the last screen for the
// tail, and ends there however much later the viewer stops it; one started after the end holds
// it for the rest of the tail.
TEST_F(Video, RecordingInTheWindowGoesOnAfterTheEnd) {
  SmallRecorder small(dir_);
  host::LiveRecorder& rec = small.rec;
  const pc::Picture& grey = small.grey;
  pc::Picture text = grey;
  text.rgb.assign(320 * 200, 0x000000u);
  std::string message;
  rec.OnFrame(pc::FrameStart(1), grey);
  ASSERT_TRUE(rec.ToggleVideo(&message)) << message;
  for (std::int64_t n = 2; n <= 10; ++n) rec.OnFrame(pc::FrameStart(n), grey);
  const pc::Ns end = pc::FrameStart(10) + 3 * kMs;
  rec.OnShowEnd(end, text, 1 * kS);
  ASSERT_TRUE(rec.ToggleVideo(&message)) << message;  // stopped long after: ends with the tail
  ASSERT_TRUE(rec.ToggleVideo(&message)) << message;  // started after the end
  ASSERT_TRUE(rec.ToggleVideo(&message)) << message;
  Decoded during, after;
  ASSERT_TRUE(Decode(Path("velmora-001.mp4"), during, false));
  ASSERT_TRUE(Decode(Path("velmora-002.mp4"), after, false));
  // Ten retraces, the last screen at the end and at each retrace of the second after it.
  EXPECT_EQ(static_cast<std::int64_t>(during.frameTimes.size()),
            10 + 1 + pc::FramesAt(end + kS - 1) - pc::FramesAt(end));
  EXPECT_NEAR(during.frameTimes.back(), static_cast<double>(end + kS - pc::FrameStart(1)) / kS,
              0.015);
  EXPECT_NEAR(static_cast<double>(during.audio.size()) / 48000,
              static_cast<double>(end + kS - pc::FrameStart(1)) / kS, 0.03);
  EXPECT_EQ(after.frameTimes.size(), during.frameTimes.size() - 10);
}

}  // namespace
