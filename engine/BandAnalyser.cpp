/*
 * Splits a signal into third-octave bands from 100 Hz with band-pass biquads, adds up each band's
 * energy over frames of about 10 ms, and keeps one-pole envelopes of band groups. processSamples
 * feeds the filters in runs of at most kLaneRunSamples, either through runTwoLanes or through the
 * wide and widest kernels; prepare picks the width once. When a frame fills, endFrame derives the
 * level, a decaying peak, a voice gate and each band's dB share of the total, then clears the
 * accumulators. prepare must run before processing and resets all state.
 */
#include "BandAnalyser.h"
#include "FilterDesign.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <utility>

namespace
{
constexpr double kThirdOctaveK = 8.636;
constexpr double kFrameSeconds = 0.01;
constexpr int kMinFrameLength = 16;
// With 10 ms frames, the peak falls 6 dB per second.
constexpr double kPeakDecayDbPerFrame = 0.06;
constexpr double kSlowSeconds = 0.015;
constexpr double kFastSeconds = 0.002;

// Voice gate: loud enough, near the recent peak, and mostly below 1.1 kHz rather than above 3.9 kHz.
constexpr double kGateFloorDb = -46.0;
constexpr double kGateBelowPeakDb = 24.0;
constexpr int kLowSplitLast = 10;
constexpr int kHighSplitFirst = 16;

// Callers add a tiny offset, so zero power gives a finite floor (-200 dB for 1e-20) instead of
// minus infinity.
double toDb (double power) noexcept { return 10.0 * std::log10 (power); }

// Sum of v[first..last], in index order.
double sumOver (const double* v, int first, int last) noexcept
{
    double sum = 0.0;

    for (int j = first; j <= last; ++j)
        sum += v[j];

    return sum;
}

// The same, written out for fixed bands, so that the sums of neighbouring samples overlap.
template <int First, size_t... K>
double sumFrom (const double* v, std::index_sequence<K...>) noexcept
{
    // The comma fold adds in the same left-to-right order as the loop in the other sumOver, so
    // both give the same sum.
    double sum = 0.0;
    ((sum += v[First + (int) K]), ...);
    return sum;
}

template <int First, int Last>
double sumOver (const double* v) noexcept
{
    return sumFrom<First> (v, std::make_index_sequence<(size_t) (Last - First + 1)>());
}

template <size_t... G>
void sumGroups (const double* p, double (&groups)[wide::kNumBandGroups][kLaneRunSamples], int i, std::index_sequence<G...>) noexcept
{
    ((groups[G][i] = sumOver<wide::kBandGroupFirst[G], wide::kBandGroupLast[G]> (p)), ...);
}
} // namespace

// The all group must cover every grid band, so that its envelope tracks the whole spectrum.
static_assert (wide::kBandGroupFirst[kAllGroup] == 0 && wide::kBandGroupLast[kAllGroup] == kNumGridBands - 1);

void BandAnalyser::prepare (double sampleRate) noexcept
{
    for (int j = 0; j < kNumGridBands; ++j)
    {
        // Centres step by a third of an octave: j = 3 gives 200 Hz, and j = 10 gives about 1008
        // Hz.
        sections[j].setCoefficients (makeBandPassBiquad (100.0 * std::pow (2.0, j / 3.0), kThirdOctaveK, sampleRate));
        lanes.setCoefficients (j, sections[j]);
    }

    // At 48 kHz this is 480 samples; very low rates are held at a floor of 16.
    frameLength = std::max (kMinFrameLength, (int) std::lround (kFrameSeconds * sampleRate));
    peakDecayDb = kPeakDecayDbPerFrame;
    // One-pole coefficient for a time constant; at 48 kHz the 15 ms slow constant gives about
    // 0.00139.
    slowCoef = 1.0 - std::exp (-1.0 / (kSlowSeconds * sampleRate));
    fastCoef = 1.0 - std::exp (-1.0 / (kFastSeconds * sampleRate));
    // The low, presence and all groups follow slowly, and the air and body groups follow fast.
    envelopeCoefs[kLowGroup] = envelopeCoefs[kPresenceGroup] = envelopeCoefs[kAllGroup] = slowCoef;
    envelopeCoefs[kAirGroup] = envelopeCoefs[kBodyGroup] = fastCoef;
    laneWidth = widestLaneWidth();
    // Runs after the coefficients change, so no filter state from an earlier rate carries over.
    reset();
}

void BandAnalyser::reset() noexcept
{
    for (auto& s : sections)
        s.reset();

    lanes.reset();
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
    processSamples (&x, 1);
}

void BandAnalyser::processSamples (const double* x, int n) noexcept
{
    // A call must not cross a frame boundary, because a frame is only closed at the end of a call.
    jassert (n <= samplesLeftInFrame());

    for (int start = 0; start < n; start += kLaneRunSamples)
    {
        // Runs are capped because runTwoLanes buffers group sums for at most kLaneRunSamples
        // samples.
        const int run = std::min (kLaneRunSamples, n - start);

        if (laneWidth == LaneWidth::two)
        {
            runTwoLanes (x + start, run);
            continue;
        }

        // The kernels take the envelopes as an array, so the members are copied in here and
        // written back after the run.
        double envelopes[wide::kNumBandGroups];
        envelopes[kLowGroup] = lowEnv;
        envelopes[kPresenceGroup] = presenceEnv;
        envelopes[kAllGroup] = totalEnv;
        envelopes[kAirGroup] = airEnv;
        envelopes[kBodyGroup] = bodyEnv;

        if (laneWidth == LaneWidth::eight)
            widest::runBandPasses (lanes.fields(), x + start, run, energy, envelopes, envelopeCoefs, sumSquares);
        else
            wide::runBandPasses (lanes.fields(), x + start, run, energy, envelopes, envelopeCoefs, sumSquares);

        lowEnv = envelopes[kLowGroup];
        presenceEnv = envelopes[kPresenceGroup];
        totalEnv = envelopes[kAllGroup];
        airEnv = envelopes[kAirGroup];
        bodyEnv = envelopes[kBodyGroup];
    }

    frameCount += n;
    // frameReady stays true only until the next call, so it marks the call that closed a frame.
    frameReady = false;

    if (frameCount >= frameLength)
        endFrame();
}

void BandAnalyser::runTwoLanes (const double* x, int n) noexcept
{
    double groups[wide::kNumBandGroups][kLaneRunSamples];

    // All bands of a sample side by side; the lanes of one register are independent, so the
    // sections of a sample overlap in the pipeline.
    for (int i = 0; i < n; ++i)
    {
        alignas (16) double p[kBandLanes];
        // The same input sample goes to every lane, and each lane runs a different band's section.
        const auto in = DoubleLanes::expand (x[i]);

        for (int r = 0; r < BiquadLanes<kBandLanes>::numRegisters; ++r)
        {
            const auto y = lanes.process (r, in);
            const auto power = y * y;
            power.copyToRawArray (p + r * kLanes);
            (DoubleLanes::fromRawArray (energy + r * kLanes) + power).copyToRawArray (energy + r * kLanes);
        }

        sumGroups (p, groups, i, std::make_index_sequence<(size_t) wide::kNumBandGroups>());
    }

    // The envelopes are updated in a second pass over the buffered group sums, because each
    // envelope step depends on the one before it.
    for (int i = 0; i < n; ++i)
    {
        sumSquares += x[i] * x[i];
        lowEnv += (groups[kLowGroup][i] - lowEnv) * slowCoef;
        presenceEnv += (groups[kPresenceGroup][i] - presenceEnv) * slowCoef;
        totalEnv += (groups[kAllGroup][i] - totalEnv) * slowCoef;
        airEnv += (groups[kAirGroup][i] - airEnv) * fastCoef;
        bodyEnv += (groups[kBodyGroup][i] - bodyEnv) * fastCoef;
    }
}

void BandAnalyser::endFrame() noexcept
{
    const double total = sumOver (energy, 0, kNumGridBands - 1);
    const double lowSplit = sumOver (energy, 0, kLowSplitLast);
    const double highSplit = sumOver (energy, kHighSplitFirst, kNumGridBands - 1);

    const double n = (double) frameCount;
    // This is the frame's mean square in dB; the offset keeps silence finite.
    const double level = toDb (sumSquares / n + 1e-20);
    // The peak rises at once to a louder frame and otherwise falls by peakDecayDb each frame.
    peakDb = std::max (peakDb - peakDecayDb, level);

    voiced = level > kGateFloorDb
          && level > peakDb - kGateBelowPeakDb
          && lowSplit > 2.0 * highSplit
          && total > 0.0;

    // A silent frame keeps the previous band shape.
    if (total > 0.0)
        for (int j = 0; j < kNumGridBands; ++j)
            outputs[j] = (float) toDb (energy[j] / total + 1e-12);

    const double lowGroup = sumOver (energy, wide::kBandGroupFirst[kLowGroup], wide::kBandGroupLast[kLowGroup]);
    const double presenceGroup = sumOver (energy, wide::kBandGroupFirst[kPresenceGroup], wide::kBandGroupLast[kPresenceGroup]);

    outputs[kFrameLevelOutput] = (float) level;
    // Group levels are mean power per sample, on the same scale as the frame level.
    outputs[kLowGroupOutput] = (float) toDb (lowGroup / n + 1e-20);
    outputs[kPresenceGroupOutput] = (float) toDb (presenceGroup / n + 1e-20);

    frameReady = true;
    // Only the frame accumulators are cleared here; filter states, envelopes and the peak carry on
    // into the next frame.
    std::fill (std::begin (energy), std::end (energy), 0.0);
    sumSquares = 0.0;
    frameCount = 0;
}
