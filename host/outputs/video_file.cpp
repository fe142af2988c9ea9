#include "host/outputs/video_file.h"

#include <cctype>

#include "host/outputs/video_encoder.h"
#include "host/platform/system.h"

namespace host {
namespace {

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

using NewEncoder = VideoEncoder* (*)();

std::string NotAvailable(const std::string& reason) {
  return "video encoding is not available (" + reason + ")";
}

// The encoder module, loaded once (the first caller loads it) and kept: beside the program (a
// build tree), else where installing put it, relative to the program's directory. Null with the
// reason when neither loads; else the maker, and the module's path in *loadedFrom.
NewEncoder LoadEncoder(std::string* why, std::string* loadedFrom) {
  struct Loaded {
    NewEncoder make = nullptr;
    std::string path, failed;
  };
  static const Loaded loaded = [] {
    Loaded l;
    const std::string dir = platform::ProgramDirectory();
    for (const std::string& path :
         {dir + platform::kVideoModuleName, dir + VELMORA_VIDEO_MODULE_FROM_BIN}) {
      l.make = reinterpret_cast<NewEncoder>(
          platform::LoadModuleFunction(path, "VelmoraNewVideoEncoder", &l.failed));
      l.path = path;
      if (l.make) break;
    }
    return l;
  }();
  if (!loaded.make && why) *why = NotAvailable(loaded.failed);
  if (loaded.make && loadedFrom) *loadedFrom = loaded.path;
  return loaded.make;
}

}  // namespace

void RgbToYuv420(const std::uint32_t* rgb, int width, int height, std::uint8_t* yPlane,
                 std::ptrdiff_t yPitch, std::uint8_t* uPlane, std::uint8_t* vPlane,
                 std::ptrdiff_t uvPitch) {
  for (int y = 0; y < height; y += 2) {
    for (int line = 0; line < 2; ++line) {
      const std::uint32_t* in = rgb + static_cast<std::ptrdiff_t>(y + line) * width;
      std::uint8_t* out = yPlane + (y + line) * yPitch;
      for (int x = 0; x < width; ++x) {
        auto r = static_cast<std::uint16_t>((in[x] >> 16) & 0xFF);
        auto g = static_cast<std::uint16_t>((in[x] >> 8) & 0xFF);
        auto b = static_cast<std::uint16_t>(in[x] & 0xFF);
        out[x] = static_cast<std::uint8_t>((47 * r + 157 * g + 16 * b + (16 << 8) + 128) >> 8);
      }
    }
    const std::uint32_t* r0 = rgb + static_cast<std::ptrdiff_t>(y) * width;
    const std::uint32_t* r1 = r0 + width;
    std::uint8_t* u = uPlane + (y / 2) * uvPitch;
    std::uint8_t* v = vPlane + (y / 2) * uvPitch;
    for (int x = 0; x < width / 2; ++x) {
      auto Sum = [&](int shift) {
        return static_cast<std::uint16_t>(
            (((r0[2 * x] >> shift) & 0xFF) + ((r0[2 * x + 1] >> shift) & 0xFF) +
             ((r1[2 * x] >> shift) & 0xFF) + ((r1[2 * x + 1] >> shift) & 0xFF) + 2) >>
            2);
      };
      std::uint16_t r = Sum(16), g = Sum(8), b = Sum(0);
      u[x] = static_cast<std::uint8_t>(((112 * b + (128 << 8) + 128) - (26 * r + 86 * g)) >> 8);
      v[x] = static_cast<std::uint8_t>(((112 * r + (128 << 8) + 128) - (102 * g + 10 * b)) >> 8);
    }
  }
}

bool VideoContainerOk(const std::string& path, std::string* why) {
  std::string p = Lower(path);
  auto dot = p.rfind('.');
  std::string ext = dot == std::string::npos ? "" : p.substr(dot);
  if ((ext == ".mp4" || ext == ".mkv") && p.size() > 4 && p[p.size() - 5] != '/') return true;
  if (why) *why = "the file name must end in .mp4 (H.264 and AAC) or .mkv (lossless)";
  return false;
}

// --- The public face -----------------------------------------------------------------------------

VideoFile::VideoFile() = default;
VideoFile::~VideoFile() = default;
bool VideoFile::Open(const VideoSettings& settings, std::string* error) {
  std::string why, module;
  NewEncoder make = LoadEncoder(&why, &module);
  if (make) impl_.reset(make());
  // A module that makes no encoder is as good as none.
  if (make && !impl_) why = NotAvailable(module + ": it makes no encoder");
  if (!impl_) {
    if (error) *error = "cannot write " + settings.path + ": " + why;
    return false;
  }
  hasPicture_ = false;
  return impl_->Open(settings, error);
}
bool VideoFile::IsOpen() const {
  return impl_ && impl_->IsOpen();
}
pc::AudioSink& VideoFile::Audio() {
  return *impl_;
}
bool VideoFile::AddPicture(pc::Ns t, const pc::Picture& picture) {
  if (!impl_) return false;
  hasPicture_ = true;
  lastPictureAt_ = t;
  return impl_->AddPicture(t, picture);
}
bool VideoFile::HoldPicture(pc::Ns from, pc::Ns to, const pc::Picture& picture) {
  bool ok = AddPicture(from, picture);
  for (std::int64_t n = pc::FramesAt(from) + 1; ok && pc::FrameStart(n) < to; ++n)
    ok = AddPicture(pc::FrameStart(n), picture);
  return ok;
}
bool VideoFile::Finish(pc::Ns end, std::string* error) {
  if (!impl_) return true;
  return impl_->Finish(end, error);
}
void VideoFile::Abandon() {
  if (impl_) impl_->Abandon();
}
std::string VideoFile::Error() const {
  return impl_ ? impl_->Error() : std::string();
}
VideoStats VideoFile::Stats() const {
  return impl_ ? impl_->Stats() : VideoStats{};
}

}  // namespace host
