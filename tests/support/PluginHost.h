#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace vandel::test
{
// The bundle built from this tree.
juce::File builtBundle();

// Loads a VST3 bundle through JUCE's VST3 hosting; null with an error text on failure.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate,
                                                       int blockSize, juce::String& error);

// Loads the built bundle, failing the calling test when it does not load.
std::unique_ptr<juce::AudioPluginInstance> loadBuiltPlugin (double sampleRate = 48000.0, int blockSize = 512);

// The hosted parameter with this host-side parameter ID, or null.
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& paramId);

// The plug-in's own state block out of a hosted VST3 instance's state; empty when there is none.
juce::MemoryBlock componentStateOf (juce::AudioPluginInstance& plugin);
} // namespace vandel::test
