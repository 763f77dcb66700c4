// The kernels run on two lanes per register everywhere, on four where the processor has AVX and on
// eight where it has AVX-512: every width must give the very same output and learned voice.

#include <gtest/gtest.h>

#include "EngineSignals.h"
#include "VandelProcessor.h"
#include "VoiceFixture.h"

#include <cstring>
#include <vector>

namespace
{
// Processed audio, learned profile and voice accumulators from one render, compared bit for bit
// across widths.
struct Rendered
{
    juce::AudioBuffer<float> audio;
    VoiceProfile profile;
    std::vector<double> unvoicedSum, excessSum;
    double voicedSeconds = 0.0;
};

// Sets the width on both band banks, the pitch tracker and the processor itself.
void setLaneWidth (VandelProcessor& processor, LaneWidth width)
{
    processor.bands.laneWidth = width;
    processor.honkBands.laneWidth = width;
    processor.voice.pitch.laneWidth = width;
    processor.laneWidth = width;
}

// Renders the fixture with a 2200 Hz resonance through a processor on the given mono or stereo
// layout and processes it in place. prepareToPlay is always told 512, so blocks of 513 exceed the
// prepared size.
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

// Keeps four and eight where widestLaneWidth reaches them, which relies on the enum ordering two,
// four, eight. An empty result makes each test skip.
std::vector<LaneWidth> widerThanTwo()
{
    std::vector<LaneWidth> wider;

    for (const auto width : { LaneWidth::four, LaneWidth::eight })
        if (width <= widestLaneWidth())
            wider.push_back (width);

    return wider;
}

// Assumes b has at least a's channels and length; the comparison is bitwise, so a one-ulp
// difference or 0.0 against -0.0 fails.
bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), (size_t) a.getNumSamples() * sizeof (float)) != 0)
            return false;

    return true;
}

// Everything the band banks keep, after each run.
std::vector<double> bankStates (LaneWidth width, double rate)
{
    // The banks run on their own, without a processor, so differences show in their raw state.
    BandAnalyser bands;
    SixthOctaveBank honk;
    bands.prepare (rate);
    honk.prepare (rate);
    bands.laneWidth = honk.laneWidth = width;

    vandel::test::WhiteNoise noise (0.05);
    std::vector<double> x (3000), states;

    for (size_t i = 0; i < x.size(); ++i)
        x[i] = vandel::test::sine (0.3, 180.0, rate, (long long) i) + noise.next();

    // Every run length from one sample to more than a whole run of the kernels, cut at frame ends.
    for (int start = 0, length = 1; start < (int) x.size(); length = length % 19 + 1)
    {
        const int n = std::min ({ length, bands.samplesLeftInFrame(), (int) x.size() - start });
        bands.processSamples (x.data() + start, n);
        honk.processSamples (x.data() + start, n);
        start += n;

        states.insert (states.end(), { bands.lowEnv, bands.presenceEnv, bands.totalEnv, bands.airEnv, bands.bodyEnv,
                                       bands.sumSquares, (double) bands.outputs[0], (double) bands.outputs[kFrameLevelOutput] });
        states.insert (states.end(), std::begin (bands.energy), std::end (bands.energy));
        states.insert (states.end(), std::begin (honk.smoothed), std::end (honk.smoothed));
        states.insert (states.end(), std::begin (honk.frameSum), std::end (honk.frameSum));
    }

    return states;
}
} // namespace

TEST (LaneWidth, BandBanksAgreeForEveryRunLength)
{
    const auto wider = widerThanTwo();

    if (wider.empty())
        GTEST_SKIP() << "this processor runs two lanes only";

    // The two-lane states are the reference for every wider width.
    const auto narrow = bankStates (LaneWidth::two, 44100.0);

    for (const auto width : wider)
    {
        const auto wide = bankStates (width, 44100.0);
        ASSERT_EQ (narrow.size(), wide.size());
        // Bitwise over doubles, so the wide kernels must round exactly as the two-lane ones do.
        EXPECT_EQ (std::memcmp (narrow.data(), wide.data(), narrow.size() * sizeof (double)), 0) << (int) width << " lanes";
    }
}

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
            // These checks guard against two runs that agree only because nothing was learned or
            // voiced.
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
            // Four-second takes keep the many runs with one-sample blocks short.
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
