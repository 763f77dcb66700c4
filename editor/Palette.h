/*
 * Shared opaque colour constants for the editor, plus two plain aggregates: Palette bundles the
 * colours a card or footer draw takes, and TitleSpan pairs a piece of title text with its colour.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's named colours, all opaque.
inline const juce::Colour accentColour { 0xff9dd3c4 };
inline const juce::Colour textColour { 0xffeee7e3 };
inline const juce::Colour brightTextColour { 0xffe4f1ec };
inline const juce::Colour dimTextColour { 0xffa0959f };
inline const juce::Colour clarityColour { 0xffcfe9e0 };
inline const juce::Colour mudColour { 0xffd8a483 };
inline const juce::Colour resonanceColour { 0xffb5a6d8 };
inline const juce::Colour airColour { 0xffa6c8e6 };
inline const juce::Colour presenceColour { 0xffa9dccb };
inline const juce::Colour backgroundColour { 0xff1f2928 };
inline const juce::Colour backgroundDeepColour { 0xff141b1a };
inline const juce::Colour tooltipBackgroundColour { 0xff0f1514 };
inline const juce::Colour brandAccentColour { 0xff6fb1bc };

inline const juce::Colour white { 0xffffffff };

struct Palette
{
    // Filled by position in brace initialisers, so member order matters; the editor gives
    // highlight the same colour as bright.
    juce::Colour background, backgroundDeep, accent, bright, text, dim, highlight;
};

struct TitleSpan
{
    juce::String text;
    juce::Colour colour;
};
