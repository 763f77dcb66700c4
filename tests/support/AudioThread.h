#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>
#include <vector>

namespace vandel::test
{
// A host's audio thread: plays a mono take into every channel of a prepared processor, block after
// block, from the start again at its end, until it is destroyed.
class AudioThread
{
public:
    // With realTime, each block waits for its place in the stream's time, as a sound card would ask for it.
    AudioThread (juce::AudioProcessor& processor, std::vector<float> take, int blockSize, bool realTime);
    ~AudioThread();

    int blocks() const noexcept { return count.load(); }

    // Waits until more than the given number of blocks are processed; false after 30 s without.
    bool waitForBlocks (int target) const;

private:
    void run();

    juce::AudioProcessor& processor;
    const std::vector<float> take;
    const int blockSize;
    const bool realTime;
    std::atomic<bool> stopping { false };
    std::atomic<int> count { 0 };
    std::thread thread;

    JUCE_DECLARE_NON_COPYABLE (AudioThread)
};
} // namespace vandel::test
