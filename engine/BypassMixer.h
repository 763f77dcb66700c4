/*
 * process copies the input into the dry buffer, lets the engine overwrite the chunk in place, then
 * mixes the two; the copy must come first, or the dry signal would be lost.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

// 20 ms linear cross-fade between the processed and the dry signal.
struct BypassMixer
{
    juce::AudioBuffer<float> dryBuffer;
    int maxBlock = 512;
    float currentMix = 1.0f;
    // 1 keeps the engine's output, 0 the dry signal; mix ramps currentMix toward it.
    float targetMix = 1.0f;
    float mixStep = 0.001f;
    bool prepared = false;

    void prepare (double sampleRate, int maximumBlockSize);

    template <typename Engine>
    void process (juce::AudioBuffer<float>& chunk, int numInputChannels, int numOutputChannels, Engine&& engine)
    {
        const int len = chunk.getNumSamples();
        const int numChannels = chunk.getNumChannels();
        // Both counts stop at two, the dry buffer's channel count.
        const int nOut = std::min ({ numOutputChannels, 2, numChannels });
        const int nIn = std::min ({ numInputChannels, 2, numChannels });

        copyDry (chunk, nIn, nOut, len);
        engine (chunk);
        mix (chunk, nOut, len);
    }

private:
    void copyDry (const juce::AudioBuffer<float>& chunk, int nIn, int nOut, int len) noexcept;
    void mix (juce::AudioBuffer<float>& chunk, int nOut, int len) noexcept;
};
