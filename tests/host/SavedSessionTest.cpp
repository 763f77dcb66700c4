// A learned session saved by one hosted instance and reopened in another, as a host does.
#include <gtest/gtest.h>

#include "PluginHost.h"
#include "ProcessorDriver.h"
#include "VoiceFixture.h"

#include <cmath>

using namespace vandel::test;

// Clarity's host-side ID.
constexpr const char* kClarityHostId = "853581844";

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Runs a mono take through the plug-in on both channels; returns channel 0 of the output.
std::vector<float> run (juce::AudioPluginInstance& plugin, const std::vector<float>& take)
{
    // Reserving the take's length keeps the appends from reallocating; the output is never longer
    // than the take.
    std::vector<float> out;
    out.reserve (take.size());
    // Rounds down to whole blocks: a 1000-sample take gives 512 samples processed and returned,
    // and the rest is dropped.
    const int whole = (int) (take.size() / kBlock) * kBlock;

    // processSignal drives the plug-in kBlock samples at a time; the callback appends channel 0 of
    // each processed block to out.
    processSignal (plugin, take.data(), whole, kBlock, [&out] (const juce::AudioBuffer<float>& block)
    {
        out.insert (out.end(), block.getReadPointer (0), block.getReadPointer (0) + block.getNumSamples());
    });

    return out;
}

// Power of x in dB from its mean square; the 1e-30 keeps log10 finite for silence, which then
// reads -300 dB.
double rmsDb (const float* x, size_t n)
{
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return 10.0 * std::log10 (sum / (double) n + 1e-30);
}

// Level of a - b relative to a, over the samples from `from` on: -40 means the difference is 40 dB
// below a. b must be at least as long as a.
double differenceDb (const std::vector<float>& a, const std::vector<float>& b, size_t from)
{
    std::vector<float> d (a.size() - from);
    for (size_t i = from; i < a.size(); ++i)
        d[i - from] = a[i] - b[i];
    return rmsDb (d.data(), d.size()) - rmsDb (a.data() + from, a.size() - from);
}

juce::String attribute (const juce::MemoryBlock& componentState, const char* key)
{
    // getXmlFromBinary gives null when the block is not JUCE's binary XML, and then every
    // attribute reads as empty.
    auto xml = juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize());
    return xml != nullptr ? xml->getStringAttribute (key) : juce::String();
}
} // namespace

TEST (SavedSession, SecondInstanceAppliesTheLearnedCorrectionWithoutLearningAgain)
{
    auto singer = neutralVoice (kRate, 40.0);
    singer.breathDbfs = -45.0;
    singer.resonanceHz = 2650.0;

    auto first = loadBuiltPlugin (kRate, kBlock);
    ASSERT_NE (first, nullptr);
    first->prepareToPlay (kRate, kBlock);
    run (*first, renderVoice (singer));

    // componentStateOf gives the processor's own state block, whose attributes record what was
    // learned.
    const auto learned = componentStateOf (*first);
    ASSERT_GE (attribute (learned, "learnedSec").getDoubleValue(), 30.0);
    ASSERT_TRUE (attribute (learned, "rings").containsChar (':')) << "the added resonance is found";

    // Clarity and bypass are changed after learning so the saved session carries non-default
    // values that the second instance must restore.
    findParameter (*first, kClarityHostId)->setValueNotifyingHost (0.6f);
    first->getBypassParameter()->setValueNotifyingHost (1.0f);

    juce::MemoryBlock session;
    first->getStateInformation (session);

    auto second = loadBuiltPlugin (kRate, kBlock);
    ASSERT_NE (second, nullptr);
    second->prepareToPlay (kRate, kBlock);
    second->setStateInformation (session.getData(), (int) session.getSize());

    EXPECT_EQ (second->getBypassParameter()->getValue(), 1.0f) << "the wrapper's bypass trailer came back";
    EXPECT_FLOAT_EQ (findParameter (*second, kClarityHostId)->getValue(), 0.6f);

    first->getBypassParameter()->setValueNotifyingHost (0.0f);
    // Both instances are taken out of bypass so the probe compares processed output.
    second->getBypassParameter()->setValueNotifyingHost (0.0f);

    // A different singer: an instance that learned again would change its voice profile.
    const auto probe = renderVoice (darkVoice (kRate, 6.0));
    // fresh never learns and gets no session; it shows what an unlearned instance does with the
    // same probe.
    auto fresh = loadBuiltPlugin (kRate, kBlock);
    ASSERT_NE (fresh, nullptr);
    fresh->prepareToPlay (kRate, kBlock);

    const auto outFirst = run (*first, probe);
    const auto outSecond = run (*second, probe);
    const auto outFresh = run (*fresh, probe);

    const auto restored = componentStateOf (*second);

    // Read after the probe has run, so equal attributes also show the restored instance did not
    // learn again from the different singer.
    for (auto* key : { "tone", "rings", "ringsSet", "pitchLo", "pitchHi", "learnedSec", "lvp", "bright", "pvc" })
        EXPECT_EQ (attribute (restored, key), attribute (learned, key)) << key;

    // From its first sung block the restored instance corrects as the one that learned, unlike a fresh one.
    const size_t sung = (size_t) (0.25 * kRate), settled = (size_t) (2.0 * kRate);
    // opening keeps the first 2 x 12000 = 24000 samples (0.5 s) and the differences start at
    // sample 12000 (0.25 s); settled starts at sample 96000 (2 s).
    const auto opening = [sung] (const std::vector<float>& x) { return std::vector<float> (x.begin(), x.begin() + (long) (2 * sung)); };
    EXPECT_LT (differenceDb (opening (outFirst), opening (outSecond), sung), -35.0);
    EXPECT_GT (differenceDb (opening (outFirst), opening (outFresh), sung), -25.0);
    EXPECT_LT (differenceDb (outFirst, outSecond, settled), -55.0);
    EXPECT_GT (differenceDb (outFirst, outFresh, settled), -25.0);

    for (auto* plugin : { first.get(), second.get(), fresh.get() })
        plugin->releaseResources();
}
