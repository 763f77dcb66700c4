/*
 * Tests for buildTargetCurve and findDipBand, each built from the reference vocal shape plus
 * changes. A shape equal to the reference, even shifted by a constant, gives a flat curve. A
 * partial difference is corrected and smoothed, each region's limits hold even for wild input, and
 * cuts near the sung pitch stay gentle. findDipBand picks the deepest cut inside a band range.
 * Non-finite input still gives a finite curve.
 */
#include <gtest/gtest.h>

#include "TargetCurve.h"

#include <cmath>
#include <limits>
#include <random>

namespace
{
struct Limits { float lo, hi; };

// Expected bounds per band: bands 0–2, 3–7, 8–12, 13–18 and 19 upward each share one range.
Limits limitsOf (int j)
{
    if (j <= 2)  return { -6.0f, 0.0f };
    if (j <= 7)  return { -6.0f, 1.0f };
    if (j <= 12) return { -4.0f, 1.5f };
    if (j <= 18) return { -2.5f, 3.5f };
    return { -2.0f, 2.5f };
}

// A constant offset from the reference shape should change nothing in the curve.
GridCurve referencePlus (float offset)
{
    GridCurve tone;
    for (int j = 0; j < kNumGridBands; ++j)
        tone[(size_t) j] = kVocalReference[j] + offset;
    return tone;
}
} // namespace

TEST (TargetCurve, ReferenceShapeGivesAFlatCurve)
{
    for (const float offset : { 0.0f, 4.0f, -17.5f })
    {
        const auto tone = referencePlus (offset);
        const auto curve = buildTargetCurve (tone.data(), 0.0f, 0.0f);

        for (int j = 0; j < kNumGridBands; ++j)
            EXPECT_NEAR (curve[(size_t) j], 0.0f, 1e-5f) << offset << " band " << j;

        // With no cut in the range, findDipBand returns its last argument as the fallback band.
        EXPECT_EQ (findDipBand (curve.data(), 2, 7, 5), 5);
        EXPECT_EQ (findDipBand (curve.data(), 8, 12, 10), 10);
    }
}

TEST (TargetCurve, CorrectsSeventyPercentOfTheShapeWithSmoothing)
{
    // One band 2 dB too quiet in the presence region; the offset bands are untouched.
    auto tone = referencePlus (0.0f);
    tone[15] -= 2.0f;
    const auto curve = buildTargetCurve (tone.data(), 0.0f, 0.0f);

    // The 2 dB gap corrected by 70% is 1.4 dB; smoothing with weights 0.5, 0.25, 0.25 gives 0.7 at
    // band 15 and 0.35 on each neighbour.
    EXPECT_NEAR (curve[15], 0.7f, 1e-5f);
    EXPECT_NEAR (curve[14], 0.35f, 1e-5f);
    EXPECT_NEAR (curve[16], 0.35f, 1e-5f);
    EXPECT_NEAR (curve[13], 0.0f, 1e-6f);
}

TEST (TargetCurve, StaysWithinEachRegionsLimits)
{
    // A fixed seed keeps the 50 random trials the same on every run.
    std::mt19937 gen (7);
    std::uniform_real_distribution<float> wild (-40.0f, 40.0f);

    for (int trial = 0; trial < 50; ++trial)
    {
        GridCurve tone;
        for (auto& t : tone)
            t = wild (gen);

        const auto curve = buildTargetCurve (tone.data(), 0.0f, 0.0f);

        for (int j = 0; j < kNumGridBands; ++j)
        {
            EXPECT_GE (curve[(size_t) j], limitsOf (j).lo) << j;
            EXPECT_LE (curve[(size_t) j], limitsOf (j).hi) << j;
        }
    }

    // Far too dark everywhere above the mids: every band there reaches its upper limit.
    auto dark = referencePlus (0.0f);
    for (int j = 14; j < kNumGridBands; ++j)
        dark[(size_t) j] -= 20.0f;
    const auto lifted = buildTargetCurve (dark.data(), 0.0f, 0.0f);
    // Starts at 15 because band 14 is smoothed with band 13, which is left unchanged.
    for (int j = 15; j < kNumGridBands; ++j)
        EXPECT_EQ (lifted[(size_t) j], limitsOf (j).hi) << j;
}

TEST (TargetCurve, PitchGuardKeepsCutsNearTheSungPitchGentle)
{
    // Bands 4..6 far too loud: band 5 smooths to -7 dB and is limited to -6 dB.
    auto tone = referencePlus (0.0f);
    for (int j = 4; j <= 6; ++j)
        tone[(size_t) j] += 10.0f;

    // Only a pitch range overlapping band 5 softens its cut from -6 to -2 dB.
    const struct { float lo, hi, band5; } cases[] = {
        { 0.0f, 0.0f, -6.0f },       // no pitch range yet
        { 220.0f, 440.0f, -2.0f },   // 282.8..356.4 Hz overlaps the range
        { 190.0f, 440.0f, -6.0f },   // a low voice is never guarded
        { 400.0f, 800.0f, -6.0f },   // the range lies above the band
    };

    for (const auto& c : cases)
        EXPECT_EQ (buildTargetCurve (tone.data(), c.lo, c.hi)[5], c.band5) << c.lo << ".." << c.hi;

    // Bands outside 190..620 Hz are never guarded.
    auto boomy = referencePlus (0.0f);
    boomy[2] += 20.0f;
    EXPECT_EQ (buildTargetCurve (boomy.data(), 200.0f, 2000.0f)[2], -6.0f);
}

TEST (FindDipBand, PicksTheDeepestCutBelowHalfADecibel)
{
    // A cut of exactly -0.5 dB is not deep enough, so the fallback 5 is returned. Bands 8 and 1
    // lie outside 2..7 and are ignored.
    const struct { int index; float value; int expected; } single[] = {
        { 3, -0.5f, 5 }, { 3, -0.51f, 3 }, { 7, -3.0f, 7 }, { 8, -3.0f, 5 }, { 1, -3.0f, 5 },
    };

    for (const auto& c : single)
    {
        float curve[kNumGridBands] {};
        curve[c.index] = c.value;
        EXPECT_EQ (findDipBand (curve, 2, 7, 5), c.expected) << c.index << " " << c.value;
    }

    float ties[kNumGridBands] {};
    ties[4] = ties[6] = -2.0f;
    ties[5] = -1.0f;
    // Equal depths pick the lower band 4; once band 6 is deeper, it wins.
    EXPECT_EQ (findDipBand (ties, 2, 7, 5), 4);
    ties[6] = -2.5f;
    EXPECT_EQ (findDipBand (ties, 2, 7, 5), 6);
}

TEST (TargetCurve, NonFiniteBandLevelsLeaveTheCurveFinite)
{
    for (const float bad : { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN() })
    {
        auto tone = referencePlus (0.0f);
        // The non-finite bands must not spread into their neighbours or the offset, so the whole
        // curve stays flat.
        tone[10] = bad; // an offset band
        tone[18] = bad;
        const auto curve = buildTargetCurve (tone.data(), 0.0f, 0.0f);

        for (int j = 0; j < kNumGridBands; ++j)
            EXPECT_NEAR (curve[(size_t) j], 0.0f, 1e-5f) << bad << " band " << j;
    }
}
