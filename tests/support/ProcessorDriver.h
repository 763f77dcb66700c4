#pragma once

#include "VandelProcessor.h"

#include <functional>

namespace vandel::test
{
// What the editor's Relearn button does.
void requestRelearn (VandelProcessor& processor);

// Sets a parameter in its own range, as a host or a knob would.
void setParameter (juce::AudioProcessor& processor, const juce::String& id, float value);

// Runs a mono signal through the processor in blocks of blockSize; channels are filled alike.
// The callback, when given, sees each processed block.
void processSignal (juce::AudioProcessor& processor, const float* samples, int numSamples, int blockSize,
                    const std::function<void (const juce::AudioBuffer<float>&)>& onBlock = {});
} // namespace vandel::test
