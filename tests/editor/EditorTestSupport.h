#pragma once

#include "VandelEditorProbe.h"
#include "WindowTestSupport.h"

namespace vandel::test
{
// Paints with a function into a fresh ARGB image, on a given background.
juce::Image paintImage (int width, int height, juce::Colour background,
                        const std::function<void (juce::Graphics&)>& painter);

// The editor on the desktop as a real window.
struct EditorWindow
{
    explicit EditorWindow (VandelProcessor& processor);
    ~EditorWindow();

    std::unique_ptr<VandelEditor> editor;
};
} // namespace vandel::test
