/*
 * Declares a component that owns a rotary slider and a SliderAttachment binding it to one
 * parameter of an AudioProcessorValueTreeState, and keeps the label, value text, colour and radius
 * used to draw it.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A rotary control bound to one parameter, with its label above and value text below.
class Knob : public juce::Component
{
public:
    enum class Size
    {
        small = 0,
        medium = 1,
        large = 2
    };

    Knob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
          const juce::String& label, Size size, juce::Colour colour);
    ~Knob() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Public so the owning editor can reach the slider directly, for example to set its tooltip.
    juce::Slider slider;

private:
    void refreshValueText();

    juce::RangedAudioParameter* param = nullptr;
    juce::String label;
    juce::String valueText;
    juce::Colour colour;
    float radius = 21.0f;
    Size size;
    // Declared after slider, so it is destroyed first and never outlives the slider it is attached
    // to.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Knob)
};
