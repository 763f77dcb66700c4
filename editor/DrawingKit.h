#pragma once

#include "Palette.h"

#include <initializer_list>

// Weight index: 0 ExtraLight, 1 Light, 2 Regular, anything else Medium.
juce::Typeface::Ptr getEmbeddedTypeface (int weight);

// The embedded face at a pixel height, with tracking × height of extra space after every glyph.
juce::Font makeTrackedFont (float height, int weight, float tracking);

// Width of a one-line text without the letter-space after its last glyph; never below 0.
float getTrackedTextWidth (const juce::String& text, const juce::Font& font);

// Justification: 1 left, 2 right, 4 centred (4 wins over 2).
void drawTrackedText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                      float x, float baseline, int justification);

float drawTitleSpans (juce::Graphics& g, float x, float baseline, std::initializer_list<TitleSpan> spans, float size);
void drawLamp (juce::Graphics& g, juce::Point<float> centre, juce::Colour colour, float level);
void drawBrandLogo (juce::Graphics& g, float x, float y, float size,
                    juce::Colour peaksColour, juce::Colour waveColour, float thickness);
void drawBrandFooter (juce::Graphics& g, juce::Rectangle<float> bounds, const Palette& palette);
void drawCard (juce::Graphics& g, juce::Rectangle<float> area, const Palette& palette,
               const juce::String& title, float cornerSize);
