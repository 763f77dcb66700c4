/*
 * Gathers helpers for the editor tests. They supply the palette the editor paints with and the
 * colour expected after compositing layers. They compare pixels within a tolerance and check that
 * an area is one colour. paintImage paints a function into a cleared software image. EditorWindow
 * puts a new editor on the desktop and takes it off again before the editor is destroyed.
 */
#include "EditorTestSupport.h"

namespace vandel::test
{
Palette editorPalette()
{
    return { backgroundColour, backgroundDeepColour, accentColour, brightTextColour, textColour, dimTextColour,
             brightTextColour };
}

juce::Colour blendOver (juce::Colour background, std::initializer_list<juce::Colour> layers)
{
    // getPixelARGB is premultiplied, so each layer is composited in list order in that form;
    // unpremultiply converts the result back for juce::Colour.
    auto pixel = background.getPixelARGB();

    for (auto layer : layers)
        pixel.blend (layer.getPixelARGB());

    pixel.unpremultiply();
    return juce::Colour (pixel);
}

::testing::AssertionResult imagesNear (const juce::Image& actual, const juce::Image& expected, int tolerance)
{
    if (actual.getBounds() != expected.getBounds())
        return ::testing::AssertionFailure() << "sizes differ";

    // Channels are checked separately: with the default tolerance of 2, 0x80 against 0x82 passes
    // and 0x80 against 0x83 fails.
    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

    for (int y = 0; y < actual.getHeight(); ++y)
    {
        for (int x = 0; x < actual.getWidth(); ++x)
        {
            const auto a = actual.getPixelAt (x, y);
            const auto e = expected.getPixelAt (x, y);

            // Stops at the first differing pixel in row order and reports both colours, alpha
            // included.
            if (! (near (a.getAlpha(), e.getAlpha()) && near (a.getRed(), e.getRed())
                   && near (a.getGreen(), e.getGreen()) && near (a.getBlue(), e.getBlue())))
                return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << "): 0x"
                                                     << a.toDisplayString (true) << " against 0x"
                                                     << e.toDisplayString (true);
        }
    }

    return ::testing::AssertionSuccess();
}

// An empty area counts as uniform; the area is not clipped to the image.
bool isUniform (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) != colour)
                return false;

    return true;
}
juce::Image paintImage (int width, int height, juce::Colour background,
                        const std::function<void (juce::Graphics&)>& painter)
{
    // The image is cleared and software-backed, so the fill and the painter go through the
    // software renderer that blendOver models.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);
    painter (g);
    return image;
}

EditorWindow::EditorWindow (VandelProcessor& processor)
    : editor (dynamic_cast<VandelEditor*> (processor.createEditor()))
{
    // A failed cast leaves editor null, and nothing is put on the desktop.
    if (editor != nullptr)
    {
        editor->setTopLeftPosition (40, 40);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }
}

EditorWindow::~EditorWindow()
{
    // Runs before the member unique_ptr deletes the editor, so the editor leaves the desktop while
    // still whole.
    if (editor != nullptr)
        editor->removeFromDesktop();
}
} // namespace vandel::test
