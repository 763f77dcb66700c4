/*
 * Checks the processor's parameter layout against a fixed table: five float parameters in order,
 * with their IDs, names, labels, ranges, defaults and default text. It then checks the percent and
 * decibel text formatters, and that typed text converts back into each parameter's range. Each
 * test that needs a processor builds a fresh VandelProcessor, so no state carries between tests.
 */
#include <gtest/gtest.h>

#include "ParameterLayout.h"
#include "VandelProcessor.h"

namespace
{
// Looks up a parameter by ID in the processor's value tree, reporting the ID in the failure
// message when it is absent.
juce::RangedAudioParameter& param (VandelProcessor& p, const char* id)
{
    auto* found = p.apvts.getParameter (id);
    EXPECT_NE (found, nullptr) << id;
    return *found;
}
} // namespace

TEST (ParameterLayout, OrderNamesRangesAndDefaults)
{
    VandelProcessor p;
    struct Row { const char* id; const char* name; float start, end, defaultValue; const char* defaultText; const char* label; };
    const Row rows[] = {
        { "clarity", "Clarity", 0, 1, 0.8f, "80%", "" },
        { "mud", "Mud", 0, 1, 0.5f, "50%", "" },
        { "resonance", "Resonance", 0, 1, 0.6f, "60%", "" },
        { "air", "Air", 0, 1, 0.4f, "40%", "" },
        { "output", "Output", -12, 12, 0.0f, "0.0 dB", "dB" },
    };

    const auto& params = p.getParameters();
    // Stops the test before the loop if the count differs, since the loop reads exactly five rows
    // and five parameters.
    ASSERT_EQ (params.size(), 5);

    for (int i = 0; i < 5; ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.id);
        // dynamic_cast gives null for a parameter that is not an AudioParameterFloat, and the
        // ASSERT then ends the test.
        auto* ranged = dynamic_cast<juce::AudioParameterFloat*> (params[i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), row.id);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_EQ (ranged->getName (100), row.name);
        EXPECT_EQ (ranged->getLabel(), row.label);
        EXPECT_EQ (ranged->range.start, row.start);
        EXPECT_EQ (ranged->range.end, row.end);
        // Interval 0 and skew 1 mean every range is continuous and linear.
        EXPECT_EQ (ranged->range.interval, 0.0f);
        EXPECT_EQ (ranged->range.skew, 1.0f);
        EXPECT_FLOAT_EQ (ranged->get(), row.defaultValue);
        EXPECT_EQ (ranged->getCurrentValueAsText(), row.defaultText);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
    }

    EXPECT_EQ (p.apvts.state.getType().toString(), "Vandel");
}

TEST (ParameterLayout, PercentText)
{
    // Text rounds to a whole percent, but exact halves do not all go the same way: 0.125 gives 12%
    // while 0.135 gives 14%, and 0.005 gives 0%.
    const std::pair<float, const char*> cases[] = {
        { 0.8f, "80%" }, { 0.125f, "12%" }, { 0.135f, "14%" }, { 0.0f, "0%" }, { 1.0f, "100%" }, { 0.005f, "0%" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (percentToText (value, 2), text) << value;
}

TEST (ParameterLayout, DecibelText)
{
    // One decimal is shown, and the plus sign depends on more than the shown text: 0.045 gets
    // "+0.0 dB" while 0.04 and 0 get plain "0.0 dB". -3.25 shows as -3.2.
    const std::pair<float, const char*> cases[] = {
        { 12.0f, "+12.0 dB" }, { -12.0f, "-12.0 dB" }, { 0.04f, "0.0 dB" }, { 0.045f, "+0.0 dB" }, { 0.0f, "0.0 dB" }, { -3.25f, "-3.2 dB" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ (decibelsToText (value, 2), text) << value;
}

TEST (ParameterLayout, TypedTextSetsValues)
{
    VandelProcessor p;
    auto& mud = param (p, "mud");
    auto& output = param (p, "output");

    // Parsing accepts an optional percent sign and surrounding spaces. Text that is not a number
    // reads as 0, and values outside 0–100% clamp to the range ends.
    const std::pair<const char*, float> fractions[] = { { "55%", 0.55f }, { "55", 0.55f }, { "  7.5 %", 0.075f },
                                                        { "abc", 0.0f }, { "150%", 1.0f }, { "-20%", 0.0f } };
    for (const auto& [text, value] : fractions)
        EXPECT_NEAR (mud.convertFrom0to1 (mud.getValueForText (text)), value, 1e-6) << text;

    // Gains accept an optional dB suffix and plus sign, and 40 clamps to the +12 dB top.
    const std::pair<const char*, float> gains[] = { { "-3.5 dB", -3.5f }, { "-3.5", -3.5f }, { "+6 dB", 6.0f }, { "40", 12.0f } };
    for (const auto& [text, value] : gains)
        EXPECT_NEAR (output.convertFrom0to1 (output.getValueForText (text)), value, 1e-5) << text;
}
