#pragma once

// The logo's fade-in after the first text: a flash up to flat grey, the settle onto the bevel
// greys, the emblem fading out; with sound, samples 9 and 10 go with it, then the background
// sample starts again.
void WarpFadeIn();
// After the second text: the credits and the band go, the emblem comes back, then the wipes.
void WipeStage();
