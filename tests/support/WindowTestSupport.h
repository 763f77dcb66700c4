#pragma once

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace vandel::test
{
// The tests run on their own thread while the message loop runs for real on the main thread.
void onMessageThread (const std::function<void()>& fn);

// Lets the message loop run for a while (paints, timers, tooltips).
void pumpMessages (int milliseconds);

// Writes a PNG into the build tree's screenshot folder; returns its file.
juce::File writeScreenshot (const juce::Image& image, const juce::String& name);

// ARGB within a tolerance per channel.
::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance = 2);
} // namespace vandel::test
