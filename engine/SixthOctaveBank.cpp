/*
 * A bank of band-pass filters stepped a sixth of an octave apart. prepare designs all 26 sections
 * but copies only sections 3 to 10 into the side-by-side lanes, and processing runs only those
 * lanes. For each band it keeps a squared output smoothed with a one-pole filter over 5 ms, plus a
 * sum of squares that clearFrame zeroes. The kernel is picked from the widest lane width found in
 * prepare, so prepare must run before any processing.
 */
#include "SixthOctaveBank.h"
#include "FilterDesign.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace
{
constexpr double kSixthOctaveK = 17.3;
constexpr double kSmoothSeconds = 0.005;
} // namespace

void SixthOctaveBank::prepare (double sampleRate) noexcept
{
    for (int s = 0; s < kNumSixthOctaveSections; ++s)
        sections[s].setCoefficients (makeBandPassBiquad (250.0 * std::pow (2.0, (s + 7) / 6.0), kSixthOctaveK, sampleRate));

    for (int k = 0; k < kNumHonkSections; ++k)
        honkLanes.setCoefficients (k, sections[kHonkFirstSection + k]);

    // One-pole coefficient for a 5 ms time constant: at 48 kHz, 1 - exp(-1/240) is about 0.00416.
    smoothCoef = 1.0 - std::exp (-1.0 / (kSmoothSeconds * sampleRate));
    laneWidth = widestLaneWidth();
    // Clears filter state left over from the previous design.
    reset();
}

void SixthOctaveBank::reset() noexcept
{
    for (auto& s : sections)
        s.reset();

    honkLanes.reset();

    std::fill (std::begin (smoothed), std::end (smoothed), 0.0);
    std::fill (std::begin (frameSum), std::end (frameSum), 0.0);
}

void SixthOctaveBank::processSample (double x) noexcept
{
    processSamples (&x, 1);
}

void SixthOctaveBank::processSamples (const double* x, int n) noexcept
{
    // Only the honk region is ever read, so the other sections are designed but not run.
    if (laneWidth == LaneWidth::eight)
    {
        widest::runSmoothedBandPasses (honkLanes.fields(), x, n, smoothCoef, smoothed + kHonkFirstSection,
                                       frameSum + kHonkFirstSection);
        return;
    }

    if (laneWidth == LaneWidth::four)
    {
        wide::runSmoothedBandPasses (honkLanes.fields(), x, n, smoothCoef, smoothed + kHonkFirstSection,
                                     frameSum + kHonkFirstSection);
        return;
    }

    alignas (16) double smooth[kNumHonkSections];
    alignas (16) double sum[kNumHonkSections];
    // The honk bands are copied into aligned local buffers for the lane loads and stores, then
    // written back after the loop.
    std::copy (smoothed + kHonkFirstSection, smoothed + kHonkFirstSection + kNumHonkSections, smooth);
    std::copy (frameSum + kHonkFirstSection, frameSum + kHonkFirstSection + kNumHonkSections, sum);
    const auto coef = DoubleLanes::expand (smoothCoef);

    for (int i = 0; i < n; ++i)
    {
        const auto in = DoubleLanes::expand (x[i]);

        // Each register holds kLanes neighbouring sections, run on the same input sample.
        for (int r = 0; r < BiquadLanes<kNumHonkSections>::numRegisters; ++r)
        {
            const auto y = honkLanes.process (r, in);
            const auto p = y * y;
            // Moves the smoothed power toward p by coef, and adds p to the frame sum.
            const auto s = DoubleLanes::fromRawArray (smooth + r * kLanes);
            (s + (p - s) * coef).copyToRawArray (smooth + r * kLanes);
            (DoubleLanes::fromRawArray (sum + r * kLanes) + p).copyToRawArray (sum + r * kLanes);
        }
    }

    std::copy (smooth, smooth + kNumHonkSections, smoothed + kHonkFirstSection);
    std::copy (sum, sum + kNumHonkSections, frameSum + kHonkFirstSection);
}

void SixthOctaveBank::clearFrame() noexcept
{
    // Only the frame sums are cleared; the smoothed levels carry on across frames.
    std::fill (std::begin (frameSum), std::end (frameSum), 0.0);
}

float powerSumDb (const float* values, int first, int last) noexcept
{
    double sum = 0.0;

    for (int i = first; i <= last; ++i)
        sum += std::pow (10.0, (double) values[i] / 10.0);

    // The 1e-20 floor makes an empty range give -200; two bands at 0 dB give about 3.01 dB.
    return (float) (10.0 * std::log10 (sum + 1e-20));
}
