#pragma once

// The start-up log and set-up dialogue; sets the asset pointers and hooks the farewell.
void BootScreen();
