#pragma once

#include "VandelEditorProbe.h"
#include "WindowTestSupport.h"
#include "editor/Palette.h"

#include <initializer_list>

namespace vandel::test
{
// Paints with a function into a fresh ARGB image, on a given background.
juce::Image paintImage (int width, int height, juce::Colour background,
                        const std::function<void (juce::Graphics&)>& painter);

inline const juce::Colour black { 0xff000000 };

// The palette the editor fills on every paint.
Palette editorPalette();

// The colour the software renderer leaves when it fills whole pixels with each layer in turn.
juce::Colour blendOver (juce::Colour background, std::initializer_list<juce::Colour> layers);

// Every pixel of two images of one size within a tolerance per channel.
::testing::AssertionResult imagesNear (const juce::Image& actual, const juce::Image& expected, int tolerance = 2);

// True when no pixel in the area differs from the colour.
bool isUniform (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour);

// The editor on the desktop as a real window.
struct EditorWindow
{
    explicit EditorWindow (VandelProcessor& processor);
    ~EditorWindow();

    std::unique_ptr<VandelEditor> editor;
};
} // namespace vandel::test
