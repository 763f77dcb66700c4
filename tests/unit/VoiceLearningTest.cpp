/*
 * Checks how the processor learns a singer's voice and what correction follows from it. Voices
 * from the fixture are fed through prepareToPlay and block processing. The checks cover the
 * learned-seconds counter, the learned tone, the static EQ targets and the live mud, honk,
 * presence and air moves the processor publishes. One neutral processor is learned once per suite
 * and shared as the comparison baseline. knowingTheBalancedSinger hands its profile to fresh
 * processors through the pending-profile slot, under profileLock.
 */
#include <gtest/gtest.h>

#include "BandAnalyser.h"
#include "EngineSignals.h"
#include "ProcessorDriver.h"
#include "TargetCurve.h"
#include "VandelProcessor.h"
#include "VoiceFixture.h"

#include <algorithm>
#include <cmath>
#include <memory>

using namespace vandel::test;

namespace
{
constexpr double kRate = 48000.0;

// Returns a processor that has heard the whole rendered take in 512-sample blocks, at the
// settings' sample rate; the caller owns it.
std::unique_ptr<VandelProcessor> learnedOn (const VoiceSettings& settings)
{
    auto p = std::make_unique<VandelProcessor>();
    p->prepareToPlay (settings.sampleRate, 512);
    const auto voice = renderVoice (settings);
    processSignal (*p, voice.data(), (int) voice.size(), 512);
    return p;
}

struct Limits { float lo, hi; };

Limits curveLimitsAt (int gridPoint)
{
    // Grid point g lies at 100 * 2^(g / 3) Hz. For example, g = 6 is 400 Hz, which falls in the
    // 190 to 620 Hz range and gets limits {-6, 1}.
    const double hz = 100.0 * std::pow (2.0, gridPoint / 3.0);
    if (hz < 190.0)  return { -6.0f, 0.0f };
    if (hz < 620.0)  return { -6.0f, 1.0f };
    if (hz < 1700.0) return { -4.0f, 1.5f };
    if (hz < 7000.0) return { -2.5f, 3.5f };
    return { -2.0f, 2.5f };
}

// The static EQ's response at band i's grid point stays inside the target curve's limits there.
void expectCorrectionWithinLimits (const VandelProcessor& p)
{
    for (int i = 0; i < kNumEqBands; ++i)
    {
        // EQ band i sits on grid point 2i, two thirds of an octave apart; i = 2 is about 252 Hz.
        // The response there is the sum, in dB, of every band's biquad.
        const double hz = 100.0 * std::pow (2.0, 2.0 * i / 3.0);
        double response = 0.0;
        for (int j = 0; j < kNumEqBands; ++j)
            response += biquadResponseDb (makeEqBandBiquad (j, p.eqTargetDb[j], kRate), hz, kRate);

        const auto limits = curveLimitsAt (2 * i);
        EXPECT_GE (response, limits.lo - 0.05) << "band " << i;
        EXPECT_LE (response, limits.hi + 0.05) << "band " << i;

        const auto& v = p.activeProfile;
        // The guard applies to a band within a sixth of an octave of the sung pitch range, in 190
        // to 620 Hz, for singers whose lowest pitch is at least 200 Hz. Such a band may not be cut
        // deeper than 2 dB.
        const bool guarded = v.pitchLo >= 200.0f && hz > 190.0 && hz < 620.0
                          && hz * std::pow (2.0, 1.0 / 6.0) > v.pitchLo && hz / std::pow (2.0, 1.0 / 6.0) < v.pitchHi;
        if (guarded)
        {
            EXPECT_GE (response, -2.05) << "band " << i << " near the sung pitch";
        }
    }
}

// Extremes of the published live moves while a take is sung to an already learned processor.
struct LiveExtremes { float mud = 0, honk = 0, presence = 0, air = 0; };

LiveExtremes singTo (VandelProcessor& p, VoiceSettings settings)
{
    // A fixed seed, so each call renders the same take for the same preset and length.
    settings.seed = 11;
    const auto take = renderVoice (settings);
    LiveExtremes e;

    processSignal (p, take.data(), (int) take.size(), 512, [&] (const juce::AudioBuffer<float>&)
    {
        // Read after every block. Mud and honk keep their deepest cut and presence and air their
        // largest lift. Since each starts at 0, a move that never crosses 0 reports 0.
        e.mud = std::min (e.mud, p.display.mudGainDb.load());
        e.honk = std::min (e.honk, p.display.honkGainDb.load());
        e.presence = std::max (e.presence, p.display.presenceGainDb.load());
        e.air = std::max (e.air, p.display.airGainDb.load());
    });

    return e;
}

class VoiceLearning : public testing::Test
{
protected:
    // The 45 s neutral take is learned once for the whole suite. The raw pointer is released from
    // its owner here and deleted in TearDownTestSuite.
    static void SetUpTestSuite() { neutral = learnedOn (neutralVoice (kRate, 45.0)).release(); }
    static void TearDownTestSuite() { delete neutral; neutral = nullptr; }

    // A fresh processor that takes over the balanced singer's learned voice, as from a saved session.
    static std::unique_ptr<VandelProcessor> knowingTheBalancedSinger()
    {
        auto p = std::make_unique<VandelProcessor>();
        p->prepareToPlay (kRate, 512);
        // The lock is held while pendingProfile and profilePending are written together.
        const juce::SpinLock::ScopedLockType lock (p->profileLock);
        p->pendingProfile = neutral->activeProfile;
        p->profilePending = true;
        return p;
    }

    static VandelProcessor* neutral;
};

VandelProcessor* VoiceLearning::neutral = nullptr;
} // namespace

TEST_F (VoiceLearning, ThirtySecondsAreExactly3000VoicedFrames)
{
    const auto voice = renderVoice (neutralVoice (kRate, 45.0));
    VandelProcessor p;
    p.prepareToPlay (kRate, 480);

    // A twin analyser sees the same frames as the processor's own.
    BandAnalyser twin;
    twin.prepare (kRate);
    // A block of 480 samples is exactly one analyser frame, so twin and processor step frame for
    // frame.
    ASSERT_EQ (twin.frameLength, 480);

    float expected = 0.0f;
    // The target is built from 3000 float additions of 0.01f rather than the literal 30. The exact
    // comparison below holds only if learnedSec reaches the same float value.
    for (int k = 0; k < 3000; ++k)
        expected += 0.01f;

    int voicedFrames = 0;
    juce::AudioBuffer<float> block (2, 480);
    juce::MidiBuffer midi;

    for (size_t start = 0; start + 480 <= voice.size(); start += 480)
    {
        for (int i = 0; i < 480; ++i)
            twin.processSample (voice[start + (size_t) i]);

        ASSERT_TRUE (twin.frameReady);
        voicedFrames += twin.voiced ? 1 : 0;

        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, voice.data() + start, 480);
        p.processBlock (block, midi);

        const float learned = p.activeProfile.learnedSec;
        // Learning must stay below kLearnSeconds until the 3000th voiced frame, then stop exactly
        // at the target.
        if (voicedFrames < 3000)
        {
            ASSERT_LT (learned, kLearnSeconds) << voicedFrames;
        }
        else
        {
            ASSERT_EQ (learned, expected) << voicedFrames;
        }
    }

    EXPECT_GT (voicedFrames, 3200); // singing went on after learning stopped
    EXPECT_LT (voicedFrames, 4500); // the pauses did not count
    EXPECT_EQ (p.display.learnedSeconds.load(), expected);
}

TEST_F (VoiceLearning, ReferenceShapedVoiceNeedsNoCorrection)
{
    // A steady chord of the 21 grid frequencies, trimmed until the analyser reads the reference shape.
    double gainDb[kNumGridBands], phase[kNumGridBands], hz[kNumGridBands];
    for (int j = 0; j < kNumGridBands; ++j)
    {
        gainDb[j] = kVocalReference[j];
        // Phases grow with the square of j, so the 21 sines do not all start at the same phase.
        phase[j] = 0.7 * j * j;
        hz[j] = 100.0 * std::pow (2.0, j / 3.0);
    }

    const auto chord = [&] (long long n)
    {
        double x = 0.0;
        for (int j = 0; j < kNumGridBands; ++j)
            x += 0.02 * std::pow (10.0, gainDb[j] / 20.0) * std::sin (kTwoPi * hz[j] * (double) n / kRate + phase[j]);
        return x;
    };

    for (int pass = 0; pass < 8; ++pass)
    {
        BandAnalyser a;
        a.prepare (kRate);
        double mean[kNumGridBands] {};
        int frames = 0;

        for (long long n = 0; n < 48000; ++n)
        {
            a.processSample (chord (n));
            // Frames from the first 0.1 s are skipped, so the analyser is read only after it has
            // settled.
            if (a.frameReady && n > 4800)
            {
                for (int j = 0; j < kNumGridBands; ++j)
                    mean[j] += a.outputs[j];
                ++frames;
            }
        }

        double meanError = 0.0;
        for (int j = 0; j < kNumGridBands; ++j)
            meanError += (mean[j] / frames - kVocalReference[j]) / kNumGridBands;
        for (int j = 0; j < kNumGridBands; ++j)
            gainDb[j] -= mean[j] / frames - kVocalReference[j] - meanError;
    }

    VandelProcessor p;
    p.prepareToPlay (kRate, 512);
    long long index = 0;
    // 32 s of the trimmed chord, which the next assertion requires to complete learning.
    runSignal (p, 48000 * 32, 512, index, chord);
    ASSERT_GE (p.activeProfile.learnedSec, kLearnSeconds);

    // The learned tone may differ from the reference by one common offset, measured at band 10.
    // Every band must then match within 0.05 dB, and every EQ target must stay near 0.
    const float shift = p.activeProfile.tone[10] - kVocalReference[10];
    for (int j = 0; j < kNumGridBands; ++j)
        EXPECT_NEAR (p.activeProfile.tone[j] - kVocalReference[j], shift, 0.05f) << j;

    for (int i = 0; i < kNumEqBands; ++i)
        EXPECT_NEAR (p.eqTargetDb[i], 0.0f, 0.05f) << i;

    EXPECT_EQ (p.display.mudBand.load(), 5);
    EXPECT_EQ (p.display.honkBand.load(), 10);
}

TEST_F (VoiceLearning, DarkVoiceGetsAPresenceLift)
{
    const auto dark = learnedOn (darkVoice (kRate, 45.0));
    ASSERT_GE (dark->activeProfile.learnedSec, kLearnSeconds);

    // Bands 7..9: 2.5, 4 and 6.4 kHz.
    for (int i = 7; i <= 9; ++i)
    {
        // Each of these bands must get more than 1.5 dB of lift, and at least 1 dB more than the
        // neutral singer gets.
        EXPECT_GT (dark->eqTargetDb[i], 1.5f) << i;
        EXPECT_GT (dark->eqTargetDb[i], neutral->eqTargetDb[i] + 1.0f) << i;
    }

    expectCorrectionWithinLimits (*dark);

    // Dark lines from a singer learned as balanced: the live lift, at most 6 dB times clarity 0.8.
    auto p = knowingTheBalancedSinger();
    const auto usualLines = singTo (*p, neutralVoice (kRate, 12.0));
    const auto darkLines = singTo (*p, darkVoice (kRate, 12.0));
    EXPECT_GT (darkLines.presence, 2.0f);
    EXPECT_LE (darkLines.presence, 4.8f);
    EXPECT_LT (usualLines.presence, 0.5f);
}

TEST_F (VoiceLearning, BoomyVoiceGetsAMudDip)
{
    const auto boomy = learnedOn (boomyVoice (kRate, 45.0));
    ASSERT_GE (boomy->activeProfile.learnedSec, kLearnSeconds);

    // Bands 0..3 cover 100..400 Hz, the boom. A cut near the sung pitch is held at 2 dB, so the
    // correction spreads over the region rather than sitting in one band.
    float boomySum = 0.0f, neutralSum = 0.0f, deepest = 0.0f;
    for (int i = 0; i <= 3; ++i)
    {
        boomySum += boomy->eqTargetDb[i];
        neutralSum += neutral->eqTargetDb[i];
        deepest = std::min (deepest, boomy->eqTargetDb[i]);
    }

    EXPECT_LT (deepest, -1.5f);
    // The four low bands together must sum at least 4 dB below neutral's, and at least one must be
    // cut past 1.5 dB.
    EXPECT_LT (boomySum, neutralSum - 4.0f);
    expectCorrectionWithinLimits (*boomy);

    const int mudBand = boomy->display.mudBand.load();
    EXPECT_GE (mudBand, 2);
    EXPECT_LE (mudBand, 7);

    // Boomy lines from a singer learned as balanced: the live dip, at most 6 dB times mud 0.5.
    auto p = knowingTheBalancedSinger();
    const auto usualLines = singTo (*p, neutralVoice (kRate, 12.0));
    const auto boomyLines = singTo (*p, boomyVoice (kRate, 12.0));
    EXPECT_LT (boomyLines.mud, -1.0f);
    // Live dip between 1 and 3 dB on boomy lines, and under 0.5 dB on the usual ones.
    EXPECT_GE (boomyLines.mud, -3.0f);
    EXPECT_GT (usualLines.mud, -0.5f);
}

TEST_F (VoiceLearning, TransportStartAfterTwelveSecondsEndsLearningAtOnce)
{
    const auto voice = renderVoice (neutralVoice (kRate, 30.0));
    VandelProcessor p;
    p.prepareToPlay (kRate, 512);
    ScriptedPlayHead head;
    head.playing = false;
    p.setPlayHead (&head);

    size_t start = 0;
    // With the transport stopped, 512-sample blocks are fed until 12 s are learned. One block is
    // about 10.7 ms at 48 kHz, so learning lands in [12, 12.1).
    for (; start + 512 <= voice.size() && p.activeProfile.learnedSec < 12.0f; start += 512)
        processSignal (p, voice.data() + start, 512, 512);

    ASSERT_GE (p.activeProfile.learnedSec, 12.0f);
    ASSERT_LT (p.activeProfile.learnedSec, 12.1f);

    head.playing = true;
    // One block with the transport playing must end learning outright: the display shows the full
    // seconds, the rings are set, the solver is at its final iteration and the curve is fully
    // applied.
    processSignal (p, voice.data() + start, 512, 512);
    start += 512;

    EXPECT_EQ (p.display.learnedSeconds.load(), kLearnSeconds);
    EXPECT_TRUE (p.activeProfile.ringsSet);
    EXPECT_EQ (p.solver.iteration, kSolverIterations);
    EXPECT_EQ (p.curveAmount, 1.0f);

    const VoiceProfile learned = p.activeProfile;
    // The rest of the take must leave the learned time and tone untouched.
    processSignal (p, voice.data() + start, (int) (voice.size() - start), 512);
    EXPECT_EQ (p.activeProfile.learnedSec, kLearnSeconds);
    for (int j = 0; j < kNumGridBands; ++j)
        EXPECT_EQ (p.activeProfile.tone[j], learned.tone[j]) << j;

    // head is destroyed before p, so p must not keep pointing at it.
    p.setPlayHead (nullptr);
}
