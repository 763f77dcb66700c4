#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

struct KnobColours
{
    juce::Colour track;
    juce::Colour body;
};

// A rotary dial: track and value arcs, shaded body, pointer dot. opacity scales every alpha.
void drawKnob (juce::Graphics& g, juce::Rectangle<float> bounds, float sliderPos, float startAngle, float endAngle,
               juce::Colour accent, const KnobColours& colours, float opacity);

// A negative cornerSize makes a pill (half the inner height).
void drawPillButton (juce::Graphics& g, juce::Rectangle<float> bounds, bool on, bool highlighted, bool down,
                     const juce::Colour& accent, float cornerSize, bool lamp);

juce::TextLayout layoutTooltipText (const juce::String& text, float maxWidth);
