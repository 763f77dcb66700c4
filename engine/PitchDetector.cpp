#include "PitchDetector.h"
#include "BiquadLanes.h"
#include "WideLanes.h"
#include "WidestLagSums.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <numbers>
#include <utility>

namespace
{
constexpr double kTargetRate = 11025.0;
constexpr int kRingMask = kPitchRingSize - 1;
constexpr int kLagRegisters = 8;
constexpr int kLagsPerPass = kLagRegisters * kLanes;

// The window is followed by this many zeros, so that a pass can run every lag of it as far as its
// first lag goes: a later lag's extra products are zeros, and adding a zero leaves a sum as it was
// (a sum that starts at +0 is never -0).
constexpr int kWindowPadding = wide::kLagsPerCall + 1;

// One product per lag into each accumulator, written out so the accumulators stay in registers.
template <size_t... R>
inline void accumulateLags (DoubleLanes (&acc)[sizeof... (R)], DoubleLanes a, const double* pairs, std::index_sequence<R...>) noexcept
{
    ((acc[R] = acc[R] + a * DoubleLanes::fromRawArray (pairs + R * (size_t) kLanes)), ...);
}
} // namespace

void PitchDetector::prepare (double sampleRate)
{
    decimation = std::max (1, (int) std::lround (sampleRate / kTargetRate));
    rate = sampleRate / decimation;

    const double w = 2.0 * std::numbers::pi * 0.4 * rate / sampleRate;
    const double alpha = std::sin (w) / 1.414;
    const double a0 = 1.0 + alpha;
    const double cw = std::cos (w);

    BiquadCoeffs lp;
    lp.b0 = (1.0 - cw) / 2.0 / a0;
    lp.b1 = (1.0 - cw) / a0;
    lp.b2 = lp.b0;
    lp.a1 = -2.0 * cw / a0;
    lp.a2 = (1.0 - alpha) / a0;
    lowpassA.setCoefficients (lp);
    lowpassB.setCoefficients (lp);

    windowLength = (int) std::lround (0.032 * rate);
    minLag = std::max (2, (int) std::floor (rate / 1000.0));
    maxLag = std::min ((int) std::ceil (rate / 70.0), windowLength - 8);
    hop = std::max (1, (int) std::lround (0.005 * rate));
    runningEnergy = windowLength <= kEnergySlots * hop;

    ring.assign ((size_t) kPitchRingSize, 0.0f);
    frame.assign ((size_t) std::max (windowLength, 1), 0.0f);
    frameValues.assign ((size_t) (std::max (windowLength, 1) + kWindowPadding), 0.0);
    frameValuesFromSecond.assign ((size_t) (std::max (windowLength, 1) + kWindowPadding), 0.0);

    // Every width's passes write whole registers.
    const int numLags = std::max (maxLag - minLag + 1, 0);
    lagSums.assign ((size_t) ((numLags + widest::kLagsPerPass - 1) / widest::kLagsPerPass * widest::kLagsPerPass), 0.0);

    // The widest kernel's copies of the window start on a 64-byte boundary.
    shiftedFrames.assign ((size_t) (widest::kShiftedCopies * (windowLength + widest::kShiftedPadding) + 8), 0.0);
    const auto address = reinterpret_cast<std::uintptr_t> (shiftedFrames.data());
    shiftedFramesOffset = (int) (((64 - address % 64) % 64) / sizeof (double));
    laneWidth = widestLaneWidth();

    // Positive stretches alternate with negative ones, so there are never more key maxima than lags.
    keyMaxima.clear();
    keyMaxima.reserve ((size_t) std::max (maxLag - minLag + 2, 1));

    reset();
}

void PitchDetector::reset() noexcept
{
    lowpassA.reset();
    lowpassB.reset();
    std::fill (ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;
    decimationCounter = 0;
    hopCounter = 0;

    // The first window to start after the reset ends at detection ceil (W / hop); those before it
    // reach back over the cleared ring, whose zeros add nothing to a sum that starts at +0.
    std::fill (std::begin (windowEnergies), std::end (windowEnergies), 0.0);
    windowPhase = windowLength % hop;
    nextStartSlot = ((windowLength + hop - 1) / hop) % kEnergySlots;
    detectSlot = 1 % kEnergySlots;
    pitchClarity = 0.0f;
    f0 = 0.0f;
}

void PitchDetector::pushSample (float x) noexcept
{
    pushSamples (&x, 1);
}

void PitchDetector::pushSamples (const float* x, int n) noexcept
{
    // The sections run on local copies, so that their state stays in registers across the run.
    Biquad a = lowpassA, b = lowpassB;

    for (int i = 0; i < n; ++i)
    {
        const double y = b.process (a.process ((double) x[i]));

        if (++decimationCounter < decimation)
            continue;

        decimationCounter = 0;
        const float s = (float) y;
        ring[(size_t) writeIndex] = s;
        writeIndex = (writeIndex + 1) & kRingMask;

        // A window starts where it lies whole hops before a detection.
        if (windowPhase == 0)
        {
            windowEnergies[nextStartSlot] = 0.0;
            nextStartSlot = (nextStartSlot + 1) % kEnergySlots;
        }

        if (++windowPhase == hop)
            windowPhase = 0;

        const auto square = DoubleLanes::expand ((double) s * (double) s);

        for (int r = 0; r < kEnergySlots; r += kLanes)
            (DoubleLanes::fromRawArray (windowEnergies + r) + square).copyToRawArray (windowEnergies + r);

        if (++hopCounter >= hop)
        {
            hopCounter = 0;
            const double energy = runningEnergy ? windowEnergies[detectSlot] : ringSumOfSquares (windowLength);
            detectSlot = (detectSlot + 1) % kEnergySlots;
            detect (energy);
        }
    }

    lowpassA = a;
    lowpassB = b;
}

double PitchDetector::ringSumOfSquares (int length) const noexcept
{
    double sum = 0.0;

    for (int i = 0; i < length; ++i)
    {
        const double s = (double) ring[(size_t) ((writeIndex - length + i) & kRingMask)];
        sum += s * s;
    }

    return sum;
}

void PitchDetector::detect (double energy) noexcept
{
    const int W = windowLength;

    // The window in two stretches of the ring: from its start to the ring's end, then from the ring's start.
    const int start = (writeIndex - W) & kRingMask;
    const int first = std::min (W, kPitchRingSize - start);
    std::copy (ring.begin() + start, ring.begin() + start + first, frame.begin());
    std::copy (ring.begin(), ring.begin() + (W - first), frame.begin() + first);

    pitchClarity = 0.0f;
    f0 = 0.0f;

    if (energy < W * 1e-9 || minLag > maxLag)
        return;

    auto sq = [this] (int i) { const double s = (double) frame[(size_t) i]; return s * s; };

    double m = 2.0 * energy;

    for (int k = 0; k <= minLag - 2; ++k)
        m -= sq (k) + sq (W - 1 - k);

    const float* f = frame.data();
    const double overlapBeforeFirstLag = m;

    // The function one lag below the range, from the same running sum.
    auto valueBeforeFirstLag = [&]
    {
        const int t = minLag - 1;
        double r = 0.0;

        for (int j = 0; j < W - t; ++j)
            r += (double) f[j] * (double) f[j + t];

        return overlapBeforeFirstLag > 1e-12 ? (float) (2.0 * r / overlapBeforeFirstLag) : 0.0f;
    };

    // Key maxima: the peak of each stretch where the function is not negative. A stretch that
    // begins at the first lag and only falls from there is the tail of the lag-0 peak, not a period;
    // one that peaks at the first lag counts when the function was still rising into it.
    keyMaxima.clear();
    bool inStretch = false;
    int stretchStart = 0;
    KeyMaximum stretchPeak;
    float largest = 0.0f;

    auto closeStretch = [&]
    {
        if (stretchStart == minLag && stretchPeak.lag == minLag && ! (valueBeforeFirstLag() < stretchPeak.value))
            return;

        keyMaxima.push_back (stretchPeak);
        largest = std::max (largest, stretchPeak.value);
    };

    // The lags must be visited in order: m runs on from lag to lag and the stretches follow it.
    auto visitLag = [&] (int t, double r)
    {
        m -= sq (t - 1) + sq (W - t);
        const float n = m > 1e-12 ? (float) (2.0 * r / m) : 0.0f;

        if (n < 0.0f)
        {
            if (inStretch)
                closeStretch();

            inStretch = false;
            return;
        }

        if (! inStretch)
        {
            inStretch = true;
            stretchStart = t;
            stretchPeak = { t, n };
        }
        else if (n > stretchPeak.value)
        {
            stretchPeak = { t, n };
        }
    };

    sumLags();

    for (int t = minLag; t <= maxLag; ++t)
        visitLag (t, lagSums[(size_t) (t - minLag)]);

    if (inStretch)
        closeStretch();

    for (const auto& key : keyMaxima)
    {
        if (key.value >= kKeyMaximumThreshold * largest)
        {
            pitchClarity = std::clamp (key.value, 0.0f, 1.0f);
            f0 = (float) (rate / key.lag);
            return;
        }
    }
}

void PitchDetector::sumLags() noexcept
{
    const int W = windowLength;
    const int numLags = maxLag - minLag + 1;
    double* fd = frameValues.data();

    for (int i = 0; i < W; ++i)
        fd[i] = (double) frame[(size_t) i];

    if (laneWidth == LaneWidth::eight)
    {
        widest::sumLagProducts (fd, W, minLag, numLags, shiftedFrames.data() + shiftedFramesOffset, lagSums.data());
        return;
    }

    if (laneWidth == LaneWidth::four)
    {
        for (int t0 = minLag; t0 <= maxLag; t0 += wide::kLagsPerCall)
            wide::sumLagProducts (fd, t0, W - t0, lagSums.data() + (t0 - minLag));

        return;
    }

    // The window again from its second sample on, so that every pair of neighbours (f[m], f[m + 1])
    // sits at an aligned place in one of the two.
    double* fdFromSecond = frameValuesFromSecond.data();

    for (int i = 0; i + 1 < W; ++i)
        fdFromSecond[i] = fd[i + 1];

    fdFromSecond[W - 1] = 0.0;

    for (int t0 = minLag; t0 <= maxLag; t0 += kLagsPerPass)
    {
        // Neighbouring lags side by side in the lanes; each lag still sums in order of j.
        // Pair (f[j + t0], f[j + t0 + 1]) of an even j starts at atEvenJ + j, of an odd j at atOddJ + j.
        const bool evenStart = (t0 % 2) == 0;
        const double* atEvenJ = evenStart ? fd + t0 : fdFromSecond + (t0 - 1);
        const double* atOddJ = evenStart ? fdFromSecond + (t0 - 1) : fd + t0;
        DoubleLanes acc[kLagRegisters];

        for (auto& a : acc)
            a = DoubleLanes::expand (0.0);

        for (int j = 0; j < W - t0; ++j)
        {
            const auto a = DoubleLanes::expand (fd[j]);
            const double* pairs = ((j & 1) == 0 ? atEvenJ : atOddJ) + j;
            accumulateLags (acc, a, pairs, std::make_index_sequence<kLagRegisters>());
        }

        for (int r = 0; r < kLagRegisters; ++r)
            acc[r].copyToRawArray (lagSums.data() + (t0 - minLag) + r * kLanes);
    }
}
