#pragma once

// The imitation Amiga start-up and crash, from picture A to the big-text screen.
void RunIntro();
