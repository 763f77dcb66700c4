/*
 * Drives the processor block by block through a test driver and checks control ticks, display
 * holds and meters, the output gain ramp, transport-driven learning, Relearn, and the hand-over of
 * restored voice profiles under the profile spin lock. The fixture prepares one processor and
 * keeps a running sample index, so successive run calls continue one stream. Many tests set
 * processor internals directly, then check what the next block does with that state.
 */
#include <gtest/gtest.h>

#include "EngineSignals.h"
#include "ProcessorDriver.h"
#include "TargetCurve.h"
#include "VandelProcessor.h"

#include <cmath>
#include <functional>
#include <numeric>

using namespace vandel::test;

namespace
{
class ProcessorCore : public testing::Test
{
protected:
    // Every fixture test starts from a processor prepared at 48 kHz with a 512-sample maximum
    // block.
    void SetUp() override { p.prepareToPlay (48000.0, 512); }

    // Feeds a constant value in blocks of blockSize and continues the shared sample index; tests
    // read the returned vector as the output samples.
    std::vector<float> run (int numSamples, int blockSize, double value = 0.0)
    {
        return runSignal (p, numSamples, blockSize, index, [value] (long long) { return value; });
    }

    // A learned voice whose correction is far from flat.
    void learnShapedVoice()
    {
        // Starts from the vocal reference, then lifts band 4 by 6 dB and cuts band 15 by 5 dB, so
        // the target curve departs from flat.
        auto& v = p.activeProfile;
        for (int j = 0; j < kNumGridBands; ++j)
            v.tone[j] = kVocalReference[j];
        v.tone[4] += 6.0f;
        v.tone[15] -= 5.0f;
        // kLearnSeconds and ringsSet mark the voice as fully learned; updateTargetCurve recomputes
        // the target and eqDirty flags the EQ for the processor.
        v.learnedSec = kLearnSeconds;
        v.ringsSet = true;
        p.updateTargetCurve (true);
        p.eqDirty = true;
    }

    // Evidence in the voice analyser, as a second of singing leaves it.
    void gatherEvidence()
    {
        // Pushes one second of a 0.3-amplitude 220 Hz sine straight into the voice analyser,
        // bypassing processBlock.
        for (long long i = 0; i < 48000; ++i)
            p.voice.pushSample ((float) sine (0.3, 220.0, 48000.0, i));

        // An ASSERT in a void helper returns only from the helper, so the calling test goes on
        // after a failure here.
        ASSERT_GT (p.voice.voicedSeconds, 0.5);
    }

    void expectNoEvidence()
    {
        // Cleared evidence means no voiced time, no unvoiced frames, an empty pitch histogram and
        // zero excess counts.
        EXPECT_EQ (p.voice.voicedSeconds, 0.0);
        EXPECT_EQ (p.voice.unvoicedFrames, 0);
        EXPECT_EQ (std::accumulate (std::begin (p.voice.pitchHistogram), std::end (p.voice.pitchHistogram), 0.0), 0.0);
        EXPECT_EQ (std::accumulate (p.voice.excessCount.begin(), p.voice.excessCount.end(), 0.0), 0.0);
    }

    // What a restore hands over, under the lock.
    void handOver (const VoiceProfile& restored)
    {
        // Sets the pending profile, the snapshot and the flag together under profileLock, as a
        // restore does.
        const juce::SpinLock::ScopedLockType lock (p.profileLock);
        p.pendingProfile = restored;
        p.profileSnapshot = restored;
        p.profilePending = true;
    }

    VandelProcessor p;
    long long index = 0;
};

// A host whose position call runs the given action, in the middle of the block's bookkeeping.
struct InterruptingPlayHead : juce::AudioPlayHead
{
    // Runs whenever the processor asks for the position, so a test can change state in the middle
    // of a block.
    std::function<void()> action;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (action)
            action();

        // Reports an empty position, with no playing flag set.
        return PositionInfo {};
    }
};

// Takes any layout, to reach output channels beyond the two the engine processes.
struct WideProcessor : VandelProcessor
{
    // Accepting every layout lets a test give the processor a 5.1 output bus.
    bool isBusesLayoutSupported (const BusesLayout&) const override { return true; }
};
} // namespace

TEST_F (ProcessorCore, ControlTicksFallEvery16SamplesOfTheStream)
{
    run (10, 10);
    EXPECT_EQ (p.tickCounter, 10);
    EXPECT_EQ (p.dynAppliedDb[0], 1000.0f); // no tick yet: the live sections wait for their first design

    run (10, 10);
    // Twenty samples have passed: the tick at sample 16 wraps the counter to 4 and gives the live
    // sections their first design, at 0 dB. Five more samples then bring the counter to 9.
    EXPECT_EQ (p.tickCounter, 4);
    EXPECT_EQ (p.dynAppliedDb[0], 0.0f);

    run (5, 5);
    EXPECT_EQ (p.tickCounter, 9);
}

TEST_F (ProcessorCore, HoldsKeepTheBlocksExtremeAndReleaseAtSixDecibelsPerSecond)
{
    // Mud is set at -4 dB and air at +4 dB, with target and applied gain equal.
    p.dynGainDb[0] = p.dynAppliedDb[0] = -4.0f;
    p.dynGainDb[2] = p.dynAppliedDb[2] = 4.0f;

    // Nothing is learned, so both moves let go; each hold starts from the block's extreme tick.
    run (480, 480);
    const float mudHold = p.display.mudHoldDb.load();
    const float airHold = p.display.airHoldDb.load();
    EXPECT_NEAR (mudHold, -4.0f, 0.01f);
    EXPECT_GT (airHold, 2.0f);

    for (int block = 1; block <= 10; ++block)
    {
        run (480, 480);
        // 480 samples at 48 kHz is 10 ms, and 6 dB per second over 10 ms is 0.06 dB per block.
        // Mud's hold rises toward zero from about -4 and air's falls.
        EXPECT_NEAR (p.display.mudHoldDb.load(), mudHold + 0.06f * (float) block, 1e-4f) << block;
        EXPECT_NEAR (p.display.airHoldDb.load(), airHold - 0.06f * (float) block, 1e-4f) << block;
    }

    // A further second moves each hold by up to 6 dB, more than it has left, and the holds stop at
    // exactly zero.
    run (48000, 480);
    EXPECT_EQ (p.display.mudHoldDb.load(), 0.0f);
    EXPECT_EQ (p.display.airHoldDb.load(), 0.0f);
}

TEST_F (ProcessorCore, InputMeterRisesWith30MillisecondsAndFallsWith300)
{
    run (480, 480, 1.0);
    const float afterLoud = p.display.inputLevel.load();
    // The meter rises like a one-pole follower with a 30 ms constant: a 10 ms block from zero
    // reaches 1 − e^(−10/30), about 0.283.
    EXPECT_NEAR (afterLoud, 1.0 - std::exp (-0.01 / 0.03), 1e-5);

    run (480, 480, 0.0);
    // On silence it decays by e^(−10/300) per 10 ms block.
    EXPECT_NEAR (p.display.inputLevel.load(), afterLoud * std::exp (-0.01 / 0.3), 1e-5);

    VandelProcessor half;
    half.prepareToPlay (48000.0, 512);
    long long i = 0;
    runSignal (half, 48000, 480, i, [] (long long) { return -0.5; });
    // The input's sign does not matter: a second of constant -0.5 still drives the meter up, to
    // 0.7.
    EXPECT_NEAR (half.display.inputLevel.load(), 0.7f, 1e-4f);
}

TEST_F (ProcessorCore, OutputGainRampsOver2400SamplesAcrossBlocks)
{
    setParameter (p, "output", -12.0f);
    const auto out = run (3000, 512, 1.0);
    // -12 dB is a linear gain of about 0.251.
    const float target = std::pow (10.0f, -12.0f / 20.0f);

    for (const int k : { 0, 511, 512, 1200, 2398 })
        EXPECT_NEAR (out[(size_t) k], 1.0f + (target - 1.0f) * (float) (k + 1) / 2400.0f, 1e-4f) << k;

    // The check is exact: the ramp lands on the target itself at sample 2399 and stays there.
    EXPECT_EQ (out[2399], target);
    EXPECT_EQ (out[2999], target);
}

TEST_F (ProcessorCore, TransportStartFinishesLearningOnItsRisingEdge)
{
    ScriptedPlayHead head;
    // 12 s is learned, short of the full 30 s but above the 10 s that a transport start needs to
    // finish learning.
    p.activeProfile.learnedSec = 12.0f;

    // Without a play head, or without a position, nothing happens.
    run (512, 512);
    p.setPlayHead (&head);
    run (512, 512);
    // With a head present but not playing, learnedSeconds stays at 12.
    EXPECT_EQ (p.display.learnedSeconds.load(), 12.0f);

    head.playing = true;
    run (512, 512);
    // The rising edge with at least 10 s learned completes the learn: seconds jump to 30 and rings
    // are set.
    EXPECT_EQ (p.display.learnedSeconds.load(), 30.0f);
    EXPECT_TRUE (p.activeProfile.ringsSet);

    // Still playing, then stopping: no further reset.
    p.holdDb[0] = -3.0f;
    run (480, 480);
    // The hold keeps releasing 0.06 dB per 480-sample block through continued play and the stop,
    // with no reset: -3 goes to -2.94, then -2.88.
    EXPECT_NEAR (p.holdDb[0], -2.94f, 1e-5f);
    head.playing = false;
    run (480, 480);
    EXPECT_NEAR (p.holdDb[0], -2.88f, 1e-5f);

    // Another start with less than 10 s learned only resets the running state.
    p.activeProfile = {};
    p.activeProfile.learnedSec = 8.0f;
    head.playing = true;
    run (480, 480);
    // The start with 8 s learned zeroes the hold but leaves learnedSec at 8 and rings unset.
    EXPECT_EQ (p.holdDb[0], 0.0f);
    EXPECT_EQ (p.display.learnedSeconds.load(), 8.0f);
    EXPECT_FALSE (p.activeProfile.ringsSet);

    // Detaches the stack-local play head before it goes out of scope.
    p.setPlayHead (nullptr);
}

TEST_F (ProcessorCore, AlreadyPlayingOnTheFirstBlockCountsAsAStart)
{
    ScriptedPlayHead head;
    head.playing = true;
    p.setPlayHead (&head);
    p.activeProfile.learnedSec = 20.0f;
    // A first block that is already playing counts as a rising edge, so 20 s learned completes to
    // 30.
    run (64, 64);
    EXPECT_EQ (p.activeProfile.learnedSec, 30.0f);
    p.setPlayHead (nullptr);
}

TEST_F (ProcessorCore, RelearnGlidesTheCorrectionBackToFlat)
{
    learnShapedVoice();
    run (512, 512);

    int shaped = 0;
    for (int i = 0; i < kNumEqBands; ++i)
    {
        // After one block each band's gain stands at 0.8 of its target; bands beyond 0.5 dB count
        // as shaped.
        EXPECT_FLOAT_EQ (p.eqGainDb[i], p.eqTargetDb[i] * 0.8f) << i;
        shaped += std::abs (p.eqGainDb[i]) > 0.5f ? 1 : 0;
    }
    ASSERT_GT (shaped, 0);

    float before[kNumEqBands];
    std::copy (std::begin (p.eqGainDb), std::end (p.eqGainDb), before);

    requestRelearn (p);
    run (512, 512);

    EXPECT_EQ (p.activeProfile.learnedSec, 0.0f);
    EXPECT_FALSE (p.activeProfile.ringsSet);
    EXPECT_EQ (p.display.learnedSeconds.load(), 0.0f);
    // Relearn clears the learned seconds and rings, and the display's mud band returns to 5.
    EXPECT_EQ (p.display.mudBand.load(), 5);

    for (int i = 0; i < kNumEqBands; ++i)
    {
        EXPECT_EQ (p.eqTargetDb[i], 0.0f);
        if (std::abs (before[i]) > 0.5f)
        {
            // Targets drop to zero at once, but gains glide: after one block each shaped band
            // keeps over 90% of its earlier value, with the same sign.
            EXPECT_NE (p.eqGainDb[i], 0.0f) << i;
            EXPECT_GT (p.eqGainDb[i] / before[i], 0.9f) << i;
        }
    }

    // Three seconds lets every band's gain, and its display, reach exactly zero.
    run (48000 * 3, 512);
    for (int i = 0; i < kNumEqBands; ++i)
    {
        EXPECT_EQ (p.eqGainDb[i], 0.0f) << i;
        EXPECT_EQ (p.display.staticGainDb[i].load(), 0.0f) << i;
    }
}

TEST_F (ProcessorCore, BusyProfileLockDelaysAdoptionByOneBlock)
{
    VoiceProfile restored;
    restored.learnedSec = 20.0f;
    restored.tone[3] = -3.0f;

    {
        const juce::SpinLock::ScopedLockType lock (p.profileLock);
        p.pendingProfile = restored;
        p.profileSnapshot = restored;
        p.profilePending = true;
    }

    // While the test holds the lock, the block leaves the restore waiting and the active profile
    // unchanged.
    p.profileLock.enter();
    run (64, 64);
    EXPECT_EQ (p.activeProfile.learnedSec, 0.0f);
    EXPECT_TRUE (p.profilePending.load());
    p.profileLock.exit();

    // Once the lock is free, the next block adopts the profile, clears the flag and publishes its
    // 20 s and tone.
    run (64, 64);
    EXPECT_EQ (p.activeProfile.learnedSec, 20.0f);
    EXPECT_FALSE (p.profilePending.load());
    EXPECT_EQ (p.display.learnedSeconds.load(), 20.0f);
    EXPECT_EQ (p.profileSnapshot.tone[3], -3.0f);

    // A restore and a Relearn waiting together behind a busy lock: both wait, then the Relearn wins.
    {
        const juce::SpinLock::ScopedLockType lock (p.profileLock);
        p.pendingProfile = restored;
        p.profilePending = true;
    }
    // A restore and a Relearn are now both waiting.
    p.relearnRequested = true;

    p.profileLock.enter();
    p.activeProfile.learnedSec = 25.0f;
    run (64, 64);
    // With the lock busy, neither is applied and relearnRequested stays set.
    EXPECT_EQ (p.activeProfile.learnedSec, 25.0f);
    EXPECT_TRUE (p.relearnRequested.load());
    p.profileLock.exit();

    run (64, 64);
    // Relearn wins: learnedSec is 0, not the restored 20, and both flags clear.
    EXPECT_EQ (p.activeProfile.learnedSec, 0.0f);
    EXPECT_FALSE (p.relearnRequested.load());
    EXPECT_FALSE (p.profilePending.load());
}

TEST_F (ProcessorCore, AdoptedProfileIsCorrectedAtOnce)
{
    VoiceProfile restored;
    for (int j = 0; j < kNumGridBands; ++j)
        restored.tone[j] = kVocalReference[j];
    restored.tone[15] -= 5.0f;
    restored.learnedSec = 30.0f;

    {
        const juce::SpinLock::ScopedLockType lock (p.profileLock);
        p.pendingProfile = restored;
        p.profilePending = true;
    }

    // A single 16-sample block is enough: the solver has finished all its iterations, and the
    // display shows 0.8 of band 7's target.
    run (16, 16);
    EXPECT_EQ (p.solver.iteration, kSolverIterations);
    EXPECT_GT (p.eqTargetDb[7], 0.5f);
    EXPECT_FLOAT_EQ (p.display.staticGainDb[7].load(), 0.8f * p.eqTargetDb[7]);
}

TEST_F (ProcessorCore, TakenOverVoiceStartsFreshEvidenceAndNotches)
{
    VoiceProfile ringed;
    ringed.learnedSec = 30.0f;
    ringed.ringsSet = true;
    ringed.ringCount = 1;
    ringed.rings[0] = { 3000.0f, 6.0f };

    // No notch is shown before the hand-over.
    run (64, 64);
    ASSERT_EQ (p.display.ringFreqHz[0].load(), 0.0f);
    gatherEvidence();
    handOver (ringed);
    // Taking over a different voice drops the analyser's evidence and shows the stored 3000 Hz
    // ring, at -7.8 dB on the display.
    run (64, 64);
    expectNoEvidence();
    EXPECT_EQ (p.display.ringFreqHz[0].load(), 3000.0f);
    EXPECT_NEAR (p.display.ringGainDb[0].load(), -7.8f, 1e-5f);

    gatherEvidence();
    requestRelearn (p);
    // Relearn also drops the evidence and the notch, and section 15 of both channel chains reads
    // b0 = 1 and a1 = 0.
    run (64, 64);
    expectNoEvidence();
    EXPECT_EQ (p.display.ringFreqHz[0].load(), 0.0f);
    EXPECT_EQ (p.display.ringGainDb[0].load(), 0.0f);
    EXPECT_EQ (p.chain[0][15].b0, 1.0);
    EXPECT_EQ (p.chain[1][15].a1, 0.0);
}

TEST_F (ProcessorCore, BlockEndLeavesTheSnapshotToARestoreOrRelearnStillWaiting)
{
    // The request arrives while a block runs: its end must not write the old voice over it.
    InterruptingPlayHead head;
    p.setPlayHead (&head);

    VoiceProfile restored;
    restored.learnedSec = 20.0f;

    // Each request is made from inside getPosition, during a block; Relearn expects 0 s in the
    // snapshot.
    const struct { const char* name; std::function<void()> request; float requestedSeconds; } cases[] = {
        { "restore", [this, restored] { handOver (restored); }, 20.0f },
        { "Relearn", [this] { requestRelearn (p); }, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        p.activeProfile.learnedSec = 12.0f;
        head.action = {};
        run (64, 64);
        // A plain block leaves the active voice's 12 s in the snapshot at its end.
        ASSERT_EQ (p.profileSnapshot.learnedSec, 12.0f);

        head.action = c.request;
        run (64, 64);
        // A request made mid-block survives that block's end in the snapshot, and the active voice
        // is untouched until the next block.
        EXPECT_EQ (p.profileSnapshot.learnedSec, c.requestedSeconds);
        EXPECT_EQ (p.activeProfile.learnedSec, 12.0f);

        head.action = {};
        run (64, 64);
        // The next block adopts the request into the active profile.
        EXPECT_EQ (p.activeProfile.learnedSec, c.requestedSeconds);
        EXPECT_EQ (p.profileSnapshot.learnedSec, c.requestedSeconds);
    }

    p.setPlayHead (nullptr);
}

TEST (ProcessorCoreChannels, OutputChannelsBeyondTheFirstTwoAreSilenced)
{
    for (const bool bypassed : { false, true })
    {
        WideProcessor p;
        // Stereo in and 5.1 out gives six output channels, of which the engine processes two.
        ASSERT_TRUE (p.setBusesLayout (busesLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create5point1())));
        p.prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> block (6, 512);
        for (int ch = 0; ch < 6; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.5f, 512);

        juce::MidiBuffer midi;
        if (bypassed)
            p.processBlockBypassed (block, midi);
        else
            p.processBlock (block, midi);

        SCOPED_TRACE (bypassed ? "bypassed" : "processed");
        // The two processed channels still carry signal on both the processed and the bypassed
        // path.
        EXPECT_GT (block.getMagnitude (0, 0, 512), 0.1f);
        EXPECT_GT (block.getMagnitude (1, 0, 512), 0.1f);

        // Channels 2 to 5 were filled with 0.5 and must come out exactly zero.
        for (int ch = 2; ch < 6; ++ch)
            EXPECT_EQ (block.getMagnitude (ch, 0, 512), 0.0f) << "channel " << ch;
    }
}
