/*
 * Drives a VandelProcessor directly with a generated signal, block by block, and collects channel
 * 0 of what comes back.
 */
#include "EngineSignals.h"
#include "VandelProcessor.h"

namespace vandel::test
{
std::vector<float> runSignal (VandelProcessor& processor, int numSamples, int blockSize, long long& index,
                              const std::function<double (long long)>& fill)
{
    const int channels = std::max (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    std::vector<float> out;
    out.reserve ((size_t) numSamples);

    for (int done = 0; done < numSamples;)
    {
        // The last block is shorter: 1000 samples in blocks of 512 run as 512 and then 488.
        const int len = std::min (blockSize, numSamples - done);
        // avoidReallocating keeps the buffer's storage as it shrinks for that last block.
        buffer.setSize (channels, len, false, false, true);

        for (int i = 0; i < len; ++i)
        {
            // fill is called once per sample at its running index, and the value goes to every
            // channel alike.
            const auto x = (float) fill (index + i);

            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, x);
        }

        processor.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + len);
        index += len;
        done += len;
    }

    return out;
}
} // namespace vandel::test
