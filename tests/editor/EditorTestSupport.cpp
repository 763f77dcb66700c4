#include "EditorTestSupport.h"

namespace vandel::test
{
juce::Image paintImage (int width, int height, juce::Colour background,
                        const std::function<void (juce::Graphics&)>& painter)
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    painter (g);
    return image;
}

::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

    if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
        && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "got 0x" << actual.toDisplayString (true) << ", expected 0x"
                                         << expected.toDisplayString (true) << " within " << tolerance;
}

EditorWindow::EditorWindow (VandelProcessor& processor)
    : editor (dynamic_cast<VandelEditor*> (processor.createEditor()))
{
    if (editor != nullptr)
    {
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }
}

EditorWindow::~EditorWindow()
{
    if (editor != nullptr)
        editor->removeFromDesktop();
}
} // namespace vandel::test
