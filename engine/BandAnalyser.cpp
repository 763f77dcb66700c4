#include "BandAnalyser.h"
#include "FilterDesign.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace
{
constexpr double kThirdOctaveK = 8.636;
constexpr double kFrameSeconds = 0.01;
constexpr int kMinFrameLength = 16;
constexpr double kPeakDecayDbPerFrame = 0.06;
constexpr double kSlowSeconds = 0.015;
constexpr double kFastSeconds = 0.002;

// Voice gate: loud enough, near the recent peak, and mostly below 1.1 kHz rather than above 3.9 kHz.
constexpr double kGateFloorDb = -46.0;
constexpr double kGateBelowPeakDb = 24.0;
constexpr int kLowSplitLast = 10;
constexpr int kHighSplitFirst = 16;

double toDb (double power) noexcept { return 10.0 * std::log10 (power); }

// Sum of v[first..last], in index order.
double sumOver (const double* v, int first, int last) noexcept
{
    double sum = 0.0;

    for (int j = first; j <= last; ++j)
        sum += v[j];

    return sum;
}
} // namespace

void BandAnalyser::prepare (double sampleRate) noexcept
{
    for (int j = 0; j < kNumGridBands; ++j)
        sections[j].setCoefficients (makeBandPassBiquad (100.0 * std::pow (2.0, j / 3.0), kThirdOctaveK, sampleRate));

    frameLength = std::max (kMinFrameLength, (int) std::lround (kFrameSeconds * sampleRate));
    peakDecayDb = kPeakDecayDbPerFrame;
    slowCoef = 1.0 - std::exp (-1.0 / (kSlowSeconds * sampleRate));
    fastCoef = 1.0 - std::exp (-1.0 / (kFastSeconds * sampleRate));
    reset();
}

void BandAnalyser::reset() noexcept
{
    for (auto& s : sections)
        s.reset();

    std::fill (std::begin (energy), std::end (energy), 0.0);
    sumSquares = 0.0;
    frameCount = 0;
    lowEnv = presenceEnv = airEnv = bodyEnv = totalEnv = 0.0;
    frameReady = false;
    voiced = false;
    peakDb = -100.0;
}

void BandAnalyser::processSample (double x) noexcept
{
    double p[kNumGridBands];

    for (int j = 0; j < kNumGridBands; ++j)
    {
        const double y = sections[j].process (x);
        p[j] = y * y;
        energy[j] += p[j];
    }

    const double low = sumOver (p, 2, 7);
    const double presence = sumOver (p, 13, 17);
    const double air = sumOver (p, 17, 20);
    const double body = sumOver (p, 2, 10);
    const double all = sumOver (p, 0, kNumGridBands - 1);

    ++frameCount;
    frameReady = false;
    sumSquares += x * x;

    lowEnv += (low - lowEnv) * slowCoef;
    presenceEnv += (presence - presenceEnv) * slowCoef;
    totalEnv += (all - totalEnv) * slowCoef;
    airEnv += (air - airEnv) * fastCoef;
    bodyEnv += (body - bodyEnv) * fastCoef;

    if (frameCount < frameLength)
        return;

    const double total = sumOver (energy, 0, kNumGridBands - 1);
    const double lowSplit = sumOver (energy, 0, kLowSplitLast);
    const double highSplit = sumOver (energy, kHighSplitFirst, kNumGridBands - 1);

    const double n = (double) frameCount;
    const double level = toDb (sumSquares / n + 1e-20);
    peakDb = std::max (peakDb - peakDecayDb, level);

    voiced = level > kGateFloorDb
          && level > peakDb - kGateBelowPeakDb
          && lowSplit > 2.0 * highSplit
          && total > 0.0;

    // A silent frame keeps the previous band shape.
    if (total > 0.0)
        for (int j = 0; j < kNumGridBands; ++j)
            outputs[j] = (float) toDb (energy[j] / total + 1e-12);

    const double lowGroup = sumOver (energy, 2, 7);
    const double presenceGroup = sumOver (energy, 13, 17);

    outputs[kFrameLevelOutput] = (float) level;
    outputs[kLowGroupOutput] = (float) toDb (lowGroup / n + 1e-20);
    outputs[kPresenceGroupOutput] = (float) toDb (presenceGroup / n + 1e-20);

    frameReady = true;
    std::fill (std::begin (energy), std::end (energy), 0.0);
    sumSquares = 0.0;
    frameCount = 0;
}
