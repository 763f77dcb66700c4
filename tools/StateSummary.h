#pragma once

#include "PluginHost.h"

#include <array>
#include <optional>

namespace vandel::render
{
using StaticGains = std::array<float, 11>;

// The root of the plug-in's saved document ("Vandel"), or null.
std::unique_ptr<juce::XmlElement> savedDocument (const juce::MemoryBlock& componentState);

// The static band gains the engine applies for a saved state, worked out by a processor built here
// from the same state; nothing when the state holds no learned voice.
std::optional<StaticGains> staticGainsFor (const juce::MemoryBlock& componentState, double sampleRate, int blockSize);

// A few lines on the learned voice; missing values read "n/a".
juce::String formatSummary (const juce::XmlElement* document, const std::optional<StaticGains>& gains);
} // namespace vandel::render
