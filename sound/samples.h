// The sample bank as the show uses it: ten slots of Samples (demo/state.h), each pointing into the
// carried image of Creative Voice Files (assets/sample_bank.h).
#pragma once

// Every Creative Voice File of the bank opens with a header of this size; its first data block
// follows.
constexpr int kSampleHeaderBytes = 26;

// Moves every slot from the start of its file to its first data block, which is what the voice
// driver's start-output operation takes. Run once, by the keyboard unit's start-up.
void SkipSampleHeaders();
