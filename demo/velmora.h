// The program: the start-up steps of its units, then the main body. This is the host's one way
// into the show: the host loads the image, resets the show and runs VelmoraProgram through the
// run time (pc::RunTime::Run), which calls the exit chain when it ends.
#pragma once

#include <vector>

#include "pc/audio.h"

void VelmoraProgram();

// Every global of the show back to its value in a freshly loaded program image. The host calls
// it before each run; tests run the show many times in one process.
void ResetShowState();

// The carried data of the program image, for Machine::LoadImage.
std::vector<pc::ImageRegion> VelmoraImage();
