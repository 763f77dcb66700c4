/*
 * Learns a singer's profile from voiced 10 ms frames and turns it into correction targets. Each
 * frame updates running means of tone, level ratios and honk, and about every 25 frames the target
 * curve is rebuilt. updateTargetCurve seeds the solver from that curve and moves the mud and honk
 * centres to the curve's dips. finishLearningEarly cuts learning short when the transport starts.
 */
#include "VandelProcessor.h"
#include "LiveMoves.h"
#include "TargetCurve.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace
{
constexpr float kFrameSeconds = 0.01f;
constexpr int kCurveUpdateSteps = 25;
constexpr double kPeakyHonkDb = 7.0;

double ratioDb (double num, double den) noexcept { return 10.0 * std::log10 ((num + 1e-20) / (den + 1e-20)); }
} // namespace

void VandelProcessor::learnStep() noexcept
{
    auto& p = activeProfile;
    const float* outputs = bands.outputs;

    p.learnedSec += kFrameSeconds;
    // Frames learned so far; tone += (x - tone) / n keeps an exact running mean. Example: mean 2
    // after two frames, then 5 in the third gives 2 + 3/3 = 3.
    const float n = p.learnedSec / kFrameSeconds;

    for (int j = 0; j < kNumGridBands; ++j)
        p.tone[j] += (outputs[j] - p.tone[j]) / n;

    double lowPower = 0.0, presencePower = 0.0;

    // Power sums of bands 2–7 and 13–17 are compared as a dB ratio. The 1e-20 in ratioDb keeps
    // silent bands off log(0).
    for (int j = 2; j <= 7; ++j)
        lowPower += std::pow (10.0, (double) outputs[j] / 10.0);
    for (int j = 13; j <= 17; ++j)
        presencePower += std::pow (10.0, (double) outputs[j] / 10.0);

    p.lvp = (float) (p.lvp + (ratioDb (lowPower, presencePower) - p.lvp) / n);
    p.bright += (powerSumDb (outputs, 17, 20) - powerSumDb (outputs, 2, 10) - p.bright) / n;
    p.pvc = (float) (p.pvc + (ratioDb (bands.presenceEnv, bands.totalEnv) - p.pvc) / n);

    // Honk is learned only from frames where no single partial dominates the region.
    double honkLevels[kNumHonkSections];
    double levelSum = 0.0, levelMax = -1.0e300;

    for (int k = 0; k < kNumHonkSections; ++k)
    {
        const double level = 10.0 * std::log10 (honkBands.frameSum[kHonkFirstSection + k] / bands.frameLength + 1e-20);
        honkLevels[k] = level;
        levelSum += level;
        levelMax = std::max (levelMax, level);
    }

    // A frame is skipped when its loudest honk section stands more than 7 dB above the sections'
    // mean level.
    if (! (levelMax - levelSum / kNumHonkSections > kPeakyHonkDb))
    {
        p.honkSec += kFrameSeconds;
        const float m = p.honkSec / kFrameSeconds;

        double power = 0.0;

        for (const double level : honkLevels)
            power += std::pow (10.0, level / 10.0);

        // Honk is measured relative to the mean of the low and presence group levels, so overall
        // loudness cancels.
        const double h = 10.0 * std::log10 (power + 1e-20)
                       - ((double) outputs[kLowGroupOutput] + (double) outputs[kPresenceGroupOutput]) / 2.0;
        p.honk = (float) (p.honk + (h - p.honk) / m);
    }

    // Rebuilds every 25 learned frames (0.25 s of voice), and once more when learning reaches its
    // end.
    if (++curveStepCounter >= kCurveUpdateSteps || p.learnedSec >= kLearnSeconds)
    {
        updateTargetCurve (false);
        curveStepCounter = 0;
    }
}

void VandelProcessor::updateTargetCurve (bool immediate) noexcept
{
    const float amount = std::clamp ((activeProfile.learnedSec - 2.0f) / 6.0f, 0.0f, 1.0f);
    const auto curve = buildTargetCurve (activeProfile.tone, activeProfile.pitchLo, activeProfile.pitchHi);

    // With too little learning the EQ stays flat and the solver is marked finished, so controlTick
    // does not step it.
    if (amount <= 0.0f)
    {
        std::fill (std::begin (eqTargetDb), std::end (eqTargetDb), 0.0f);
        solver.iteration = kSolverIterations;
    }
    else
    {
        std::copy (curve.begin(), curve.end(), std::begin (solver.target));

        for (int i = 0; i < kNumEqBands; ++i)
            solver.gainDb[i] = curve[(size_t) (2 * i)];

        solver.iteration = 0;
        curveAmount = amount;

        if (immediate)
        {
            while (solver.iteration < kSolverIterations)
                solver.step (sampleRate);

            scaleEqTargets();
        }
    }

    // Mud dips are searched in grid bands 2–7 and honk dips in 8–12. Without learning both keep
    // their default centres.
    const int mud = amount > 0.0f ? findDipBand (curve.data(), 2, 7, 5) : 5;
    const int honk = amount > 0.0f ? findDipBand (curve.data(), 8, 12, 10) : 10;

    // A moved centre forces the live section's redesign at the next tick.
    if (mud != activeMudBand)
    {
        activeMudBand = mud;
        dynAppliedDb[0] = kForceRedesignDb;
    }

    if (honk != activeHonkBand)
    {
        activeHonkBand = honk;
        dynAppliedDb[1] = kForceRedesignDb;
    }

    display.mudBand.store (activeMudBand);
    display.honkBand.store (activeHonkBand);
}

void VandelProcessor::finishLearningEarly() noexcept
{
    // Between 10 and 30 s, learning jumps to complete and the curve is solved at once.
    if (activeProfile.learnedSec >= kEarlyFinishSeconds && activeProfile.learnedSec < kLearnSeconds)
    {
        activeProfile.learnedSec = kLearnSeconds;
        updateTargetCurve (true);
    }

    if (! activeProfile.ringsSet && activeProfile.learnedSec >= kLearnSeconds)
        finaliseRings (true);

    // Filter state, live moves and tick timing restart at the transport start.
    resetProcessing();
}
