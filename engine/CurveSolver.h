#pragma once

#include "FilterDesign.h"
#include "VoiceProfile.h"

constexpr int kSolverIterations = 12;

// Iterative fit of the 11 static band gains to the 21-point target curve.
struct CurveSolver
{
    float target[kNumGridBands] {};
    float gainDb[kNumEqBands] {};
    int iteration = kSolverIterations;

    // One iteration; true when this call completed the last one.
    bool step (double sampleRate) noexcept;
};
