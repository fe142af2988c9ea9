// The program: the start-up steps of its units, then the main body. The host runs it through
// the run time (pc::RunTime::Run), which calls the exit chain when it ends.
#pragma once

void VelmoraProgram();

#include <vector>

#include "pc/audio.h"

// The carried data of the program image, for Machine::LoadImage.
std::vector<pc::ImageRegion> VelmoraImage();
