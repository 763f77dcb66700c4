/*
 * A labelled rotary control bound to one parameter of the value tree. A child slider handles
 * dragging and is kept in sync with the parameter through an attachment. The knob itself paints
 * the uppercase label above the dial and the parameter's own value text below it. Every slider
 * change refreshes that text and repaints.
 */
#include "Knob.h"

#include "DrawingKit.h"

#include <cmath>

Knob::Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
            const juce::String& labelText, Size sizeToUse, juce::Colour colourToUse)
    : size (sizeToUse)
{
    param = state.getParameter (parameterID);
    jassert (param != nullptr); // the editor only binds the tree's own IDs

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The sweep covers 1.6π (288°) centred on 2π, which is twelve o'clock, leaving a 72° gap at
    // the bottom; dragging stops at both ends.
    slider.setRotaryParameters (1.2f * juce::MathConstants<float>::pi, 2.8f * juce::MathConstants<float>::pi, true);
    // Pixels of drag for the full range, so the large knob needs a longer drag.
    slider.setMouseDragSensitivity (size == Size::large ? 280 : 220);
    slider.setVelocityBasedMode (false);
    if (param != nullptr)
        slider.setDoubleClickReturnValue (true, param->convertFrom0to1 (param->getDefaultValue()));
    slider.setPopupDisplayEnabled (false, false, nullptr);
    slider.getProperties().set ("accent", (juce::int64) colourToUse.getARGB());
    addAndMakeVisible (slider);

    radius = size == Size::large ? 31.0f : 21.0f;
    label = labelText.toUpperCase();
    // The label takes the text colour on large knobs or when the accent is the default one;
    // otherwise it uses the accent.
    colour = (colourToUse == accentColour || size == Size::large) ? textColour : colourToUse;

    if (param != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterID, slider);

    slider.onValueChange = [this] { refreshValueText(); };
    refreshValueText();
}

Knob::~Knob() = default;

void Knob::refreshValueText()
{
    if (param != nullptr)
        valueText = param->getText (param->convertTo0to1 ((float) slider.getValue()), 32);

    repaint();
}

void Knob::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // Both rows are clamped to the height left, so a short knob squeezes the middle space towards
    // zero rather than below it.
    const auto top = juce::jmin (size == Size::small ? 16.0f : 20.0f, h);
    const auto rest = h - top;
    const auto bottom = juce::jmin (size == Size::small ? 15.0f : 18.0f, rest);
    const auto middle = rest - bottom;
    // The square slider side comes from the radius with the same 1.42 as drawKnob: radius 31 gives
    // 2 × 45 + 2 = 92 px, and radius 21 gives 62 px.
    const auto s = 2.0f * std::ceil (1.42f * radius) + 2.0f;

    slider.setBounds (juce::roundToInt (w / 2.0f - s / 2.0f), juce::roundToInt (top + middle / 2.0f - s / 2.0f),
                      juce::roundToInt (s), juce::roundToInt (s));
}

void Knob::paint (juce::Graphics& g)
{
    const auto base = size == Size::large ? 10.5f : 9.5f;
    const auto bounds = slider.getBounds().toFloat();
    const auto cx = bounds.getX() + bounds.getWidth() / 2.0f;
    const auto cy = bounds.getY() + bounds.getHeight() / 2.0f;

    g.setColour (colour);
    // The label baseline sits 8 px above the dial's outer extent, and the value baseline 15 px
    // below it.
    drawTrackedText (g, label, makeTrackedFont (base * 1.14f, 3, 0.056f), cx, cy - radius * 1.42f - 8.0f,
                     juce::Justification::horizontallyCentred);

    g.setColour (textColour.withAlpha ((juce::uint8) 224));
    drawTrackedText (g, valueText, makeTrackedFont (base * 1.12f, 2, 0.0f), cx, cy + radius * 1.42f + 15.0f,
                     juce::Justification::horizontallyCentred);
}
