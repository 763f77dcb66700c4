/*
 * Copies the input aside before the engine runs, then blends it back per sample as (wet - dry) * m
 * + dry, with m ramping linearly toward targetMix by mixStep: m = 1 leaves the engine's output and
 * 0 the dry copy.
 */
#include "BypassMixer.h"

void BypassMixer::prepare (double sampleRate, int maximumBlockSize)
{
    maxBlock = std::max (1, maximumBlockSize);
    dryBuffer.setSize (2, maxBlock, false, false, true);
    // At 48 kHz this is 960 samples, a step of about 0.00104 per sample.
    const int rampSamples = juce::roundToInt (0.02 * sampleRate);
    mixStep = 1.0f / (float) std::max (1, rampSamples);
    currentMix = targetMix;
    prepared = true;
}

void BypassMixer::copyDry (const juce::AudioBuffer<float>& chunk, int nIn, int nOut, int len) noexcept
{
    for (int ch = 0; ch < nOut; ++ch)
    {
        // With no input, or a cleared chunk, the dry signal is silence; otherwise min (ch, nIn -
        // 1) feeds a mono input to both outputs.
        if (nIn <= 0 || chunk.hasBeenCleared())
            dryBuffer.clear (ch, 0, len);
        else
            dryBuffer.copyFrom (ch, 0, chunk, std::min (ch, nIn - 1), 0, len);
    }
}

void BypassMixer::mix (juce::AudioBuffer<float>& chunk, int nOut, int len) noexcept
{
    const bool steady = juce::exactlyEqual (currentMix, targetMix);

    if (steady && juce::exactlyEqual (currentMix, 1.0f))
        return;

    float m = currentMix;

    for (int ch = 0; ch < nOut; ++ch)
    {
        // Each channel restarts from currentMix so that both get the same ramp, and only the end
        // value is kept.
        m = currentMix;
        const float* dry = dryBuffer.getReadPointer (ch);
        float* out = chunk.getWritePointer (ch);

        for (int i = 0; i < len; ++i)
        {
            if (! steady)
                m = targetMix > m ? std::min (m + mixStep, targetMix)
                                  : std::max (m - mixStep, targetMix);

            const float d = dry[i];
            out[i] = (out[i] - d) * m + d;
        }
    }

    if (nOut > 0)
        currentMix = m;
}
