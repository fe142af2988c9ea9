// What VideoFile asks of its encoder, which is also the sink of the card's levels for the sound
// track. The encoder lives in a module of its own (velmora-video.so,
// linked with the FFmpeg libraries) that VideoFile loads on the first video it writes; the module
// makes one through its entry point VelmoraNewVideoEncoder. Each call has the meaning of the
// VideoFile call of the same name.
#pragma once

#include <string>

#include "host/outputs/video_file.h"
#include "pc/audio.h"

namespace host {

class VideoEncoder : public pc::AudioSink {
 public:
  ~VideoEncoder() override = default;
  virtual bool Open(const VideoSettings& settings, std::string* error) = 0;
  virtual bool IsOpen() const = 0;
  virtual bool AddPicture(pc::Ns t, const pc::Picture& picture) = 0;
  virtual bool Finish(pc::Ns end, std::string* error) = 0;
  virtual void Abandon() = 0;
  virtual std::string Error() const = 0;
  virtual VideoStats Stats() const = 0;
};

}  // namespace host

extern "C" host::VideoEncoder* VelmoraNewVideoEncoder();
