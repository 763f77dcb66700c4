/*
 * Tests two things: the curve solver, and the processor's static EQ. The solver fits the EQ band
 * gains so that their summed response matches a target on a finer grid, advancing one iteration
 * per step call. The static EQ glides its gains toward target times clarity on each control tick,
 * snaps them when they are close, and redesigns a band's filters only once it has moved far enough
 * from its last design. Helpers compute the summed EQ response and start a fit from the target's
 * even grid points.
 */
#include <gtest/gtest.h>

#include "CurveSolver.h"
#include "EngineSignals.h"
#include "ProcessorDriver.h"
#include "VandelProcessor.h"

#include <cmath>

namespace
{
// The sections run in series, so their decibel responses add.
double eqResponseAt (const float (&gains)[kNumEqBands], double hz, double rate)
{
    double sum = 0.0;
    for (int j = 0; j < kNumEqBands; ++j)
        sum += biquadResponseDb (makeEqBandBiquad (j, gains[j], rate), hz, rate);
    return sum;
}

// Band i sits two-thirds of an octave above band i - 1 (band 3 is at 400 Hz), and it is checked
// against grid point 2i.
double bandPointHz (int i) { return 100.0 * std::pow (2.0, 2.0 * i / 3.0); }

CurveSolver startedFrom (const float (&target)[kNumGridBands])
{
    CurveSolver s;
    std::copy (std::begin (target), std::end (target), s.target);
    for (int i = 0; i < kNumEqBands; ++i)
        s.gainDb[i] = target[2 * i];
    // Iteration 0 starts a fit, while iteration equal to kSolverIterations means idle.
    s.iteration = 0;
    return s;
}

// Runs a started fit; returns how many calls reported completion.
int runFit (CurveSolver& s, double rate)
{
    int completions = 0;
    // A fit reports completion on one call only, so the count shows whether it finished within
    // twenty calls.
    for (int k = 0; k < 20; ++k)
        completions += s.step (rate) ? 1 : 0;
    return completions;
}
} // namespace

TEST (CurveSolver, IdleFitDoesNothing)
{
    CurveSolver s;
    s.gainDb[3] = 2.0f;
    s.target[6] = 5.0f;
    // A default solver is idle: step reports nothing and leaves the gains alone.
    EXPECT_FALSE (s.step (48000.0));
    EXPECT_EQ (s.gainDb[3], 2.0f);
    EXPECT_EQ (s.iteration, kSolverIterations);
}

TEST (CurveSolver, FlatTargetStaysFlat)
{
    const float target[kNumGridBands] {};
    auto s = startedFrom (target);
    EXPECT_EQ (runFit (s, 48000.0), 1);

    for (const float g : s.gainDb)
        EXPECT_EQ (g, 0.0f);
}

TEST (CurveSolver, FitsTheEqToTheTargetWithinAHundredthOfADecibel)
{
    float target[kNumGridBands] {};
    for (int j = 13; j <= 18; ++j) target[j] = 3.0f;
    for (int j = 3; j <= 6; ++j)   target[j] = -4.0f;

    auto s = startedFrom (target);

    for (int k = 0; k < kSolverIterations - 1; ++k)
        ASSERT_FALSE (s.step (48000.0));

    // Completion is reported on the kSolverIterations-th call only, and the next call finds the
    // solver idle again.
    EXPECT_TRUE (s.step (48000.0));
    EXPECT_FALSE (s.step (48000.0));

    for (int i = 0; i < kNumEqBands; ++i)
        EXPECT_NEAR (eqResponseAt (s.gainDb, bandPointHz (i), 48000.0), target[2 * i], 0.01) << "band " << i;
}

TEST (CurveSolver, GainsNeverLeaveNineDecibels)
{
    for (const float extreme : { 40.0f, -40.0f })
    {
        float target[kNumGridBands];
        for (int j = 0; j < kNumGridBands; ++j)
            target[j] = (j % 4 < 2) ? extreme : -extreme;

        auto s = startedFrom (target);
        for (auto& g : s.gainDb)
            g = 0.0f;

        for (int k = 0; k < kSolverIterations; ++k)
        {
            s.step (44100.0);
            for (const float g : s.gainDb)
                ASSERT_LE (std::abs (g), 9.0f);
        }

        EXPECT_EQ (std::abs (s.gainDb[0]), 9.0f);
    }
}

//==============================================================================
class StaticEq : public testing::Test
{
protected:
    void SetUp() override { p.prepareToPlay (48000.0, 512); }

    VandelProcessor p;
};

TEST_F (StaticEq, GlidesTowardTargetTimesClarityWithPointThreeSeconds)
{
    p.clarityValue = 0.5f;
    for (int i = 0; i < kNumEqBands; ++i)
        p.eqTargetDb[i] = 6.0f;

    // 0.3 s at one tick per 16 samples is 900 ticks.
    for (int k = 0; k < 900; ++k)
        p.smoothStaticEq();

    // 900 ticks of 16 samples make 0.3 s, one time constant. The gain is 3 * (1 - e^-1) ≈ 1.896
    // dB, where 3 dB is the 6 dB target times clarity 0.5.
    EXPECT_NEAR (p.eqGainDb[4], 3.0 * (1.0 - std::exp (-1.0)), 0.01);

    for (int k = 0; k < 9000; ++k)
        p.smoothStaticEq();

    for (int i = 0; i < kNumEqBands; ++i)
    {
        // After 9000 more ticks the glide has snapped to exactly 3 dB, and the display, the
        // applied value and the channel 1 coefficients all follow.
        EXPECT_EQ (p.eqGainDb[i], 3.0f);
        EXPECT_EQ (p.display.staticGainDb[i].load(), 3.0f);
        EXPECT_EQ (p.eqAppliedDb[i], 3.0f);
    }

    const auto c = makeEqBandBiquad (4, 3.0, 48000.0);
    EXPECT_EQ (p.chain[1][4].b0, c.b0);
    EXPECT_EQ (p.chain[1][4].a2, c.a2);
}

TEST_F (StaticEq, SnapsWithinFiveThousandthsAndRedesignsFromOneHundredth)
{
    p.clarityValue = 1.0f;
    p.eqTargetDb[2] = 1.0f;
    // A 0.004 dB gap is within the snap range, while band 7's 0.1 dB gap is not.
    p.eqGainDb[2] = 1.0f - 0.004f;
    p.eqAppliedDb[2] = p.eqGainDb[2];
    p.eqTargetDb[7] = 1.0f;
    p.eqGainDb[7] = 0.9f;
    p.eqAppliedDb[7] = 0.9f;

    p.smoothStaticEq();
    EXPECT_EQ (p.eqGainDb[2], 1.0f);
    EXPECT_LT (p.eqGainDb[7], 1.0f);

    // Band 2 moved 0.004 dB since its design, band 7 only about 0.0001 dB: neither is redesigned.
    EXPECT_EQ (p.eqAppliedDb[2], 1.0f - 0.004f);
    EXPECT_EQ (p.eqAppliedDb[7], 0.9f);
    EXPECT_EQ (p.display.staticGainDb[2].load(), 1.0f);

    // Band 7 is redesigned on the first tick that takes it 0.01 dB from its last design.
    int ticks = 0;
    // At first each tick closes about 0.1 * (1 - e^(-16/14400)) ≈ 0.00011 dB of band 7's gap, so
    // the 0.01 dB redesign threshold falls near tick 95. The cap of 1000 ticks stops the loop if
    // it never arrives.
    while (p.eqAppliedDb[7] == 0.9f && ticks < 1000)
    {
        const float before = p.eqGainDb[7];
        p.smoothStaticEq();
        ++ticks;

        if (p.eqAppliedDb[7] != 0.9f)
        {
            EXPECT_GE (p.eqGainDb[7] - 0.9f, 0.01f);
            EXPECT_LT (before - 0.9f, 0.01f);
        }
    }

    EXPECT_EQ (p.eqAppliedDb[7], p.eqGainDb[7]);
    EXPECT_EQ (p.chain[0][7].b0, makeEqBandBiquad (7, p.eqGainDb[7], 48000.0).b0);
}

TEST_F (StaticEq, SettledEqPublishesNothing)
{
    // The first tick settles the all-zero EQ, so the second finds nothing moved and must not
    // overwrite the planted 42.
    p.smoothStaticEq();
    p.display.staticGainDb[5].store (42.0f);
    p.smoothStaticEq();
    EXPECT_EQ (p.display.staticGainDb[5].load(), 42.0f);
}

TEST_F (StaticEq, ForcedApplyRedesignsKeepingState)
{
    p.eqGainDb[9] = 4.0f;
    p.eqAppliedDb[9] = 4.0f;
    p.chain[0][9].z1 = 0.25;
    // Gain and applied value agree, so an unforced apply finds no change and keeps the old
    // coefficients.
    p.applyStaticEq (false);
    EXPECT_NE (p.chain[0][9].b0, makeEqBandBiquad (9, 4.0, 48000.0).b0);

    // A forced apply redesigns from the applied gain, keeps the section's z1 state, and publishes
    // the gain to the display.
    p.applyStaticEq (true);
    EXPECT_EQ (p.chain[0][9].b0, makeEqBandBiquad (9, 4.0, 48000.0).b0);
    EXPECT_EQ (p.chain[0][9].z1, 0.25);
    EXPECT_EQ (p.display.staticGainDb[9].load(), 4.0f);
}

TEST_F (StaticEq, ClarityScalesTheCorrectionAtTheBlockStart)
{
    for (int i = 0; i < kNumEqBands; ++i)
        p.eqTargetDb[i] = (float) (i - 5);

    vandel::test::setParameter (p, "clarity", 0.5f);
    // The test expects the block start to take the new clarity at once, so after 64 samples the
    // display shows half of each target.
    p.eqDirty = true;
    long long index = 0;
    vandel::test::runSignal (p, 64, 64, index, [] (long long) { return 0.0; });

    for (int i = 0; i < kNumEqBands; ++i)
        EXPECT_FLOAT_EQ (p.display.staticGainDb[i].load(), 0.5f * (float) (i - 5)) << i;

    // Clarity 0 glides to flat rather than jumping.
    vandel::test::setParameter (p, "clarity", 0.0f);
    vandel::test::runSignal (p, 4800, 480, index, [] (long long) { return 0.0; });
    // 4800 samples make 300 ticks. Band 0 starts at 0.5 * -5 = -2.5 dB and glides to -2.5 *
    // e^(-1/3) ≈ -1.79 dB.
    EXPECT_NEAR (p.eqGainDb[0], -2.5 * std::exp (-300.0 * 16.0 / (0.3 * 48000.0)), 0.01);

    vandel::test::runSignal (p, 48000 * 4, 480, index, [] (long long) { return 0.0; });
    // Four more seconds end the glide with a snap to exactly 0.
    for (const float g : p.eqGainDb)
        EXPECT_EQ (g, 0.0f);
}
