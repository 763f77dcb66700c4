// The built bundle, loaded and driven through JUCE's VST3 hosting as a host would.
#include <gtest/gtest.h>

#include "EngineSignals.h"
#include "PluginHost.h"

#include <cmath>

using vandel::test::busesLayout;
using vandel::test::findParameter;
using vandel::test::loadBuiltPlugin;

namespace
{
// Returns a buffer of the given size with every sample of every channel set to value, which gives
// the processing tests a steady signal whose expected output is a single number.
juce::AudioBuffer<float> constant (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, samples);
    return b;
}
} // namespace

TEST (HostedPlugin, DescriptionFromTheBundle)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    // The bundle is scanned as a host scans it: exactly one plug-in type must be described, and
    // the fields below are read from that description, not from the processor.
    format.findAllTypesForFile (found, vandel::test::builtBundle().getFullPathName());
    ASSERT_EQ (found.size(), 1);
    const auto& d = *found[0];
    EXPECT_EQ (d.name, "Vandel");
    EXPECT_EQ (d.manufacturerName, "Copper Lane Audio");
    EXPECT_EQ (d.version, "0.6.4");
    EXPECT_EQ (d.category, "Fx|EQ");
    EXPECT_FALSE (d.isInstrument);
}

TEST (HostedPlugin, ParametersUnderTheirHostIds)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);

    struct Row { juce::uint32 hostId; const char* name; const char* defaultText; };
    // Expected host-side ID, name and default text for the first five parameters, in the order
    // getParameters returns them; the loop indexes params and rows together, so reordering either
    // breaks it.
    const Row rows[] = {
        { 853581844u, "Clarity", "80%" },
        { 108476u, "Mud", "50%" },
        { 157452366u, "Resonance", "60%" },
        { 96586u, "Air", "40%" },
        { 1141971201u, "Output", "0.0 dB" },
    };

    const auto& params = plugin->getParameters();
    // Six counts these five rows plus the bypass parameter the VST3 wrapper adds after them.
    ASSERT_EQ (params.size(), 6) << "five parameters and the wrapper's bypass";

    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (rows[i].name);
        // Only a HostedAudioProcessorParameter carries a parameter ID; the cast gives null
        // otherwise, and the ASSERT stops that row before the ID is read.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (hosted, nullptr);
        EXPECT_EQ (hosted->getParameterID(), juce::String (rows[i].hostId));
        EXPECT_EQ (params[i]->getName (100), rows[i].name);
        EXPECT_EQ (params[i]->getCurrentValueAsText(), rows[i].defaultText);
        EXPECT_TRUE (params[i]->isAutomatable());
    }

    auto* output = params[4];
    EXPECT_EQ (output->getLabel(), "dB");
    // getText takes a normalised value, so the ends 1 and 0 read as the ends of the Output range,
    // +12 and -12 dB.
    EXPECT_EQ (output->getText (1.0f, 100), "+12.0 dB");
    EXPECT_EQ (output->getText (0.0f, 100), "-12.0 dB");
    EXPECT_EQ (params[1]->getText (0.125f, 100), "12%");

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // The bypass must also be found by its host ID among the parameters, as the same object that
    // getBypassParameter returns.
    EXPECT_EQ (bypass, findParameter (*plugin, juce::String (0x62797073u)));
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_EQ (bypass->getValue(), 0.0f);
}

TEST (HostedPlugin, BusLayouts)
{
    auto plugin = loadBuiltPlugin();
    ASSERT_NE (plugin, nullptr);
    using Set = juce::AudioChannelSet;

    // Layouts as input/output pairs: mono in may go to stereo out, but stereo in may not fold to
    // mono out, and 5.1 is refused.
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (busesLayout (Set::stereo(), Set::stereo())));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (busesLayout (Set::mono(), Set::mono())));
    EXPECT_TRUE (plugin->checkBusesLayoutSupported (busesLayout (Set::mono(), Set::stereo())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (busesLayout (Set::stereo(), Set::mono())));
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (busesLayout (Set::create5point1(), Set::create5point1())));
}

TEST (HostedPlugin, ProcessesAndBypasses)
{
    auto plugin = loadBuiltPlugin (48000, 512);
    ASSERT_NE (plugin, nullptr);

    auto* output = plugin->getParameters()[4];
    // Normalised 0 is -12 dB, so the settled output is the input times gain.
    output->setValueNotifyingHost (0.0f); // -12 dB
    plugin->prepareToPlay (48000, 512);

    juce::MidiBuffer midi;
    // gain is 10^(-12/20), about 0.2512, so a steady 0.5 should settle near 0.1256.
    const float gain = std::pow (10.0f, -12.0f / 20.0f);

    // A steady 0.5 for some blocks; returns the block after them.
    auto settleOn = [&] (int blocks)
    {
        juce::AudioBuffer<float> block;

        // The bound is inclusive, so settleOn (n) runs n + 1 blocks and returns the last; the
        // buffer is refilled each time because processBlock writes into it in place.
        for (int i = 0; i <= blocks; ++i)
        {
            block = constant (2, 512, 0.5f);
            plugin->processBlock (block, midi);
        }

        return block;
    };

    // The output ramp settles within 0.05 s.
    const auto processed = settleOn (10);
    // Ten blocks of 512 at 48 kHz are about 0.107 s, past the settling time, so sample 300 of the
    // eleventh block is already at the settled level.
    EXPECT_NEAR (processed.getSample (0, 300), 0.5f * gain, 1e-4f);
    EXPECT_NEAR (processed.getSample (1, 511), 0.5f * gain, 1e-4f);

    plugin->getBypassParameter()->setValueNotifyingHost (1.0f);
    // Three blocks are 32 ms; the exact comparison holds the bypassed output to the unchanged
    // input value, not merely near it.
    const auto bypassed = settleOn (3);
    EXPECT_EQ (bypassed.getSample (0, 100), 0.5f) << "20 ms after bypass the output is dry";

    plugin->getBypassParameter()->setValueNotifyingHost (0.0f);
    const auto back = settleOn (3);
    EXPECT_NEAR (back.getSample (0, 100), 0.5f * gain, 1e-4f);

    plugin->releaseResources();
}

TEST (HostedPlugin, MonoLayoutProcesses)
{
    auto plugin = loadBuiltPlugin (44100, 128);
    ASSERT_NE (plugin, nullptr);
    // The layout is set before prepareToPlay so the processor is prepared for one channel in and
    // one out.
    ASSERT_TRUE (plugin->setBusesLayout (busesLayout (juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono())));
    plugin->prepareToPlay (44100, 128);

    juce::MidiBuffer midi;
    auto block = constant (1, 128, 0.25f);
    plugin->processBlock (block, midi);
    // With every parameter at its default, a constant 0.25 is expected back within 1e-4 after a
    // single 128-sample block.
    EXPECT_NEAR (block.getSample (0, 64), 0.25f, 1e-4f);
    plugin->releaseResources();
}
