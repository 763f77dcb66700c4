/*
 * Turns a learned per-band tone into a correction curve in dB per grid band. The tone's difference
 * from kVocalReference is centred on its mean over the mid bands. Then 0.7 of the mismatch is
 * asked for, each band is smoothed with its neighbours and clamped to its region's limits. Bands
 * that overlap the singer's pitch range are lifted to no deeper than -2 dB. findDipBand then picks
 * the deepest cut in a range of that curve.
 */
#include "TargetCurve.h"
#include "FilterDesign.h"

#include <algorithm>
#include <cmath>

const float kVocalReference[kNumGridBands] = {
    -13.4f, -10.6f, -7.4f, -4.1f, -3.0f, -2.3f, -0.1f, 1.3f, 1.3f, 0.8f, 0.5f,
    -0.9f, -1.3f, -2.8f, -4.1f, -6.1f, -8.7f, -11.1f, -12.9f, -15.5f, -18.7f
};

namespace
{
// Share of each band's mismatch that the curve corrects: a band 10 dB above the centred reference
// asks for -7 dB before smoothing and clamping.
constexpr float kCorrectionShare = 0.7f;
// Cuts in guarded pitch bands are raised to this level; boosts there are left alone.
constexpr float kPitchGuardFloorDb = -2.0f;
// The pitch guard runs only when the lowest pitch is at or above this, so a pitchLo of zero or
// anything under 200 Hz skips it.
constexpr float kPitchGuardMinHz = 200.0f;
// A band must cut deeper than this to count as a dip; shallower curves keep the caller's default
// index.
constexpr float kDipThresholdDb = -0.5f;

struct BandLimits
{
    float lo, hi;
};

// The checks run in rising order and the first match wins, so 1000 Hz falls to the third row and
// gets [-4, +1.5] dB.
BandLimits limitsFor (double centreHz) noexcept
{
    if (centreHz < 190.0)  return { -6.0f, 0.0f };
    if (centreHz < 620.0)  return { -6.0f, 1.0f };
    if (centreHz < 1700.0) return { -4.0f, 1.5f };
    if (centreHz < 7000.0) return { -2.5f, 3.5f };
    return { -2.0f, 2.5f };
}

// The broadband offset is taken over the mids, so the curve follows shape rather than loudness.
bool isOffsetBand (double centreHz) noexcept { return centreHz > 490.0 && centreHz < 2100.0; }

// Bands where a sung fundamental may sit; a deep cut there thins the voice.
bool isPitchGuardBand (double centreHz) noexcept { return centreHz > 190.0 && centreHz < 620.0; }
} // namespace

GridCurve buildTargetCurve (const float tone[kNumGridBands], float pitchLo, float pitchHi) noexcept
{
    // Tone minus reference per band; positive means the voice has too much there.
    float diff[kNumGridBands];

    // A band level that is not finite (a damaged restored profile) counts as matching the
    // reference, so it cannot turn the whole correction into NaN.
    for (int j = 0; j < kNumGridBands; ++j)
        diff[j] = std::isfinite (tone[j]) ? tone[j] - kVocalReference[j] : 0.0f;

    double offsetSum = 0.0;
    int offsetCount = 0;

    for (int j = 0; j < kNumGridBands; ++j)
    {
        if (isOffsetBand (gridCentreHz (j)))
        {
            offsetSum += diff[j];
            ++offsetCount;
        }
    }

    // With no mid band on the grid the divisor stays 1 and the sum is 0, so the offset is 0
    // instead of a division by zero.
    const float offset = (float) (offsetSum / std::max (1, offsetCount));

    float c[kNumGridBands];

    // Example: offset +1 dB and diff +4 dB give (1 - 4) * 0.7 = -2.1 dB.
    for (int j = 0; j < kNumGridBands; ++j)
        c[j] = (offset - diff[j]) * kCorrectionShare;

    GridCurve out {};

    for (int j = 0; j < kNumGridBands; ++j)
    {
        // At the grid edges the missing neighbour is replaced by the band itself, so band 0 weighs
        // c[0] by 0.75 and c[1] by 0.25.
        const float below = c[std::max (j - 1, 0)];
        const float above = c[std::min (j + 1, kNumGridBands - 1)];
        // Example: c[j] = -2.1 with neighbours -1 and -3 gives -1.05 - 0.25 - 0.75 = -2.05 dB,
        // which is then clamped to the band's limits.
        const float s = 0.5f * c[j] + 0.25f * below + 0.25f * above;
        const auto limits = limitsFor (gridCentreHz (j));

        if (s > limits.hi)
            out[(size_t) j] = limits.hi;
        else if (s < limits.lo)
            out[(size_t) j] = limits.lo;
        else
            out[(size_t) j] = s;
    }

    if (pitchLo >= kPitchGuardMinHz)
    {
        // A band spans centre / 2^(1/6) to centre * 2^(1/6), about ±1.122×. A 250 Hz band covers
        // roughly 223–281 Hz, so a 200–240 Hz pitch range overlaps it and its cut is floored.
        const double halfBand = std::pow (2.0, 1.0 / 6.0);

        for (int j = 0; j < kNumGridBands; ++j)
        {
            const double centre = gridCentreHz (j);

            if (isPitchGuardBand (centre) && centre * halfBand > pitchLo && centre / halfBand < pitchHi)
                out[(size_t) j] = std::max (out[(size_t) j], kPitchGuardFloorDb);
        }
    }

    return out;
}

// Strict < keeps the earliest of equal cuts. An empty range (first > last) returns defaultIndex.
// first and last must lie inside the curve. Example: values -0.3, -1.2, -0.8 give the index of
// -1.2.
int findDipBand (const float curve[kNumGridBands], int first, int last, int defaultIndex) noexcept
{
    float best = kDipThresholdDb;
    int result = defaultIndex;

    for (int i = first; i <= last; ++i)
    {
        if (curve[i] < best)
        {
            best = curve[i];
            result = i;
        }
    }

    return result;
}
