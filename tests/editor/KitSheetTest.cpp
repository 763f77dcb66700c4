/*
 * Renders the drawing kit's pieces onto a 920×600 software image and writes it out as a
 * screenshot: lamps at three levels, knobs of each size at three values, a button in three states,
 * a lamped button off and on, and two tooltips. Sheet shifts the graphics origin for each piece
 * inside a saved state, so every piece paints at its own local origin, and centres a small caption
 * under it. All component work runs inside onMessageThread. The only assertion is that the written
 * file reads back at the image's size.
 */
#include "EditorTestSupport.h"
#include "editor/ControlPainters.h"
#include "editor/DrawingKit.h"
#include "editor/Knob.h"
#include "editor/VandelLookAndFeel.h"

using namespace vandel::test;

namespace
{
// Paints a piece at a place on the sheet, with a caption under it.
struct Sheet
{
    // Holds a reference to the caller's Graphics, so the sheet must not outlive it.
    explicit Sheet (juce::Graphics& graphics) : g (graphics) {}

    template <typename Painter>
    void place (float x, float y, Painter&& painter)
    {
        // The saved state restores the origin, and any colour or clip the painter sets, when the
        // scope ends; without it each place would shift from the previous piece's origin.
        juce::Graphics::ScopedSaveState state (g);
        // The origin is whole pixels, so a fractional position is rounded.
        g.setOrigin (juce::Point<float> (x, y).roundToInt());
        painter();
    }

    // x is the caption's horizontal centre, because the text is centred on it, and baseline is its
    // text baseline.
    void caption (const juce::String& text, float x, float baseline)
    {
        g.setColour (dimTextColour);
        drawTrackedText (g, text, makeTrackedFont (9.0f, 1, 0.08f), x, baseline, juce::Justification::horizontallyCentred);
    }

    juce::Graphics& g;
};
} // namespace

// Not a check: the kit's pieces side by side in build/default/screenshots/kit-sheet.png, for a person to look at.
TEST (KitSheet, WritesThePictureSheet)
{
    VandelProcessor processor;

    onMessageThread ([&]
    {
        VandelLookAndFeel lookAndFeel;
        const auto palette = editorPalette();

        // The final true clears the image before the gradient covers it.
        juce::Image image (juce::Image::ARGB, 920, 600, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        Sheet sheet (g);

        // Vertical gradient from the background colour at y 0 down to a darkened deep background
        // at y 600, the image's bottom edge.
        g.setGradientFill (juce::ColourGradient (backgroundColour, 0.0f, 0.0f,
                                                 backgroundDeepColour.darker (0.4f), 0.0f, 600.0f, false));
        g.fillAll();

        // The returned x is where the title ends, so the underline below runs from the title's
        // start at 36 to that point.
        const auto titleEnd = drawTitleSpans (g, 36.0f, 52.0f, { { "VANDEL", brightTextColour } }, 30.0f);
        g.setColour (accentColour);
        g.fillRect (juce::Rectangle<float> (36.0f, 62.0f, titleEnd - 36.0f, 1.0f));

        for (int i = 0; i < 3; ++i)
        {
            // Levels 0, 0.5 and 1 at x 300, 340 and 380, captioned "lamp 0.0", "lamp 0.5" and
            // "lamp 1.0".
            const auto level = 0.5f * (float) i;
            const auto x = 300.0f + 40.0f * (float) i;
            drawLamp (g, { x, 42.0f }, accentColour, level);
            sheet.caption ("lamp " + juce::String (level, 1), x, 66.0f);
        }

        drawCard (g, { 24.0f, 80.0f, 570.0f, 190.0f }, palette, "LARGE", 10.0f);
        drawCard (g, { 24.0f, 284.0f, 872.0f, 190.0f }, palette, "MEDIUM AND SMALL", 10.0f);
        drawCard (g, { 610.0f, 80.0f, 286.0f, 190.0f }, palette, "BUTTONS", 10.0f);

        // w and h are the knob's size, x and y its first copy's position, and step the horizontal
        // distance between its three copies.
        struct Row { const char* id; const char* label; Knob::Size size; juce::Colour colour; int w, h; float x, y, step; };
        const Row rows[] { { "clarity", "Clarity", Knob::Size::large, clarityColour, 180, 140, 34.0f, 112.0f, 185.0f },
                           { "mud", "Mud", Knob::Size::medium, mudColour, 120, 112, 40.0f, 318.0f, 125.0f },
                           { "output", "Output", Knob::Size::small, accentColour, 100, 110, 440.0f, 318.0f, 110.0f } };

        for (const auto& row : rows)
        {
            // Each row's id must name a parameter in the processor's state, since the result is
            // dereferenced directly.
            auto& param = *processor.apvts.getParameter (row.id);
            Knob knob (processor.apvts, row.id, row.label, row.size, row.colour);
            knob.setLookAndFeel (&lookAndFeel);
            knob.setSize (row.w, row.h);

            for (int i = 0; i < 3; ++i)
            {
                const auto x = row.x + row.step * (float) i;
                // Normalised values 0, 0.5 and 1; the caption prints the same number with one
                // decimal.
                param.setValueNotifyingHost (0.5f * (float) i);
                // Paints the knob together with its child slider at the shifted origin; false
                // keeps the component's own alpha.
                sheet.place (x, row.y, [&] { knob.paintEntireComponent (g, false); });
                // Centred under the knob, 12 px below it: for the first clarity copy, x 34 + 90 =
                // 124 and y 112 + 140 + 12 = 264.
                sheet.caption ("at " + juce::String (0.5f * (float) i, 1), x + (float) row.w * 0.5f, row.y + (float) row.h + 12.0f);
            }

            // Detaches the look-and-feel before the knob is destroyed at the end of the iteration.
            knob.setLookAndFeel (nullptr);
        }

        juce::TextButton relearn ("Relearn");
        // Set here but not on the lamped button below, so the two can be compared.
        relearn.getProperties().set ("noLamp", true);
        relearn.setSize (66, 20);

        struct State { bool highlighted, down; const char* name; };
        const State states[] { { false, false, "rest" }, { true, false, "hover" }, { false, true, "pressed" } };
        for (int i = 0; i < 3; ++i)
        {
            // Copies at x 630, 716 and 802; each caption sits at x + 33, half the button's 66 px
            // width.
            const auto x = 630.0f + 86.0f * (float) i;
            sheet.place (x, 116.0f, [&]
            {
                // The look-and-feel is called directly, so the button is never shown and needs no
                // look-and-feel of its own; the empty colour is the background colour argument.
                lookAndFeel.drawButtonBackground (g, relearn, {}, states[i].highlighted, states[i].down);
                lookAndFeel.drawButtonText (g, relearn, states[i].highlighted, states[i].down);
            });
            sheet.caption (states[i].name, x + 33.0f, 150.0f);
        }

        // A short tip and one long enough to wrap at 340 px, each in the box getTooltipBounds gives it.
        drawCard (g, { 24.0f, 488.0f, 872.0f, 62.0f }, palette, {}, 10.0f);
        // A button with a lamp, off and toggled on, for comparison.
        juce::TextButton lamped ("Learn");
        lamped.setSize (80, 20);
        for (int i = 0; i < 2; ++i)
        {
            const auto x = 650.0f + 120.0f * (float) i;
            // Off on the first pass and on on the second, without notifying listeners.
            lamped.setToggleState (i == 1, juce::dontSendNotification);
            sheet.place (x, 186.0f, [&]
            {
                lookAndFeel.drawButtonBackground (g, lamped, {}, false, false);
                lookAndFeel.drawButtonText (g, lamped, false, false);
            });
            // Centred at x + 40, half the button's 80 px width.
            sheet.caption (i == 1 ? "lamp, on" : "lamp, off", x + 40.0f, 220.0f);
        }

        const juce::String tips[] { "Relearn: forget this voice and learn it again.",
                                    "Clarity: how far the learned correction goes. Turn it up to bring the words forward; "
                                    "double-click to return to 80%." };
        auto tipX = 40.0f;
        for (const auto& tip : tips)
        {
            // Only the box's width and height are used; the sheet places each tip itself.
            const auto box = lookAndFeel.getTooltipBounds (tip, { 0, 0 }, { 0, 0, 1000, 800 });
            sheet.place (tipX, 496.0f, [&] { lookAndFeel.drawTooltip (g, tip, box.getWidth(), box.getHeight()); });
            // The next tip starts 40 px to the right of this one's box.
            tipX += (float) box.getWidth() + 40.0f;
        }

        // Drawn last, over the whole image area, so it lies on top of the cards.
        drawBrandFooter (g, { 0.0f, 0.0f, 920.0f, 600.0f }, palette);

        // Reading the file back checks that it was written and decodes to the image's size.
        const auto file = writeScreenshot (image, "kit-sheet");
        const auto written = juce::ImageFileFormat::loadFrom (file);
        EXPECT_EQ (written.getBounds(), image.getBounds()) << file.getFullPathName();
    });
}
