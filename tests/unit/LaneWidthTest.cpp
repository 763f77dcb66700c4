// The kernels run on two lanes per register everywhere, on four where the processor has AVX and on
// eight where it has AVX-512: every width must give the very same output and learned voice.

#include <gtest/gtest.h>

#include "VandelProcessor.h"
#include "VoiceFixture.h"

#include <cstring>
#include <vector>

namespace
{
struct Rendered
{
    juce::AudioBuffer<float> audio;
    VoiceProfile profile;
    std::vector<double> unvoicedSum, excessSum;
    double voicedSeconds = 0.0;
};

void setLaneWidth (VandelProcessor& processor, LaneWidth width)
{
    processor.bands.laneWidth = width;
    processor.honkBands.laneWidth = width;
    processor.voice.pitch.laneWidth = width;
    processor.laneWidth = width;
}

Rendered render (LaneWidth width, double rate, int channels = 2, int blockSize = 512, double seconds = 12.0)
{
    auto settings = vandel::test::neutralVoice (rate, seconds);
    settings.breathDbfs = -50.0;
    settings.sibilants = true;
    settings.resonanceHz = 2200.0;
    Rendered r;
    r.audio = vandel::test::renderVoiceBuffer (settings, channels);

    VandelProcessor processor;
    const auto layout = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout buses;
    buses.inputBuses.add (layout);
    buses.outputBuses.add (layout);
    EXPECT_TRUE (processor.setBusesLayout (buses));
    processor.prepareToPlay (rate, 512);
    setLaneWidth (processor, width);
    juce::MidiBuffer midi;

    for (int start = 0; start < r.audio.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> block (r.audio.getArrayOfWritePointers(), channels, start,
                                        std::min (blockSize, r.audio.getNumSamples() - start));
        processor.processBlock (block, midi);
    }

    r.profile = processor.activeProfile;
    r.unvoicedSum = processor.voice.unvoicedSum;
    r.excessSum = processor.voice.excessSum;
    r.voicedSeconds = processor.voice.voicedSeconds;
    return r;
}
std::vector<LaneWidth> widerThanTwo()
{
    std::vector<LaneWidth> wider;

    for (const auto width : { LaneWidth::four, LaneWidth::eight })
        if (width <= widestLaneWidth())
            wider.push_back (width);

    return wider;
}

bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), (size_t) a.getNumSamples() * sizeof (float)) != 0)
            return false;

    return true;
}
} // namespace

TEST (LaneWidth, EveryWidthGivesIdenticalOutput)
{
    const auto wider = widerThanTwo();

    if (wider.empty())
        GTEST_SKIP() << "this processor runs two lanes only";

    for (const double rate : { 44100.0, 96000.0 })
    {
        const auto narrow = render (LaneWidth::two, rate);

        for (const auto width : wider)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << (int) width << " lanes");
            const auto wide = render (width, rate);
            EXPECT_TRUE (sameAudio (narrow.audio, wide.audio));

            // The learned voice, and the ring evidence that the pitch track decides on.
            const auto& a = narrow.profile;
            const auto& b = wide.profile;
            EXPECT_EQ (std::memcmp (a.tone, b.tone, sizeof (a.tone)), 0);
            EXPECT_EQ (a.lvp, b.lvp);
            EXPECT_EQ (a.honk, b.honk);
            EXPECT_EQ (a.bright, b.bright);
            EXPECT_EQ (a.pvc, b.pvc);
            EXPECT_EQ (a.learnedSec, b.learnedSec);
            EXPECT_EQ (a.honkSec, b.honkSec);
            EXPECT_GT (a.learnedSec, 1.0f);
            EXPECT_EQ (narrow.voicedSeconds, wide.voicedSeconds);
            EXPECT_GT (narrow.voicedSeconds, 1.0);
            EXPECT_EQ (narrow.unvoicedSum, wide.unvoicedSum);
            EXPECT_EQ (narrow.excessSum, wide.excessSum);
        }
    }
}

// The chain's sections redesign at control ticks inside a block and a block may end anywhere in
// the chain's fill; a mono block runs one channel. Every width gives the two-lane output.
TEST (LaneWidth, ChainGivesIdenticalOutputForOddBlocksAndMono)
{
    const auto wider = widerThanTwo();

    if (wider.empty())
        GTEST_SKIP() << "this processor runs two lanes only";

    for (const int channels : { 1, 2 })
    {
        for (const int blockSize : { 1, 17, 513 })
        {
            const auto narrow = render (LaneWidth::two, 48000.0, channels, blockSize, 4.0);

            for (const auto width : wider)
            {
                SCOPED_TRACE (testing::Message() << channels << " channels, blocks of " << blockSize << ", "
                                                 << (int) width << " lanes");
                EXPECT_TRUE (sameAudio (narrow.audio, render (width, 48000.0, channels, blockSize, 4.0).audio));
            }
        }
    }
}
