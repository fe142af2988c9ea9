#pragma once

// The logo's fade-in after the first text, and the tile wipes after the second.
void WarpFadeIn();
void WipeStage();
