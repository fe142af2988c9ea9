// A video module whose entry point makes no encoder, as a broken or foreign build of it might:
// the program must refuse it like a missing module.
namespace host {
class VideoEncoder;
}

extern "C" __attribute__((visibility("default"))) host::VideoEncoder* VelmoraNewVideoEncoder() {
  return nullptr;
}
