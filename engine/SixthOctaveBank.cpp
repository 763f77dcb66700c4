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

    smoothCoef = 1.0 - std::exp (-1.0 / (kSmoothSeconds * sampleRate));
    reset();
}

void SixthOctaveBank::reset() noexcept
{
    for (auto& s : sections)
        s.reset();

    std::fill (std::begin (smoothed), std::end (smoothed), 0.0);
    std::fill (std::begin (frameSum), std::end (frameSum), 0.0);
}

void SixthOctaveBank::processSample (double x) noexcept
{
    // Only the honk region is ever read, so the other sections are designed but not run.
    for (int s = kHonkFirstSection; s <= kHonkLastSection; ++s)
    {
        const double y = sections[s].process (x);
        const double p = y * y;
        smoothed[s] += (p - smoothed[s]) * smoothCoef;
        frameSum[s] += p;
    }
}

void SixthOctaveBank::clearFrame() noexcept
{
    std::fill (std::begin (frameSum), std::end (frameSum), 0.0);
}

float powerSumDb (const float* values, int first, int last) noexcept
{
    double sum = 0.0;

    for (int i = first; i <= last; ++i)
        sum += std::pow (10.0, (double) values[i] / 10.0);

    return (float) (10.0 * std::log10 (sum + 1e-20));
}
