/*
 * Tests of the live moves: the helpers smoothDynamicGain, tickCoefficient and LevelBound, then
 * updateDynamicBands and updateRingNotches on a processor prepared at 48 kHz whose envelopes and
 * profile are written directly. Each updateDynamicBands call is one control tick of 16 samples, so
 * 3000 ticks make one second. Moves are read from dynGainDb through the Move enum, and the
 * designed sections are checked in chain with biquadResponseDb: section 11 holds the mud peak, 14
 * the air shelf and 15 onward the ring notches.
 */
#include <gtest/gtest.h>

#include "FilterDesign.h"
#include "LiveMoves.h"
#include "VandelProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

TEST (SmoothDynamicGain, RedesignsOnlyPastFiveHundredthsOrOnSettling)
{
    // One-pole steps: 0 + 0.01 × (-3 - 0) = -0.03, which is within 0.05 dB of the design, so no
    // redesign. -0.03 + 0.01 × (-2.97) = -0.0597 is past it. A zero target settles to exactly 0
    // and redesigns; a -0.001 target only moves to -0.01882.
    const struct { float gain, applied, target, coef; float gainAfter; bool redesign; } cases[] = {
        { 0.0f, 0.0f, -3.0f, 0.01f, -0.03f, false },       // 0.03 dB from the design
        { -0.03f, 0.0f, -3.0f, 0.01f, -0.0597f, true },    // 0.0597 dB from the design
        { -0.019f, -0.019f, 0.0f, 0.01f, 0.0f, true },     // released and settled at exactly 0
        { -0.019f, -0.019f, -0.001f, 0.01f, -0.01882f, false }, // not released: no settling
        { 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, false },           // steady at 0
        { 0.0f, kForceRedesignDb, 0.0f, 0.5f, 0.0f, true }, // forced
    };

    for (const auto& c : cases)
    {
        float gain = c.gain, applied = c.applied;
        EXPECT_EQ (smoothDynamicGain (gain, applied, c.target, c.coef), c.redesign) << c.gain << " -> " << c.target;
        EXPECT_NEAR (gain, c.gainAfter, 1e-6f) << c.gain << " -> " << c.target;
        // On a redesign, applied takes the new gain; otherwise it keeps its value.
        EXPECT_EQ (applied, c.redesign ? gain : c.applied);
    }
}

TEST (TickCoefficient, IsTheOnePoleOfSixteenSamples)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const float tau : { 0.001f, 0.015f, 0.3f })
            EXPECT_NEAR (tickCoefficient (tau, rate), 1.0 - std::exp (-16.0 / (rate * tau)), 1e-6) << rate << " " << tau;
}

// The shortcut may only ever say "below" where the level worked out in full, in float as the moves
// do it, is below: swept densely across each limit, at levels from silence to far too loud.
TEST (LevelBound, SaysBelowOnlyWhereTheFullLevelIsBelow)
{
    // A fixed seed makes the sampled levels the same on every run.
    juce::Random random (7);

    for (const float limitDb : { -150.0f, -40.0f, -2.5f, 0.0f, 3.0f, 17.25f, 120.0f, 700.0f })
    {
        LevelBound bound;
        int missed = 0;

        for (int i = 0; i < 20000; ++i)
        {
            // Half the samples lie within 0.1 dB of the limit and half within 40 dB; den spans
            // 1e-16 to 1e8.
            const double offsetDb = (i % 2 == 0 ? 0.1 : 40.0) * (2.0 * random.nextDouble() - 1.0);
            const double den = std::pow (10.0, 24.0 * random.nextDouble() - 16.0);
            const double num = den * std::pow (10.0, ((double) limitDb + offsetDb) / 10.0);
            // Worked out in float, as the moves do it, so the bound is tested against float
            // rounding right at the limit.
            const float fullDb = (float) (10.0 * std::log10 (num / den)) - limitDb;

            if (bound.surelyBelow (num, den, limitDb))
                EXPECT_LT (fullDb, 0.0f) << limitDb << " " << offsetDb;
            else if (offsetDb < -0.03)
                ++missed; // well below, yet not said: the shortcut would save nothing
        }

        EXPECT_EQ (missed, 0) << limitDb;
    }

    LevelBound bound;
    // A NaN or infinite input is never reported as below.
    EXPECT_FALSE (bound.surelyBelow (std::numeric_limits<double>::quiet_NaN(), 1.0, 0.0f));
    EXPECT_FALSE (bound.surelyBelow (1.0, 1.0, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE (bound.surelyBelow (std::numeric_limits<double>::infinity(), 1.0, 0.0f));
}

//==============================================================================
namespace
{
// Indexes dynGainDb and dynAppliedDb.
enum Move { mudMove, honkMove, airMove, presenceMove };

class LiveMoves : public testing::Test
{
protected:
    void SetUp() override
    {
        p.prepareToPlay (48000.0, 512);
        setBands();
        p.activeProfile.honkSec = 5.0f;
        // A learned honk of 100 dB leaves no excess, so the honk dip stays at 0.
        p.activeProfile.honk = 100.0f; // no honk unless a test lowers it
    }

    // A voiced frame with every group at -30 dB.
    void setBands()
    {
        p.bands.voiced = true;
        // A power of 1e-3 is -30 dB.
        p.bands.lowEnv = p.bands.presenceEnv = 1e-3;
        p.bands.totalEnv = 1e-3;
        p.bands.airEnv = p.bands.bodyEnv = 1e-3;
    }

    // Clears the running state, which also clears the analysers, and sets the frame again.
    void restart()
    {
        // resetProcessing also clears the analysers, so the frame must be set again.
        p.resetProcessing();
        setBands();
    }

    // Runs ticks and returns the extreme gain of the move reached on the way.
    float run (int ticks, Move move, float mud = 1.0f, float resonance = 0.6f, float air = 1.0f,
               float clarity = 1.0f, float amount = 1.0f)
    {
        // Keeps the value farthest from zero, so tests can check that no tick overshoots a limit.
        float extreme = 0.0f;

        for (int k = 0; k < ticks; ++k)
        {
            p.updateDynamicBands (mud, resonance, air, clarity, amount);
            const float g = p.dynGainDb[move];
            extreme = std::abs (g) > std::abs (extreme) ? g : extreme;
        }

        return extreme;
    }

    static constexpr int oneSecond = 3000; // ticks at 48 kHz

    VandelProcessor p;
};

// Response in dB of one section at 48 kHz.
double responseOf (const Biquad& s, double hz)
{
    return biquadResponseDb ({ s.b0, s.b1, s.b2, s.a1, s.a2 }, hz, 48000.0);
}
} // namespace

TEST_F (LiveMoves, FirstTickAfterResetRedesignsEverySection)
{
    p.resetProcessing();
    // With amount 0 every applied gain is 0 after the first tick. The mud peak at 100 × 2^(5/3),
    // about 317 Hz, and the air shelf are checked in different channels, so both channels were
    // redesigned.
    run (1, mudMove, 1.0f, 0.6f, 1.0f, 1.0f, 0.0f);

    for (int m = 0; m < kNumLiveMoves; ++m)
        EXPECT_EQ (p.dynAppliedDb[m], 0.0f) << m;

    const auto mud = makePeakingBiquad (100.0 * std::pow (2.0, 5.0 / 3.0), 1.0, 0.0, 48000.0);
    EXPECT_EQ (p.chain[1][11].b1, mud.b1);
    EXPECT_EQ (p.chain[0][14].b1, makeHighShelfBiquad (7000.0, 0.7, 0.0, 48000.0).b1);
}

TEST_F (LiveMoves, MudDipIsLimitedBySixDecibelsTimesMudAndLetsGo)
{
    // 0 dB low against -30 dB presence.
    p.bands.lowEnv = 1.0; // 30 dB over presence against a learned balance of 0

    EXPECT_NEAR (run (oneSecond, mudMove, 1.0f), -6.0f, 1e-3f);
    EXPECT_GE (p.dynGainDb[mudMove], -6.0f);

    restart();
    p.bands.lowEnv = 1.0;
    // Mud 0.5 halves the limit to -3 dB. Amount 0.5 then moves the dip to -1.5 dB, and no tick on
    // the way goes past -3 dB.
    EXPECT_NEAR (run (oneSecond, mudMove, 0.5f), -3.0f, 1e-3f);
    EXPECT_GE (run (3 * oneSecond, mudMove, 0.5f, 0.6f, 1.0f, 1.0f, 0.5f), -3.0f);
    EXPECT_NEAR (p.dynGainDb[mudMove], -1.5f, 1e-3f);

    // 4 dB over the balance: 2 dB beyond the 2 dB allowance, half a decibel of dip per decibel.
    p.bands.lowEnv = 1e-3 * std::pow (10.0, 0.4);
    run (oneSecond, mudMove);
    EXPECT_NEAR (p.dynGainDb[mudMove], -1.0f, 1e-3f);
    // The designed mud section's response at its centre equals the applied gain.
    EXPECT_NEAR (responseOf (p.chain[0][11], 100.0 * std::pow (2.0, 5.0 / 3.0)), p.dynAppliedDb[mudMove], 1e-6);

    // Unvoiced frames release the dip to exactly 0, and the section is redesigned at 0.
    p.bands.voiced = false;
    run (oneSecond, mudMove);
    EXPECT_EQ (p.dynGainDb[mudMove], 0.0f);
    EXPECT_EQ (p.dynAppliedDb[mudMove], 0.0f);
}

TEST_F (LiveMoves, HonkDipNeedsASecondOfHonkAndNoDominantPartial)
{
    p.activeProfile.honk = 0.0f;
    for (int k = kHonkFirstSection; k <= kHonkLastSection; ++k)
        p.honkBands.smoothed[k] = 1.0;

    // A dip needs more than one second of learned honk: 1.0 s gives none and 1.01 s does. Peaks
    // are above the mean of the eight section levels in dB: 8.6 - 8.6 / 8 = 7.525 dB, while 7.9 -
    // 7.9 / 8 = 6.9 dB.
    const struct { float honkSec; double peakDb; float expected; } cases[] = {
        { 5.0f, 0.0f, -3.6f },  // the limit: 6 dB times resonance 0.6
        { 1.0f, 0.0f, 0.0f },
        { 1.01f, 0.0f, -3.6f },
        { 5.0f, 8.6, 0.0f },    // strongest section 7.5 dB above the mean
        { 5.0f, 7.9, -3.6f },   // 6.9 dB above
    };

    for (const auto& c : cases)
    {
        restart();
        for (int k = kHonkFirstSection; k <= kHonkLastSection; ++k)
            p.honkBands.smoothed[k] = 1.0;
        p.activeProfile.honkSec = c.honkSec;
        p.honkBands.smoothed[6] = std::pow (10.0, c.peakDb / 10.0);
        const float extreme = run (oneSecond, honkMove);
        EXPECT_NEAR (p.dynGainDb[honkMove], c.expected, 1e-3f) << c.honkSec << " " << c.peakDb;
        EXPECT_GE (extreme, -3.6f);
    }
}

// The honk measure's shortcut against the measure worked out in full, around the learned level.
TEST_F (LiveMoves, HonkShortcutOnlyWhereTheFullExcessIsNegative)
{
    // Each draw sets the learned honk so that the full excess lies within 0.1 dB of zero. A
    // "below" from the shortcut must then be truly negative, and no answer may only come from an
    // excess above -0.02 dB. Over 5000 answers shows the shortcut fires often.
    juce::Random random (11);
    auto level = [] (double power) { return (float) (10.0 * std::log10 (power + 1e-20)); };
    int said = 0;

    for (int i = 0; i < 20000; ++i)
    {
        p.bands.lowEnv = std::pow (10.0, -8.0 * random.nextDouble());
        p.bands.presenceEnv = std::pow (10.0, -8.0 * random.nextDouble());
        float levels[kNumHonkSections];

        for (int k = 0; k < kNumHonkSections; ++k)
        {
            p.honkBands.smoothed[kHonkFirstSection + k] = std::pow (10.0, -8.0 * random.nextDouble());
            levels[k] = level (p.honkBands.smoothed[kHonkFirstSection + k]);
        }

        const float mean = (level (p.bands.lowEnv) + level (p.bands.presenceEnv)) / 2.0f;
        const float sumDb = powerSumDb (levels, 0, kNumHonkSections - 1);
        p.activeProfile.honk = sumDb - mean - 2.0f + (float) (0.2 * random.nextDouble() - 0.1);
        const float excess = sumDb - mean - p.activeProfile.honk - 2.0f;

        if (p.honkSurelyBelowLimit())
        {
            ++said;
            EXPECT_LT (excess, 0.0f) << i;
        }
        else
        {
            EXPECT_GT (excess, -0.02f) << i;
        }
    }

    EXPECT_GT (said, 5000);
}

TEST_F (LiveMoves, PresenceLiftFollowsTheTrackedDeficit)
{
    // A learned presence balance of 0 dB.
    p.activeProfile.pvc = 0.0f;

    // As the cases show, the lift is one decibel less than the deficit, capped at 6 dB and scaled
    // by clarity: 4 dB at clarity 0.5 gives 1.5.
    const struct { double deficitDb; float clarity; float expected; } cases[] = {
        { 7.0, 1.0f, 6.0f }, { 10.0, 1.0f, 6.0f }, { 4.0, 1.0f, 3.0f }, { 4.0, 0.5f, 1.5f }, { 1.0, 1.0f, 0.0f },
        { 7.0, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        restart();
        p.bands.presenceEnv = p.bands.totalEnv * std::pow (10.0, -c.deficitDb / 10.0);
        const float extreme = run (3 * oneSecond, presenceMove, 1.0f, 0.6f, 1.0f, c.clarity);
        EXPECT_NEAR (p.presenceTracker, (float) c.deficitDb, 1e-3f);
        EXPECT_NEAR (p.dynGainDb[presenceMove], c.expected, 1e-3f) << c.deficitDb << " " << c.clarity;
        EXPECT_LE (extreme, 6.0f);
        EXPECT_GE (extreme, 0.0f);
    }
}

TEST_F (LiveMoves, PresenceTrackerHoldsThroughShortGapsAndDecaysAfterHalfASecond)
{
    p.activeProfile.pvc = 0.0f;
    // 10^-0.5 is a 5 dB deficit.
    p.bands.presenceEnv = p.bands.totalEnv * std::pow (10.0, -0.5);
    run (3 * oneSecond, presenceMove);
    const float tracked = p.presenceTracker;
    ASSERT_NEAR (tracked, 5.0f, 1e-3f);

    p.bands.voiced = false;
    // 0.4 s unvoiced is a short gap: the tracker holds and the phrase time keeps counting.
    run (oneSecond * 4 / 10, presenceMove);
    EXPECT_EQ (p.presenceTracker, tracked);
    EXPECT_GT (p.phraseSeconds, 2.9f); // the phrase goes on after a short gap

    p.bands.voiced = true;
    run (1, presenceMove);
    EXPECT_GT (p.phraseSeconds, 2.9f);

    p.bands.voiced = false;
    // Decay begins just past 0.5 s unvoiced, and 0.3 s later about 1/e is left.
    run (oneSecond * 5 / 10 + 1, presenceMove); // just past half a second
    EXPECT_LT (p.presenceTracker, tracked);
    run (oneSecond * 3 / 10, presenceMove);     // another 0.3 s: about 1/e of the way to 0
    EXPECT_NEAR (p.presenceTracker, tracked * std::exp (-1.0f), 0.05f);

    // A new phrase tracks with 80 ms at first.
    p.bands.voiced = true;
    p.bands.presenceEnv = p.bands.totalEnv;
    run (1, presenceMove);
    EXPECT_LT (p.phraseSeconds, 0.001f);
    const float start = p.presenceTracker;
    // 240 ticks is 80 ms at 3000 ticks a second.
    run (240 - 1, presenceMove);
    EXPECT_NEAR (p.presenceTracker, start * std::exp (-1.0f), 0.02f);
}

TEST_F (LiveMoves, AirShelfLiftsUpToFiveDecibelsAndBacksOffWithinMilliseconds)
{
    // The lift is 5 dB up to 3 dB over-bright and falls linearly to 0 at 12 dB: 7.5 dB gives 5 ×
    // (12 - 7.5) / 9 = 2.5.
    const struct { double overBrightDb; float expected; } cases[] = {
        { 0.0, 5.0f }, { 3.0, 5.0f }, { 7.5, 2.5f }, { 12.0, 0.0f }, { 20.0, 0.0f },
    };

    for (const auto& c : cases)
    {
        restart();
        p.bands.airEnv = p.bands.bodyEnv * std::pow (10.0, c.overBrightDb / 10.0);
        run (oneSecond, airMove);
        EXPECT_NEAR (p.dynGainDb[airMove], c.expected, 1e-3f) << c.overBrightDb;
    }

    p.bands.airEnv = p.bands.bodyEnv;
    run (oneSecond, airMove, 1.0f, 0.6f, 0.5f);
    EXPECT_NEAR (p.dynGainDb[airMove], 2.5f, 1e-3f);

    // A sibilant: the shelf is gone within 10 ms.
    p.bands.airEnv = p.bands.bodyEnv * 100.0;
    // 30 ticks is 10 ms, and the air envelope is 20 dB over the body envelope.
    run (30, airMove);
    EXPECT_EQ (p.dynGainDb[airMove], 0.0f);
}

TEST_F (LiveMoves, NothingMovesBeforeTwoSecondsAreLearned)
{
    p.bands.lowEnv = 1.0;
    p.bands.presenceEnv = 1e-5;
    p.activeProfile.honk = -100.0f;

    for (int k = kHonkFirstSection; k <= kHonkLastSection; ++k)
        p.honkBands.smoothed[k] = 1.0;

    // With amount 1 the extreme inputs drive all four moves well away from 0.
    run (oneSecond, mudMove);
    ASSERT_LT (p.dynGainDb[mudMove], -1.0f);
    ASSERT_LT (p.dynGainDb[honkMove], -1.0f);
    ASSERT_GT (p.dynGainDb[airMove], 1.0f);
    ASSERT_GT (p.dynGainDb[presenceMove], 1.0f);

    // Amount 0 then brings every move back to exactly 0 within two seconds.
    run (2 * oneSecond, mudMove, 1.0f, 0.6f, 1.0f, 1.0f, 0.0f);

    for (int m = 0; m < kNumLiveMoves; ++m)
        EXPECT_EQ (p.dynGainDb[m], 0.0f) << m;
}

//==============================================================================
class RingNotches : public LiveMoves
{
protected:
    void setRings()
    {
        auto& v = p.activeProfile;
        v.ringsSet = true;
        v.ringCount = 3;
        v.rings[0] = { 2000.0f, 3.0f };
        v.rings[1] = { 3000.0f, 5.5f };
        v.rings[2] = { 4000.0f, 10.0f };
        // The count is 3, so this fourth ring must be ignored.
        v.rings[3] = { 5000.0f, 4.0f }; // beyond the count
    }
};

TEST_F (RingNotches, DepthFollowsStrengthAndResonance)
{
    setRings();
    p.updateRingNotches (0.6f, true);

    const float freqs[] = { 2000.0f, 3000.0f, 4000.0f, 0.0f };
    // Cuts at resonance 0.6: strength 3 gives -1.17 dB, 5.5 gives -7.15 dB, and 10 is held at -8
    // dB.
    const float cuts[] = { -1.17f, -7.15f, -8.0f, 0.0f };

    for (int i = 0; i < kMaxRings; ++i)
    {
        EXPECT_EQ (p.display.ringFreqHz[i].load(), freqs[i]) << i;
        EXPECT_NEAR (p.display.ringGainDb[i].load(), cuts[i], 1e-5f) << i;
    }

    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR (responseOf (p.chain[1][15 + i], freqs[i]), cuts[i], 1e-4) << i;

    // The fourth slot stays a unity pass-through.
    EXPECT_EQ (p.chain[0][18].b0, 1.0);
    EXPECT_EQ (p.chain[0][18].a1, 0.0);

    // At resonance 0 the frequencies still show, but every cut is 0 and the sections are flat.
    p.updateRingNotches (0.0f, true);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (p.display.ringFreqHz[i].load(), freqs[i]);
        EXPECT_EQ (p.display.ringGainDb[i].load(), 0.0f);
        EXPECT_NEAR (responseOf (p.chain[0][15 + i], freqs[i]), 0.0, 1e-12);
    }
}

TEST_F (RingNotches, UnsetRingsAreUnitySections)
{
    setRings();
    p.activeProfile.ringsSet = false;
    p.updateRingNotches (0.6f, true);

    for (int i = 0; i < kMaxRings; ++i)
    {
        EXPECT_EQ (p.display.ringFreqHz[i].load(), 0.0f);
        EXPECT_EQ (p.display.ringGainDb[i].load(), 0.0f);
        EXPECT_EQ (p.chain[1][15 + i].b0, 1.0);
        EXPECT_EQ (p.chain[1][15 + i].b2, 0.0);
    }
}

TEST_F (RingNotches, RedesignOnlyWhenResonanceMovesTwoThousandths)
{
    setRings();
    p.updateRingNotches (0.6f, true);
    // Marks filter memory that a redesign must keep.
    p.chain[0][16].z1 = 0.5;

    // A change of 0.001 is ignored and one of 0.003 is taken, with the cut scaling linearly with
    // resonance.
    p.updateRingNotches (0.601f, false);
    EXPECT_EQ (p.lastRingResonance, 0.6f);
    EXPECT_NEAR (p.display.ringGainDb[0].load(), -1.17f, 1e-5f);

    p.updateRingNotches (0.603f, false);
    EXPECT_EQ (p.lastRingResonance, 0.603f);
    EXPECT_NEAR (p.display.ringGainDb[0].load(), -1.17f * 0.603f / 0.6f, 1e-5f);
    EXPECT_EQ (p.chain[0][16].z1, 0.5);

    // A forced update picks up the new strength at the current resonance.
    p.activeProfile.rings[0].gainDb = 5.5f;
    p.updateRingNotches (0.603f, true);
    EXPECT_NEAR (p.display.ringGainDb[0].load(), -7.15f * 0.603f / 0.6f, 1e-4f);
}

TEST_F (RingNotches, OnlyAFiniteDepthCuts)
{
    // A strength whose depth overflows cuts nothing, as a negative or NaN one; the largest strength
    // whose depth stays finite at each "resonance" still gets the full 8 dB.
    const struct { float strength, resonance, cut; } cases[] = {
        { 3.4028234e38f, 0.6f, 0.0f },
        { 3.4028234e38f, 1.0f, 0.0f },
        { 3.4028234e38f, 0.0f, 0.0f },
        { 2.61755651e38f, 0.6f, -8.0f },
        { 2.61755672e38f, 0.6f, 0.0f },
        { 1.57053401e38f, 1.0f, -8.0f },
        { 1.57053411e38f, 1.0f, 0.0f },
        { -5.0f, 1.0f, 0.0f },
        { std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.strength << " dB at resonance " << c.resonance);
        p.activeProfile.ringsSet = true;
        p.activeProfile.ringCount = 1;
        p.activeProfile.rings[0] = { 2000.0f, c.strength };
        // For each case the cut shown and the section's response at 2000 Hz must agree.
        p.updateRingNotches (c.resonance, true);

        EXPECT_EQ (p.display.ringFreqHz[0].load(), 2000.0f);
        EXPECT_EQ (p.display.ringGainDb[0].load(), c.cut);
        EXPECT_NEAR (responseOf (p.chain[0][15], 2000.0), c.cut, 1e-4);
    }
}
