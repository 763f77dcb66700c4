/*
 * Implements the editor's look. The constructor sets label and tooltip colours. Buttons draw as
 * pills through drawPillButton, and rotary sliders draw through drawKnob. getTooltipBounds and
 * drawTooltip both lay text out with layoutTooltipText at a 340 px width, so the box that is sized
 * matches the text that is drawn.
 */
#include "VandelLookAndFeel.h"

#include "ControlPainters.h"
#include "DrawingKit.h"

#include <cmath>

VandelLookAndFeel::VandelLookAndFeel()
{
    setColour (juce::Label::textColourId, textColour);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TooltipWindow::backgroundColourId, tooltipBackgroundColour.withAlpha ((juce::uint8) 242));
    setColour (juce::TooltipWindow::outlineColourId, accentColour.withAlpha ((juce::uint8) 115));
    setColour (juce::TooltipWindow::textColourId, textColour);
}

void VandelLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Only the presence of "noLamp" counts; its value is ignored.
    const auto lamp = ! button.getProperties().contains ("noLamp");
    drawPillButton (g, button.getLocalBounds().toFloat(), button.getToggleState(), shouldDrawButtonAsHighlighted,
                    shouldDrawButtonAsDown, accentColour, -1.0f, lamp);
}

void VandelLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // The 14 px indent leaves room for the lamp, and the text is centred in the remaining width;
    // for example a 66 px button with a lamp centres at 14 + 26 = 40.
    const auto indent = button.getProperties().contains ("noLamp") ? 0.0f : 14.0f;
    g.setColour (button.getToggleState() ? brightTextColour : dimTextColour);
    drawTrackedText (g, button.getButtonText().toUpperCase(), makeTrackedFont (9.69f, 3, 0.07f),
                     indent + ((float) button.getWidth() - indent) * 0.5f, (float) button.getHeight() * 0.5f + 3.06f,
                     juce::Justification::horizontallyCentred);
}

juce::Font VandelLookAndFeel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

void VandelLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                          float sliderPosProportional, float rotaryStartAngle,
                                          float rotaryEndAngle, juce::Slider& slider)
{
    auto accent = accentColour;
    if (const auto* value = slider.getProperties().getVarPointer ("accent"))
        accent = juce::Colour ((juce::uint32) ((juce::uint64) static_cast<juce::int64> (*value) & 0xffffffffu));

    drawKnob (g, juce::Rectangle<int> (x, y, width, height).toFloat(), sliderPosProportional, rotaryStartAngle,
              rotaryEndAngle, accent, { white.withAlpha ((juce::uint8) 26), white.withAlpha ((juce::uint8) 14) }, 1.0f);
}

juce::Rectangle<int> VandelLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    const auto layout = layoutTooltipText (tipText, 340.0f);
    // 24 and 14 add 12 px of padding left and right and 7 px top and bottom, matching the text
    // inset in drawTooltip.
    const auto w = (int) std::ceil (layout.getWidth() + 24.0f);
    const auto h = (int) std::ceil (layout.getHeight() + 14.0f);

    // On the right half of the parent area the tip opens to the left of the pointer, and on the
    // lower half it opens above; constrainedWithin then keeps it inside.
    const auto x = screenPos.x > parentArea.getX() + parentArea.getWidth() / 2 ? screenPos.x - w - 12 : screenPos.x + 24;
    const auto y = screenPos.y > parentArea.getY() + parentArea.getHeight() / 2 ? screenPos.y - h - 6 : screenPos.y + 6;

    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void VandelLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto w = (float) width;
    const auto h = (float) height;

    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 6.0f);

    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    // The half-pixel inset puts the 1 px outline stroke on whole pixels.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 6.0f, 1.0f);

    layoutTooltipText (text, 340.0f).draw (g, { 12.0f, 7.0f, juce::jmax (0.0f, w - 24.0f), juce::jmax (0.0f, h - 14.0f) });
}
