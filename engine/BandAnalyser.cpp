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

    double low = 0.0, presence = 0.0, air = 0.0, body = 0.0, all = 0.0;

    for (int j = 2; j <= 7; ++j)    low += p[j];
    for (int j = 13; j <= 17; ++j)  presence += p[j];
    for (int j = 17; j <= 20; ++j)  air += p[j];
    for (int j = 2; j <= 10; ++j)   body += p[j];
    for (int j = 0; j < kNumGridBands; ++j) all += p[j];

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

    double total = 0.0, lowSplit = 0.0, highSplit = 0.0;

    for (int j = 0; j < kNumGridBands; ++j)             total += energy[j];
    for (int j = 0; j <= kLowSplitLast; ++j)            lowSplit += energy[j];
    for (int j = kHighSplitFirst; j < kNumGridBands; ++j) highSplit += energy[j];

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

    double lowGroup = 0.0, presenceGroup = 0.0;

    for (int j = 2; j <= 7; ++j)   lowGroup += energy[j];
    for (int j = 13; j <= 17; ++j) presenceGroup += energy[j];

    outputs[kFrameLevelOutput] = (float) level;
    outputs[kLowGroupOutput] = (float) toDb (lowGroup / n + 1e-20);
    outputs[kPresenceGroupOutput] = (float) toDb (presenceGroup / n + 1e-20);

    frameReady = true;
    std::fill (std::begin (energy), std::end (energy), 0.0);
    sumSquares = 0.0;
    frameCount = 0;
}
