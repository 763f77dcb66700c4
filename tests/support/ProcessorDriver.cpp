/*
 * Drives a VandelProcessor, or any AudioProcessor, from a test the way the editor or a host would:
 * it flags a relearn, sets parameters in their own ranges, and feeds a mono signal block by block.
 */
#include "ProcessorDriver.h"

namespace vandel::test
{
void requestRelearn (VandelProcessor& processor)
{
    processor.relearnRequested.store (true);
    // The flag is set first, and the profile snapshot is then cleared to a default VoiceProfile
    // while profileLock is held.
    const juce::SpinLock::ScopedLockType lock (processor.profileLock);
    processor.profileSnapshot = VoiceProfile {};
}

void setParameter (juce::AudioProcessor& processor, const juce::String& id, float value)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (ranged->getParameterID() == id)
                ranged->setValueNotifyingHost (ranged->convertTo0to1 (value));
}

void processSignal (juce::AudioProcessor& processor, const float* samples, int numSamples, int blockSize,
                    const std::function<void (const juce::AudioBuffer<float>&)>& onBlock)
{
    const int channels = processor.getTotalNumOutputChannels();
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int len = std::min (blockSize, numSamples - start);
        // The last block is cut to the samples that remain, and avoidReallocating keeps the
        // buffer's storage.
        block.setSize (channels, len, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            block.copyFrom (ch, 0, samples + start, len);

        processor.processBlock (block, midi);

        if (onBlock)
            onBlock (block);
    }
}
} // namespace vandel::test
