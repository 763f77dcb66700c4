/*
 * Tests BypassMixer, which blends a dry copy of a block with what an engine callable writes into
 * it, moving currentMix toward targetMix by mixStep at each sample. ConstantEngine fills the block
 * with one value and counts its calls, so the output shows the dry and processed shares directly.
 * prepare sets the step, maxBlock and a two-channel dry buffer. process then takes the block
 * together with its input and output channel counts.
 */
#include <gtest/gtest.h>

#include "BypassMixer.h"

#include <vector>

namespace
{
// The engine stand-in writes a constant so processed and dry are told apart.
struct ConstantEngine
{
    // value is written to every sample. calls points at the test's counter, which each invocation
    // increments.
    float value;
    int* calls;

    void operator() (juce::AudioBuffer<float>& b) const
    {
        ++*calls;
        for (int ch = 0; ch < b.getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, b.getNumSamples());
    }
};

juce::AudioBuffer<float> filled (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, samples);
    return b;
}
} // namespace

TEST (BypassMixer, PrepareSetsTheRamp)
{
    struct Case { double rate; int block; int maxBlock; float step; };
    // The step is one over 20 ms of samples: 48000 * 0.02 = 960 and 44100 * 0.02 = 882. At 10 Hz
    // that would be 0.2 samples, and the step is capped at 1. Block sizes of zero or below become
    // 1.
    const Case cases[] = { { 48000, 512, 512, 1.0f / 960 }, { 44100, 256, 256, 1.0f / 882 }, { 48000, 0, 1, 1.0f / 960 },
                           { 48000, -5, 1, 1.0f / 960 }, { 10, 64, 64, 1.0f } };
    for (const auto& c : cases)
    {
        BypassMixer m;
        m.targetMix = 0.0f;
        m.prepare (c.rate, c.block);
        EXPECT_EQ (m.maxBlock, c.maxBlock);
        EXPECT_EQ (m.mixStep, c.step);
        // targetMix is set to 0 before prepare, so a currentMix of 0 shows that preparation jumps
        // straight to the target.
        EXPECT_EQ (m.currentMix, 0.0f) << "a new preparation ends any ramp";
        EXPECT_GE (m.dryBuffer.getNumSamples(), c.maxBlock);
        EXPECT_EQ (m.dryBuffer.getNumChannels(), 2);
    }
}

TEST (BypassMixer, RampsToDryAndBackSampleBySample)
{
    BypassMixer m;
    m.prepare (48000, 2048);
    int calls = 0;

    // Dry 1, processed 0: the output is the dry share.
    auto block = filled (2, 2000, 1.0f);
    m.targetMix = 0.0f;
    m.process (block, 2, 2, ConstantEngine { 0.0f, &calls });

    float mix = 1.0f;
    for (int k = 1; k <= 2000; ++k)
    {
        mix = std::max (mix - 1.0f / 960, 0.0f);
        // Exact equality pins the blend to (processed - dry) * mix + dry, with mix stepped before
        // each sample and clamped at 0. At k = 1 the output is 1/960.
        ASSERT_EQ (block.getSample (0, k - 1), (0.0f - 1.0f) * mix + 1.0f) << k;
        ASSERT_EQ (block.getSample (1, k - 1), block.getSample (0, k - 1));
        EXPECT_NEAR (block.getSample (0, k - 1), std::min (k / 960.0f, 1.0f), 1e-4f);
    }
    EXPECT_NEAR (block.getSample (0, 959), 1.0f, 1e-5f) << "dry after 960 samples, up to float rounding";
    // After the clamp the mix is exactly 0, so the output is the dry 1.0 with no rounding left.
    EXPECT_EQ (block.getSample (0, 961), 1.0f);
    EXPECT_EQ (m.currentMix, 0.0f);

    auto back = filled (2, 1000, 1.0f);
    m.targetMix = 1.0f;
    m.process (back, 2, 2, ConstantEngine { 0.0f, &calls });
    EXPECT_NEAR (back.getSample (0, 479), 0.5f, 1e-4f);
    EXPECT_NEAR (back.getSample (0, 959), 0.0f, 1e-5f) << "processed again after 960 samples";
    EXPECT_EQ (back.getSample (0, 961), 0.0f);
    EXPECT_EQ (m.currentMix, 1.0f);
    // Each process call ran the engine once, because both blocks fit within maxBlock 2048.
    EXPECT_EQ (calls, 2);
}

TEST (BypassMixer, TurnsAroundMidRamp)
{
    BypassMixer m;
    m.prepare (48000, 512);
    int calls = 0;
    auto a = filled (1, 480, 1.0f);
    m.targetMix = 0.0f;
    m.process (a, 1, 1, ConstantEngine { 0.0f, &calls });
    // 480 steps of 1/960 down from 1 leave the mix at 0.5.
    EXPECT_NEAR (m.currentMix, 0.5f, 1e-4f);

    auto b = filled (1, 100, 1.0f);
    m.targetMix = 1.0f;
    m.process (b, 1, 1, ConstantEngine { 0.0f, &calls });
    // The reversal continues from 0.5 rather than restarting, so 100 samples upward give about
    // 0.604.
    EXPECT_NEAR (m.currentMix, 0.5f + 100.0f / 960, 1e-4f);
}

TEST (BypassMixer, SteadyStates)
{
    BypassMixer m;
    m.prepare (48000, 64);
    int calls = 0;

    auto processed = filled (2, 64, 0.25f);
    m.process (processed, 2, 2, ConstantEngine { 0.75f, &calls });
    // The default mix is fully processed, so the engine's 0.75 replaces the 0.25 input.
    EXPECT_EQ (processed.getSample (1, 10), 0.75f) << "fully processed leaves the engine's output";

    m.targetMix = 0.0f;
    // Setting both the target and the current mix skips the ramp.
    m.currentMix = 0.0f;
    auto dry = filled (2, 64, 0.25f);
    m.process (dry, 2, 2, ConstantEngine { 0.75f, &calls });
    EXPECT_EQ (dry.getSample (0, 63), 0.25f) << "bypassed gives the dry input";
}

TEST (BypassMixer, MonoInputFeedsBothDryChannels)
{
    BypassMixer m;
    m.targetMix = 0.0f;
    m.prepare (48000, 128);
    int calls = 0;

    juce::AudioBuffer<float> block (2, 128);
    for (int i = 0; i < 128; ++i)
    {
        block.setSample (0, i, 0.001f * (float) i);
        block.setSample (1, i, 9.0f); // whatever the host left in the unused input channel
    }
    // With one input channel, channel 0 alone feeds both dry channels, and the 9.0 left in channel
    // 1 is ignored.
    m.process (block, 1, 2, ConstantEngine { 0.5f, &calls });

    for (int i = 0; i < 128; ++i)
    {
        EXPECT_EQ (block.getSample (0, i), 0.001f * (float) i);
        EXPECT_EQ (block.getSample (1, i), 0.001f * (float) i);
    }
}

TEST (BypassMixer, NoInputMeansSilentDry)
{
    BypassMixer m;
    m.targetMix = 0.0f;
    m.prepare (48000, 32);
    int calls = 0;
    auto block = filled (2, 32, 0.5f);
    // With no input channels the dry share is silence, so the fully dry output is zero.
    m.process (block, 0, 2, ConstantEngine { 0.5f, &calls });
    EXPECT_EQ (block.getMagnitude (0, 32), 0.0f);

    // No output channel: nothing is mixed and the ramp does not move.
    m.targetMix = 1.0f;
    auto none = filled (2, 32, 0.5f);
    m.process (none, 2, 0, ConstantEngine { 0.25f, &calls });
    EXPECT_EQ (m.currentMix, 0.0f);
    // The engine still wrote 0.25 into the block, but with no output channel no blending took
    // place.
    EXPECT_EQ (none.getSample (0, 0), 0.25f);
}
