// Where the system has no sound server of PulseAudio's kind (Windows), SDL's device plays.
#include "host/sdl/host_sound.h"

namespace host {

ServerSound OpenServerSound(std::string*) {
  return {};
}

}  // namespace host
