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

Rendered render (LaneWidth width, double rate)
{
    auto settings = vandel::test::neutralVoice (rate, 12.0);
    settings.breathDbfs = -50.0;
    settings.sibilants = true;
    settings.resonanceHz = 2200.0;
    Rendered r;
    r.audio = vandel::test::renderVoiceBuffer (settings, 2);

    VandelProcessor processor;
    processor.prepareToPlay (rate, 512);
    processor.bands.laneWidth = width;
    processor.honkBands.laneWidth = width;
    processor.voice.pitch.laneWidth = width;
    processor.laneWidth = width;
    juce::MidiBuffer midi;

    for (int start = 0; start < r.audio.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> block (r.audio.getArrayOfWritePointers(), 2, start,
                                        std::min (512, r.audio.getNumSamples() - start));
        processor.processBlock (block, midi);
    }

    r.profile = processor.activeProfile;
    r.unvoicedSum = processor.voice.unvoicedSum;
    r.excessSum = processor.voice.excessSum;
    r.voicedSeconds = processor.voice.voicedSeconds;
    return r;
}
} // namespace

TEST (LaneWidth, EveryWidthGivesIdenticalOutput)
{
    std::vector<LaneWidth> wider;

    for (const auto width : { LaneWidth::four, LaneWidth::eight })
        if (width <= widestLaneWidth())
            wider.push_back (width);

    if (wider.empty())
        GTEST_SKIP() << "this processor runs two lanes only";

    for (const double rate : { 44100.0, 96000.0 })
    {
        const auto narrow = render (LaneWidth::two, rate);

        for (const auto width : wider)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << (int) width << " lanes");
            const auto wide = render (width, rate);
            const auto n = (size_t) narrow.audio.getNumSamples();

            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (std::memcmp (narrow.audio.getReadPointer (ch), wide.audio.getReadPointer (ch), n * sizeof (float)), 0);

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
