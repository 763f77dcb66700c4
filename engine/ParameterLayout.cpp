/*
 * Builds the plugin's parameter layout: four fractions from 0 to 1, shown as whole percentages,
 * and an output gain from -12 to +12 dB. Every parameter has ID version 1, and the text functions
 * convert between stored values and the text shown for them.
 */
#include "ParameterLayout.h"
#include "VandelProcessor.h"

juce::String percentToText (float value, int)
{
    // Rounds to the nearest whole percent, so 0.374 becomes 37.4 and shows as "37%".
    return juce::String (juce::roundToInt (value * 100.0f)) + "%";
}

float textToPercent (const juce::String& text)
{
    // getFloatValue reads the leading number, so "45%" gives 0.45, and text with no number gives
    // 0.
    return text.getFloatValue() / 100.0f;
}

juce::String decibelsToText (float value, int)
{
    // The plus sign appears only above 0.04, so a value that prints as "0.0 dB" carries no sign;
    // 0.06 shows as "+0.1 dB". Negative values print their own minus.
    return juce::String (value > 0.04f ? "+" : "") + juce::String (value, 1) + " dB";
}

juce::AudioProcessorValueTreeState::ParameterLayout VandelProcessor::createLayout()
{
    using Float = juce::AudioParameterFloat;
    using Attributes = juce::AudioParameterFloatAttributes;

    const auto fraction = [] (const char* id, const char* name, float defaultValue)
    {
        // An interval of 0 makes the range continuous, and a skew of 1 makes it linear.
        return std::make_unique<Float> (juce::ParameterID { id, 1 }, name,
                                        juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f), defaultValue,
                                        Attributes().withStringFromValueFunction (percentToText)
                                                    .withValueFromStringFunction (textToPercent));
    };

    std::vector<std::unique_ptr<juce::RangedAudioParameter>> params;
    params.push_back (fraction ("clarity", "Clarity", 0.8f));
    params.push_back (fraction ("mud", "Mud", 0.5f));
    params.push_back (fraction ("resonance", "Resonance", 0.6f));
    params.push_back (fraction ("air", "Air", 0.4f));
    params.push_back (std::make_unique<Float> (juce::ParameterID { "output", 1 }, "Output",
                                               juce::NormalisableRange<float> (-12.0f, 12.0f, 0.0f, 1.0f), 0.0f,
                                               Attributes().withLabel ("dB")
                                                           .withStringFromValueFunction (decibelsToText)));
    // The layout takes ownership of each parameter from the vector, in the order pushed.
    return { params.begin(), params.end() };
}
