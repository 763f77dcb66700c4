/*
 * Unit tests of learnStep, updateTargetCurve and finishLearningEarly, driven by writing band
 * outputs, envelopes and honk frame sums straight into a processor prepared at 48 kHz instead of
 * playing audio. Each learnStep reads the frame then in place, and the first step sets learnedSec
 * to 0.01. setFrame puts levels at kVocalReference plus a shift, so expected tones follow as
 * running means of the shifts. Some tests set solver, counter or profile fields directly to reach
 * a chosen point in learning.
 */
#include <gtest/gtest.h>

#include "EngineSignals.h"
#include "TargetCurve.h"
#include "VandelProcessor.h"

#include <cmath>

namespace
{
class Learning : public testing::Test
{
protected:
    void SetUp() override
    {
        p.prepareToPlay (48000.0, 512);
        // Every test starts from a reference frame with flat honk sections at power 1.
        setFrame (0.0f, 1.0);
    }

    // A frame whose band levels are the reference plus shift, with flat honk sections at honkLevel.
    void setFrame (float shift, double honkPower)
    {
        for (int j = 0; j < kNumGridBands; ++j)
            p.bands.outputs[j] = kVocalReference[j] + shift;

        // Fixed group levels of -20 and -30 dB; their mean of -25 dB is what honk is measured
        // against.
        p.bands.outputs[kLowGroupOutput] = -20.0f;
        p.bands.outputs[kPresenceGroupOutput] = -30.0f;
        p.bands.presenceEnv = 0.01;
        p.bands.totalEnv = 0.1;

        for (int k = kHonkFirstSection; k <= kHonkLastSection; ++k)
            p.honkBands.frameSum[k] = honkPower * p.bands.frameLength;
    }

    VandelProcessor p;
};

// Sums linear powers 10^(L/10) over levels first to last inclusive, as used to check the lvp and
// bright ratios.
double powerSum (const float* levels, int first, int last)
{
    double sum = 0.0;
    for (int j = first; j <= last; ++j)
        sum += std::pow (10.0, levels[j] / 10.0);
    return sum;
}
} // namespace

TEST_F (Learning, FirstStepTakesTheFrameAndLaterStepsAverage)
{
    p.learnStep();
    const auto& v = p.activeProfile;
    const float* out = p.bands.outputs;

    EXPECT_FLOAT_EQ (v.learnedSec, 0.01f);
    EXPECT_FLOAT_EQ (v.honkSec, 0.01f);
    EXPECT_FLOAT_EQ (v.tone[4], out[4]);
    EXPECT_NEAR (v.lvp, 10.0 * std::log10 (powerSum (out, 2, 7) / powerSum (out, 13, 17)), 1e-4);
    EXPECT_NEAR (v.bright, 10.0 * std::log10 (powerSum (out, 17, 20) / powerSum (out, 2, 10)), 1e-4);
    // presenceEnv over totalEnv is 0.01 / 0.1, and 10 log10 of 0.1 is -10 dB.
    EXPECT_NEAR (v.pvc, -10.0f, 1e-4f);
    // Eight sections at 0 dB sum to 9.03 dB, against the mean of -20 and -30 dB.
    EXPECT_NEAR (v.honk, 10.0 * std::log10 (8.0) + 25.0, 1e-4);

    setFrame (3.0f, 1.0);
    p.bands.presenceEnv = 0.1;
    p.learnStep();
    // The mean of shifts 0 and 3 is 1.5, and pvc averages -10 with 10 log10(0.1 / 0.1) = 0 to give
    // -5; the third frame makes the mean shift (0 + 3 + 6) / 3 = 3.
    EXPECT_NEAR (v.tone[4], kVocalReference[4] + 1.5f, 1e-5f);
    EXPECT_NEAR (v.pvc, -5.0f, 1e-4f);

    setFrame (6.0f, 1.0);
    p.learnStep();
    EXPECT_NEAR (v.tone[9], kVocalReference[9] + 3.0f, 1e-5f);
}

TEST_F (Learning, PeakyFramesDoNotTeachHonk)
{
    // One section is raised by peakDb: a 9 dB peak keeps the frame out of honk learning, while 7.5
    // and 0 dB count; learnedSec advances in every case.
    const struct { double peakDb; bool counts; } cases[] = { { 9.0, false }, { 7.5, true }, { 0.0, true } };

    for (const auto& c : cases)
    {
        p.activeProfile = {};
        setFrame (0.0f, 1.0);
        p.honkBands.frameSum[6] *= std::pow (10.0, c.peakDb / 10.0);
        p.learnStep();
        EXPECT_FLOAT_EQ (p.activeProfile.learnedSec, 0.01f) << c.peakDb;
        EXPECT_EQ (p.activeProfile.honkSec > 0.0f, c.counts) << c.peakDb;
        EXPECT_EQ (p.activeProfile.honk != 0.0f, c.counts) << c.peakDb;
    }
}

TEST_F (Learning, EndsAfterExactly3000VoicedFrames)
{
    auto& v = p.activeProfile;

    for (int k = 0; k < 2999; ++k)
        p.learnStep();

    // After 2999 steps of 0.01 s learning has not ended; the 3000th step ends it.
    EXPECT_LT (v.learnedSec, kLearnSeconds);
    p.learnStep();
    EXPECT_GE (v.learnedSec, kLearnSeconds);
}

TEST_F (Learning, CurveFollowsEvery25StepsAndOnTheLastOne)
{
    auto& v = p.activeProfile;
    v.learnedSec = 5.0f;

    for (int k = 1; k <= 60; ++k)
    {
        // Set before each step, because a step that starts a new fit resets iteration to 0, which
        // is how an update is detected.
        p.solver.iteration = kSolverIterations;
        p.learnStep();
        const bool updated = p.solver.iteration == 0;
        EXPECT_EQ (updated, k % 25 == 0) << k;
        EXPECT_EQ (p.curveStepCounter, k % 25) << k;
    }

    // 29.985 + 0.01 is still short of the end, so only the counter moves. The next step ends
    // learning and fits at once, though the counter stands at 4, then resets the counter.
    v.learnedSec = 29.985f;
    p.curveStepCounter = 3;
    p.learnStep();
    EXPECT_EQ (p.curveStepCounter, 4);
    p.solver.iteration = kSolverIterations;
    p.learnStep();
    EXPECT_GE (v.learnedSec, kLearnSeconds);
    EXPECT_EQ (p.curveStepCounter, 0);
    EXPECT_EQ (p.solver.iteration, 0);
}

TEST_F (Learning, TargetCurveFadesInFromTwoToEightSeconds)
{
    auto& v = p.activeProfile;
    for (int j = 0; j < kNumGridBands; ++j)
        v.tone[j] = kVocalReference[j];
    v.tone[5] += 8.0f;  // boomy at 317 Hz
    v.tone[14] -= 4.0f; // dark at 2.5 kHz

    // Before two seconds every target stays 0 and no fit starts.
    v.learnedSec = 1.9f;
    p.updateTargetCurve (true);
    for (const float t : p.eqTargetDb)
        EXPECT_EQ (t, 0.0f);
    EXPECT_EQ (p.solver.iteration, kSolverIterations);
    EXPECT_EQ (p.activeMudBand, 5);
    EXPECT_EQ (p.activeHonkBand, 10);

    v.learnedSec = 5.0f;
    p.dynAppliedDb[0] = 0.0f;
    // At 5 s the curve is (5 - 2) / (8 - 2) = 0.5 of the way in, and with an immediate update each
    // target is the solver gain times 0.5.
    p.updateTargetCurve (true);
    EXPECT_FLOAT_EQ (p.curveAmount, 0.5f);
    EXPECT_EQ (p.solver.iteration, kSolverIterations);
    for (int i = 0; i < kNumEqBands; ++i)
        EXPECT_EQ (p.eqTargetDb[i], 0.5f * p.solver.gainDb[i]);

    EXPECT_LT (p.eqTargetDb[2], -0.2f);  // band 2 sits at 252 Hz, next to the boom
    EXPECT_GT (p.eqTargetDb[7], 0.2f);   // band 7 sits at 2540 Hz

    // The mud dip moved to the boom's band and its section is due for a redesign; honk stays.
    EXPECT_EQ (p.activeMudBand, 5);
    EXPECT_EQ (p.display.mudBand.load(), 5);
    v.tone[5] -= 8.0f;
    v.tone[4] += 8.0f;
    p.updateTargetCurve (true);
    EXPECT_EQ (p.activeMudBand, 4);
    EXPECT_EQ (p.display.mudBand.load(), 4);
    // The section of a mud band that has moved is marked for a redesign: dynAppliedDb[0] goes from
    // 0 to 1000.
    EXPECT_EQ (p.dynAppliedDb[0], 1000.0f);
    EXPECT_EQ (p.activeHonkBand, 10);

    // Not immediate: the old targets stand until the fit's last step.
    const float before = p.eqTargetDb[2];
    v.learnedSec = 8.0f;
    // A non-immediate update starts a new fit but leaves the old targets in place.
    p.updateTargetCurve (false);
    EXPECT_EQ (p.solver.iteration, 0);
    EXPECT_EQ (p.eqTargetDb[2], before);
}

TEST_F (Learning, TransportStartFinishesLearningFromTenSeconds)
{
    // From 10 s on, learning jumps to 30 s and sets ringsSet; below 10 s nothing is learned. Every
    // case clears tickCounter and marks eqDirty.
    const struct { float learned; float after; } cases[] = {
        { 12.0f, 30.0f }, { 10.0f, 30.0f }, { 9.9f, 9.9f }, { 8.0f, 8.0f }, { 30.0f, 30.0f },
    };

    for (const auto& c : cases)
    {
        p.activeProfile = {};
        p.activeProfile.learnedSec = c.learned;
        p.tickCounter = 7;
        p.eqDirty = false;

        p.finishLearningEarly();

        EXPECT_EQ (p.activeProfile.learnedSec, c.after) << c.learned;
        EXPECT_EQ (p.activeProfile.ringsSet, c.after >= 30.0f) << c.learned;
        EXPECT_EQ (p.tickCounter, 0) << c.learned;
        EXPECT_TRUE (p.eqDirty) << c.learned;
    }
}
