#pragma once

#include "BiquadLanes.h"

constexpr int kNumSixthOctaveSections = 26;
constexpr int kHonkFirstSection = 3;
constexpr int kHonkLastSection = 10;
constexpr int kNumHonkSections = kHonkLastSection - kHonkFirstSection + 1;
static_assert (lanesFor (kNumHonkSections) == wide::kHonkBankLanes);

// Sixth-octave band-passes; sections 3..10 carry the honk measure. Only those run, side by side
// in `honkLanes`, which keeps their state.
struct SixthOctaveBank
{
    Biquad sections[kNumSixthOctaveSections];
    double smoothed[kNumSixthOctaveSections] {};
    double frameSum[kNumSixthOctaveSections] {};
    double smoothCoef = 0.0;
    BiquadLanes<kNumHonkSections> honkLanes;
    LaneWidth laneWidth = LaneWidth::two;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    void processSample (double x) noexcept;
    void processSamples (const double* x, int n) noexcept;
    void clearFrame() noexcept;
};

// Power sum of the dB levels values[first..last]; -200 for an empty range.
float powerSumDb (const float* values, int first, int last) noexcept;
