/*
 * Each step designs all eleven bands at their current gains, sums their dB responses at every
 * band's centre and moves each gain 0.6 of the way toward the target there, clamped to ±9 dB.
 */
#include "CurveSolver.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kStepShare = 0.6;
constexpr double kGainLimitDb = 9.0;
} // namespace

bool CurveSolver::step (double sampleRate) noexcept
{
    // iteration starts at kSolverIterations, so steps do nothing until it is set back to 0.
    if (iteration >= kSolverIterations)
        return false;

    // Each band's design depends only on its own gain, so design once and evaluate at every point.
    BiquadCoeffs designs[kNumEqBands];

    for (int j = 0; j < kNumEqBands; ++j)
        designs[j] = makeEqBandBiquad (j, gainDb[j], sampleRate);

    double response[kNumEqBands];

    for (int i = 0; i < kNumEqBands; ++i)
    {
        // Band i's centre, 100 * 2^(2i / 3) Hz, is grid point 2i, hence target[2 * i].
        const auto point = makeResponsePoint (100.0 * std::pow (2.0, 2.0 * i / 3.0), sampleRate);
        double sum = 0.0;

        for (int j = 0; j < kNumEqBands; ++j)
            sum += biquadResponseDb (designs[j], point);

        response[i] = sum;
    }

    for (int i = 0; i < kNumEqBands; ++i)
    {
        // Gain 1, target 3 and response 1 give 1 + 0.6 * 2 = 2.2 dB.
        const double moved = (double) gainDb[i] + kStepShare * ((double) target[2 * i] - response[i]);
        gainDb[i] = (float) std::clamp (moved, -kGainLimitDb, kGainLimitDb);
    }

    return ++iteration == kSolverIterations;
}
