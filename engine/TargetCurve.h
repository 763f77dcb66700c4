#pragma once

#include "VoiceProfile.h"

#include <array>

using GridCurve = std::array<float, kNumGridBands>;

// Long-term third-octave spectrum of a balanced, clear vocal, dB per grid band.
extern const float kVocalReference[kNumGridBands];

// The correction that brings a learned tone toward the reference, limited per region
// and kept gentle in the low mids where the singer's own pitch lies.
GridCurve buildTargetCurve (const float tone[kNumGridBands], float pitchLo, float pitchHi) noexcept;

// Index of the deepest cut below -0.5 dB in curve[first..last], or defaultIndex.
int findDipBand (const float curve[kNumGridBands], int first, int last, int defaultIndex) noexcept;
