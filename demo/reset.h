// Each part of the show puts its own globals back to their start values; ResetShowState() calls
// them all.
#pragma once

void ResetDemoState();
void ResetStartupState();
void ResetIntroState();
void ResetWarpState();
void ResetSoundState();
