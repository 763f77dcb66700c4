/*
 * Runs a processor on a thread of its own, the way a host's audio thread would. The constructor
 * starts run(), which loops the take into blocks and counts each processed block in an atomic;
 * blocks() and waitForBlocks() read that count from the test's thread. The destructor sets
 * stopping and joins, so the thread ends after its current block.
 */
#include "AudioThread.h"

#include <chrono>

namespace vandel::test
{
// The thread member is declared last, so run() starts only after the processor, take and flags are
// set.
AudioThread::AudioThread (juce::AudioProcessor& p, std::vector<float> t, int size, bool rt)
    : processor (p), take (std::move (t)), blockSize (size), realTime (rt), thread ([this] { run(); })
{
}

AudioThread::~AudioThread()
{
    stopping.store (true);
    thread.join();
}

bool AudioThread::waitForBlocks (int target) const
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (30);

    // The comparison is <= target, so waitForBlocks (0) returns once the first block is done.
    while (count.load() <= target)
    {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

void AudioThread::run()
{
    const int channels = juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    // Seconds per block: 512 samples at 48000 Hz take about 10.7 ms. A sample rate of 0 counts as
    // 1 Hz.
    const auto blockTime = std::chrono::duration<double> (blockSize / juce::jmax (1.0, processor.getSampleRate()));
    const auto start = std::chrono::steady_clock::now();
    size_t at = 0;

    // An empty take ends the thread at once, with no blocks processed.
    while (! stopping.load() && ! take.empty())
    {
        // The position at runs on across blocks, and the modulo wraps it back to the take's start.
        for (int i = 0; i < blockSize; ++i, ++at)
            for (int ch = 0; ch < channels; ++ch)
                block.setSample (ch, i, take[at % take.size()]);

        processor.processBlock (block, midi);
        const auto done = count.fetch_add (1) + 1;

        // Sleeping until start plus done block times, rather than for one block time, keeps
        // processing time from adding up as drift.
        if (realTime)
            std::this_thread::sleep_until (start + std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockTime * done));
    }
}
} // namespace vandel::test
