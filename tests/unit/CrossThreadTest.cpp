/*
 * Drives one prepared processor from two threads. A spawned audio thread processes noisy sine
 * blocks and bypasses every seventh one. Meanwhile the test thread saves and restores state,
 * requests relearning and moves the clarity and output parameters. The audio loop runs until at
 * least 400 blocks are done and no restored profile is still pending, so the final restore is
 * taken over before the join.
 */
#include <gtest/gtest.h>

#include "ProcessorDriver.h"

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

// The audio thread processes while another thread saves, restores, relearns and
// moves parameters; the ThreadSanitizer build turns any race into a failure.
TEST (CrossThread, StateAndRelearnWhileBlocksProcess)
{
    VandelProcessor p;
    p.prepareToPlay (48000, 256);

    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 256);
        juce::MidiBuffer midi;
        std::minstd_rand rng (7);
        std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
        float phase = 0.0f;

        // Runs on until the last restore has been taken over, however the threads interleave.
        while (! done.load() || blocks.load() < 400 || p.profilePending.load())
        {
            for (int i = 0; i < 256; ++i)
            {
                phase += 0.0367f;
                const float s = 0.4f * std::sin (phase) + noise (rng) * 0.1f;
                block.setSample (0, i, s);
                block.setSample (1, i, s);
            }

            if (blocks.load() % 7 == 3)
                p.processBlockBypassed (block, midi);
            else
                p.processBlock (block, midi);

            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (block.getSample (0, i)));

            blocks.fetch_add (1);
        }
    });

    for (int round = 0; round < 200; ++round)
    {
        juce::MemoryBlock state;
        p.getStateInformation (state);
        // Even rounds restore the state saved before the thread started, and odd rounds restore
        // the state just read, so restores alternate between old and current data.
        const auto& restore = round % 2 == 0 ? saved : state;
        p.setStateInformation (restore.getData(), (int) restore.getSize());

        if (round % 5 == 0)
            vandel::test::requestRelearn (p);

        // Clarity cycles from 0 to 0.9, and output from -12 to +11 dB.
        vandel::test::setParameter (p, "clarity", (float) (round % 10) / 10.0f);
        vandel::test::setParameter (p, "output", (float) (round % 24) - 12.0f);
        std::this_thread::yield();
    }

    done.store (true);
    audio.join();

    EXPECT_GE (blocks.load(), 400);
    EXPECT_FALSE (p.profilePending.load()) << "the audio thread took over the last restore";
}
