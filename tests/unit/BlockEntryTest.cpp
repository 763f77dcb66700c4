/*
 * Checks the processor's two block entry points, processBlock and processBlockBypassed, from the
 * outside. Helpers set parameters through the value tree, build two-channel sine buffers and
 * choose bus layouts before prepareToPlay. The tests cover blocks that come before preparation,
 * blocks with no samples, blocks longer than the prepared size, a zero maximum block, the bypass
 * crossfade, mono input on a stereo output, and a sweep of rates, layouts and sizes. The meter in
 * display.inputLevel and the tick remainder in tickCounter show whether the engine ran and over
 * which chunk lengths.
 */
#include <gtest/gtest.h>

#include "VandelProcessor.h"

#include <cmath>

namespace
{
// Linear gain of -12 dB, 10^(-12/20), which the tests below expect from the output parameter.
constexpr float kMinus12Db = 0.25118864f;

void setParam (VandelProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    // Parameters take normalised values, so the plain value (here in decibels) is first mapped
    // into 0..1 through the parameter's own range.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

juce::AudioBuffer<float> ramp (int channels, int samples)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < samples; ++i)
            b.setSample (ch, i, 0.5f * std::sin (0.01f * (float) i + (float) ch));
    return b;
}

bool allFiniteAndNormal (const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float v = b.getSample (ch, i);
            // Exact zero passes, but any NaN, infinity or subnormal value fails, so denormals left
            // in filter output count as failures just like blow-ups.
            if (! std::isfinite (v) || (v != 0.0f && ! std::isnormal (v)))
                return false;
        }
    return true;
}

void setLayout (VandelProcessor& p, const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout l;
    l.inputBuses.add (in);
    l.outputBuses.add (out);
    ASSERT_TRUE (p.setBusesLayout (l));
}
} // namespace

// With no prepareToPlay, neither entry point may touch the samples, and the meter stays at zero.
TEST (BlockEntry, BlockBeforePreparationLeavesAudioUnchanged)
{
    VandelProcessor p;
    auto block = ramp (2, 256);
    const auto original = block;
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    p.processBlockBypassed (block, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ (block.getSample (ch, i), original.getSample (ch, i));
    EXPECT_EQ (p.display.inputLevel.load(), 0.0f);
}

TEST (BlockEntry, EmptyBlockDoesNothing)
{
    VandelProcessor p;
    p.prepareToPlay (48000, 512);
    auto some = ramp (2, 10);
    juce::MidiBuffer midi;
    p.processBlock (some, midi);
    // Ticks and level are captured after one real block, so the zero-length blocks must leave a
    // non-initial state unchanged.
    const int ticks = p.tickCounter;
    const float level = p.display.inputLevel.load();

    juce::AudioBuffer<float> empty (2, 0);
    p.processBlock (empty, midi);
    p.processBlockBypassed (empty, midi);
    EXPECT_EQ (p.tickCounter, ticks);
    EXPECT_EQ (p.display.inputLevel.load(), level);
}

TEST (BlockEntry, LongBlockRunsInPreparedChunks)
{
    // Loud then silent: the meter ends elsewhere for one 1000-sample block than for 512 + 488.
    VandelProcessor p;
    p.prepareToPlay (48000, 512);
    juce::AudioBuffer<float> block (2, 1000);
    block.clear();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 512; ++i)
            block.setSample (ch, i, 0.5f);

    juce::MidiBuffer midi;
    p.processBlock (block, midi);

    // The first chunk moves the meter toward 0.7 with a 0.03 s time constant: 512 / 48000 =
    // 0.01067 s gives (1 - e^-0.356) * 0.7 ≈ 0.209. The 488 silent samples then move it toward 0
    // with 0.3 s, losing about 3.3 %, to about 0.202.
    const float first = (1.0f - std::exp (-(512.0f / 48000.0f) / 0.03f)) * 0.7f;
    const float second = first + (1.0f - std::exp (-(488.0f / 48000.0f) / 0.3f)) * (0.0f - first);
    EXPECT_NEAR (p.display.inputLevel.load(), second, 1e-6f);
    // tickCounter holds the samples left since the last control tick, so 1000 samples leave 1000
    // modulo the tick length however the block is split.
    EXPECT_EQ (p.tickCounter, 1000 % kControlTickSamples);
}

TEST (BlockEntry, MaximumBlockOfZeroMakesEverySampleAChunk)
{
    VandelProcessor p;
    setParam (p, "output", -12.0f);
    // A maximum block of zero is raised to one, so the 37 samples run as 37 single-sample chunks,
    // and each must already carry the full -12 dB output gain.
    p.prepareToPlay (48000, 0);
    EXPECT_EQ (p.mixer.maxBlock, 1);

    auto block = ramp (2, 37);
    const auto input = block;
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    for (int i = 0; i < 37; ++i)
        EXPECT_NEAR (block.getSample (1, i), input.getSample (1, i) * kMinus12Db, 1e-6f);
}

TEST (BlockEntry, BypassedBlocksCrossFadeToDryWhileTheEngineRuns)
{
    VandelProcessor p;
    setParam (p, "output", -12.0f);
    p.prepareToPlay (48000, 512);

    juce::MidiBuffer midi;
    auto settle = ramp (2, 512);
    // One fully processed block runs before bypass begins, so the fade starts from the processed
    // signal.
    p.processBlock (settle, midi);

    juce::AudioBuffer<float> block (2, 2048);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (block.getWritePointer (ch), 0.5f, 2048);
    // The fade lasts 960 samples, 20 ms at 48 kHz. At k = 480 the expected sample is 0.5 * 0.2512
    // * 0.5 + 0.5 * 0.5 ≈ 0.313, and from sample 960 on the output is exactly the dry 0.5.
    p.processBlockBypassed (block, midi);

    // k samples into the fade: (1 - k/960) processed, k/960 dry.
    for (const int k : { 1, 240, 480, 959 })
    {
        const float m = 1.0f - (float) k / 960.0f;
        EXPECT_NEAR (block.getSample (0, k - 1), 0.5f * kMinus12Db * m + 0.5f * (1.0f - m), 1e-4f) << k;
    }
    for (int i = 960; i < 2048; ++i)
        ASSERT_EQ (block.getSample (1, i), 0.5f) << i;

    EXPECT_GT (p.display.inputLevel.load(), 0.0f) << "the engine keeps analysing while bypassed";
    // Both blocks advance the tick remainder, which shows the engine still runs on bypassed
    // blocks.
    EXPECT_EQ (p.tickCounter, (512 + 2048) % kControlTickSamples);
}

TEST (BlockEntry, MonoInStereoOutCopiesTheInput)
{
    for (const bool bypassed : { false, true })
    {
        VandelProcessor p;
        setLayout (p, juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo());
        setParam (p, "output", -12.0f);
        // Setting targetMix before prepareToPlay makes preparation start the mixer at that mix, so
        // the bypassed pass is fully dry with no fade.
        p.mixer.targetMix = bypassed ? 0.0f : 1.0f;
        p.prepareToPlay (48000, 256);

        auto block = ramp (2, 256);
        for (int i = 0; i < 256; ++i)
            block.setSample (1, i, 7.0f); // stale data in the host's second channel
        const auto input = block;

        juce::MidiBuffer midi;
        if (bypassed)
            p.processBlockBypassed (block, midi);
        else
            p.processBlock (block, midi);

        // Only the first channel carries input, so the second output channel must be a copy of the
        // first and not the stale 7.0.
        const float gain = bypassed ? 1.0f : kMinus12Db;
        for (int i = 0; i < 256; ++i)
        {
            EXPECT_NEAR (block.getSample (0, i), input.getSample (0, i) * gain, 1e-6f);
            EXPECT_EQ (block.getSample (1, i), block.getSample (0, i));
        }
    }
}

TEST (BlockEntry, OddRatesAndBlockSizesStayFinite)
{
    struct Layout { juce::AudioChannelSet in, out; };
    const Layout layouts[] = { { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() },
                               { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
                               { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() } };

    for (const double rate : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (const auto& l : layouts)
        {
            VandelProcessor p;
            setLayout (p, l.in, l.out);
            p.prepareToPlay (rate, 512);
            const int channels = l.out.size();
            juce::MidiBuffer midi;

            // The sizes include single samples, sizes around and far above the prepared 512, and
            // an empty block between others. All run on the same processor, so state carries from
            // one block to the next.
            for (const int size : { 1, 7, 511, 512, 513, 4096, 0, 3 })
            {
                auto block = ramp (channels, size);
                p.processBlock (block, midi);
                ASSERT_TRUE (allFiniteAndNormal (block)) << rate << " " << size;
            }
        }
}
