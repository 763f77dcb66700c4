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
