// A video file of the show being written: pictures and sound, encoded with the FFmpeg libraries.
//
//   .mp4  H.264 (yuv420p, CRF 18, the preset from the speed) with AAC sound, for players and sites
//   .mkv  lossless: FFV1 in BGR0 (the exact pixels back when decoded) with FLAC sound, to archive
//
// Frames: by default every picture the VGA hands over becomes one frame, stamped with the time of
// its retrace in ticks of the 25.175 MHz dot clock (every refresh of that clock is exact); with a
// fixed rate, frame k is the picture on screen at the first frame's time plus k / rate. The file's
// time zero is the first frame; its sound is the card's levels sampled at 48000 Hz on the grid from
// power-on (as the sound file's samples), from the first sample at or after that frame on.
// (Matroska holds times in milliseconds: its muxer rounds each frame's time, without drift.)
//
// The show thread only copies pictures into a small ring; scaling and colour conversion run on a
// few worker threads and the encoders on one more, so the show, the scaling and the encoder work
// side by side. The ring never grows: the show waits when the encoder falls behind.
//
// The FFmpeg libraries are in a module of their own (velmora-video.so, beside the program in a
// build tree, in the library directory when installed), loaded by the first Open: a run that
// writes no video never loads them.
//
// The file is written through OutputFile, under a temporary name, and put in place by Finish: a
// run that stops early and finishes leaves a playable file of what was captured; an abandoned one
// leaves nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "pc/audio.h"
#include "pc/clock.h"
#include "pc/vga.h"

namespace host {

class VideoEncoder;

enum class VideoSpeed { kFast, kBalanced, kSmall };  // libx264 ultrafast, superfast, veryfast

struct VideoSettings {
  std::string path;
  int width = 1440, height = 1080;
  int fps = 0;  // 0: one frame per VGA frame; else 60, 50 or 30 frames a second
  VideoSpeed speed = VideoSpeed::kBalanced;
  // Threads for the encoder, and for scaling and conversion; 0 chooses from the processors this
  // program may use.
  int threads = 0;
};

// The container for a file name: ".mp4" or ".mkv" (any case); false for anything else, with a
// message for the command line.
bool VideoContainerOk(const std::string& path, std::string* why);

// 0x00RRGGBB pixels (width and height even) to the planes of 4:2:0 studio-range BT.709: Y from
// each pixel, Cb and Cr from each 2x2 block's average.
void RgbToYuv420(const std::uint32_t* rgb, int width, int height, std::uint8_t* yPlane,
                 std::ptrdiff_t yPitch, std::uint8_t* uPlane, std::uint8_t* vPlane,
                 std::ptrdiff_t uvPitch);

struct VideoStats {
  std::int64_t frames = 0;       // video frames written
  std::int64_t repeated = 0;     // of them, the same picture as the frame before (not rescaled)
  std::int64_t samples = 0;      // sound samples written (48000 Hz)
  std::int64_t firstSample = 0;  // index on the grid from power-on of the first sample written
  pc::Ns firstFrameAt = 0;       // show time of the first frame
  pc::Ns endAt = 0;              // show time at which the file ends
};

class VideoFile {
 public:
  static constexpr int kAudioRateHz = 48000;

  VideoFile();
  ~VideoFile();  // abandons an unfinished file
  VideoFile(const VideoFile&) = delete;
  VideoFile& operator=(const VideoFile&) = delete;

  // Creates the temporary file, the encoders and the threads. False with a one-line message.
  bool Open(const VideoSettings& settings, std::string* error);
  bool IsOpen() const;

  // The card's levels for the sound track (as the machine's audio sink hands them on).
  pc::AudioSink& Audio();  // after a successful Open

  // A picture handed over at show time t (a retrace), on screen until the next one. Times only
  // increase. False once writing has failed (the message then comes from Finish or Error).
  bool AddPicture(pc::Ns t, const pc::Picture& picture);

  // The picture on screen from show time `from` until `to`, as the VGA goes on showing it: added at
  // `from` and again at every retrace after it before `to` (a held last screen).
  bool HoldPicture(pc::Ns from, pc::Ns to, const pc::Picture& picture);

  // Ends the file at show time end (the last picture stays until then): flushes the encoders,
  // writes the index and puts the file in place. False with a message when it cannot.
  bool Finish(pc::Ns end, std::string* error);
  // Stops and removes the unfinished file.
  void Abandon();

  // No picture has been added: finished, the file would hold no frame.
  bool Empty() const { return !hasPicture_; }
  // The show time of the last picture added.
  pc::Ns LastPictureAt() const { return lastPictureAt_; }

  // The first failure while writing, empty while all is well.
  std::string Error() const;
  VideoStats Stats() const;

 private:
  std::unique_ptr<VideoEncoder> impl_;  // from the encoder module, once a file is opened
  bool hasPicture_ = false;
  pc::Ns lastPictureAt_ = 0;
};

}  // namespace host
