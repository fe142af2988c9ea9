#include "pc/sound_blaster.h"

#include "pc/machine.h"

namespace pc {

SoundBlaster::SoundBlaster(Machine& m)
    : m_(m), port_(m.Config().sound.port), irq_(m.Config().sound.irq) {}

}  // namespace pc
