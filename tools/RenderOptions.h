#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace vandel::render
{
struct ParameterSetting
{
    juce::String id;
    double value = 0.0;      // in the parameter's own range: 0..1, or dB for "output"
};

struct BypassSpan
{
    double from = 0.0, to = 0.0;   // seconds
};

struct RenderOptions
{
    bool help = false;

    // Render mode
    juce::File plugin;       // empty: the default search
    int blockSize = 512;
    std::vector<ParameterSetting> parameters;
    std::vector<BypassSpan> bypass;
    bool stereoOut = false;
    juce::File input, output;

    // Fixture mode
    bool writeFixture = false;
    double fixtureSeconds = 40.0;
    double fixtureRate = 48000.0;
    juce::String fixtureVoice = "neutral";
};

juce::String usage();

// Fills options from the arguments (without the program name); false with a one-line error.
bool parseRenderOptions (const juce::StringArray& args, RenderOptions& options, juce::String& error);
} // namespace vandel::render
