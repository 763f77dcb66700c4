#pragma once

#include <juce_graphics/juce_graphics.h>

namespace vandel::test
{
// What a 24-bit X screen shows in an area, windows of other processes and libraries
// included; a null image without a display or when the area is off the screen.
juce::Image grabScreen (juce::Rectangle<int> area);
} // namespace vandel::test
