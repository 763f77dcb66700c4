#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace vandel::test
{
// Paints a component into a software image of its own size.
juce::Image snapshot (juce::Component& c);

// Writes a PNG into the build tree's screenshot folder; returns its file.
juce::File writeScreenshot (const juce::Image& image, const juce::String& name);

// The tests run on their own thread while the message loop runs for real on the main thread.
void onMessageThread (const std::function<void()>& fn);

// Lets the message loop run for a while (paints, timers, tooltips).
void pumpMessages (int milliseconds);
} // namespace vandel::test
