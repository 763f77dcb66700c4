#include <gtest/gtest.h>

#include "EngineSignals.h"
#include "ProcessorDriver.h"
#include "VoiceFixture.h"

#include <cmath>

using namespace vandel::test;

namespace
{
// Runs the take in blocks and checks every output sample; under RealtimeSanitizer each block is watched.
void sing (VandelProcessor& p, const std::vector<float>& take, size_t from, size_t count, int blockSize)
{
    count = std::min (count, take.size() - from);
    processSignal (p, take.data() + from, (int) count, blockSize, [] (const juce::AudioBuffer<float>& block)
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (block.getSample (ch, i)));
    });
}
} // namespace

// A whole session on the audio path: learning with ring search, a restore, a Relearn, a transport start
// and a new sample rate. The RealtimeSanitizer build fails on any allocation, lock or system call in it.
TEST (RealtimeSafety, WholeLearningSession)
{
    auto singer = neutralVoice (48000.0, 40.0);
    singer.breathDbfs = -45.0;
    singer.resonanceHz = 3100.0;
    singer.sibilants = true;
    const auto take = renderVoice (singer);

    VandelProcessor p;
    ScriptedPlayHead head;
    head.playing = false;
    p.setPlayHead (&head);
    p.prepareToPlay (48000.0, 512);

    sing (p, take, 0, take.size(), 512);
    ASSERT_GE (p.activeProfile.learnedSec, kLearnSeconds);
    ASSERT_TRUE (p.activeProfile.ringsSet);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    sing (p, take, 0, 48000, 512);
    EXPECT_FALSE (p.profilePending.load());
    EXPECT_GE (p.activeProfile.learnedSec, kLearnSeconds);

    requestRelearn (p);
    sing (p, take, 0, (size_t) (12.5 * 48000.0), 512);
    EXPECT_LT (p.activeProfile.learnedSec, kLearnSeconds);

    head.playing = true;
    sing (p, take, (size_t) (12.5 * 48000.0), 48000, 512);
    EXPECT_EQ (p.display.learnedSeconds.load(), kLearnSeconds);

    // A new rate between blocks, then host blocks of odd sizes, larger than prepared and empty.
    p.prepareToPlay (44100.0, 256);
    size_t at = 0;

    for (int blockSize : { 256, 1, 0, 1000, 4096, 37 })
    {
        if (blockSize == 0)
        {
            juce::AudioBuffer<float> empty (2, 0);
            juce::MidiBuffer midi;
            p.processBlock (empty, midi);
            continue;
        }

        sing (p, take, at, (size_t) blockSize * 20, blockSize);
        at += (size_t) blockSize * 20;
    }

    p.setPlayHead (nullptr);
}
