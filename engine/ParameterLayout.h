#pragma once

#include <juce_core/juce_core.h>

// Text forms the host, the editor's knobs and the saved state show.
juce::String percentToText (float value, int maximumStringLength);
float textToPercent (const juce::String& text);
juce::String decibelsToText (float value, int maximumStringLength);
