#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vandel::test
{
// The tests run on their own thread while the message loop runs for real on the main thread.
void onMessageThread (const std::function<void()>& fn);

// Lets the message loop run for a while (paints, timers, tooltips).
void pumpMessages (int milliseconds);

// Paints a component into a software image of its own size.
juce::Image snapshot (juce::Component& c);

// Writes a PNG into the build tree's screenshot folder; returns its file.
juce::File writeScreenshot (const juce::Image& image, const juce::String& name);

// ARGB within a tolerance per channel.
::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance = 2);
} // namespace vandel::test
