/*
 * Runs whole rendered vocal takes through VandelProcessor and checks what learning leaves in the
 * active profile. An added resonance must become the only rings, and a plain voice must give none.
 * Too little singing must leave the rings undecided. A found ring must appear as a notch in the
 * filter chain. Under bypass, learning must go on while the output stays dry. learn renders a
 * take, feeds it in 512-sample blocks and returns the profile with the analyser's voiced seconds.
 */
#include <gtest/gtest.h>
#include "FilterDesign.h"
#include "ProcessorDriver.h"
#include "VoiceFixture.h"

#include <algorithm>
#include <cmath>

using namespace vandel::test;

namespace
{
struct Learned
{
    VoiceProfile profile;
    double voicedSeconds = 0.0;
};

// A sung take with breath between phrases, long enough for 30 s of voiced frames.
VoiceSettings take (VoiceSettings s, double resonanceHz, bool sibilants)
{
    // Breath at -45 dBFS fills the gaps between phrases, and the resonance is raised by 9 dB.
    // Every case of these tests uses the same breath and depth.
    s.breathDbfs = -45.0;
    s.resonanceHz = resonanceHz;
    s.resonanceDb = 9.0;
    s.sibilants = sibilants;
    return s;
}

Learned learn (const VoiceSettings& settings)
{
    VandelProcessor processor;
    processor.prepareToPlay (settings.sampleRate, 512);
    const auto samples = renderVoice (settings);
    processSignal (processor, samples.data(), (int) samples.size(), 512);
    return { processor.activeProfile, processor.voice.voicedSeconds };
}

// Distance in ring-finder bins at 48 per octave. One bin is a ratio of 2^(1/48), about 1.45 %.
double binsBetween (double a, double b) { return 48.0 * std::log2 (a / b); }

// pitchLo may lie at most a semitone below the lowest sung note and pitchHi at most a semitone
// above the highest. The range must not be empty.
void expectPitchRangeBracketsTheNotes (const VoiceProfile& p, const VoiceSettings& s)
{
    const auto [lowest, highest] = std::minmax_element (s.notesHz.begin(), s.notesHz.end());
    const double semitone = std::pow (2.0, 1.0 / 12.0);
    EXPECT_GE (p.pitchLo, *lowest / semitone);
    EXPECT_LE (p.pitchHi, *highest * semitone);
    EXPECT_LT (p.pitchLo, p.pitchHi);
}

struct Case
{
    VoiceSettings voice;
    double resonanceHz;
    bool sibilants;
};
} // namespace

TEST (RingSearchVoice, AddedResonanceBecomesTheOnlyRing)
{
    // Resonances between harmonics of the sung notes (196 to 330 Hz).
    const Case cases[] = {
        { neutralVoice (48000.0, 48.0), 1895.0, false },
        { darkVoice (44100.0, 48.0), 2801.0, true },
        { neutralVoice (96000.0, 48.0), 4035.0, true },
        { darkVoice (22050.0, 48.0), 4774.0, false },
    };

    for (const auto& c : cases)
    {
        const auto settings = take (c.voice, c.resonanceHz, c.sibilants);
        const auto learned = learn (settings);
        const auto& p = learned.profile;
        SCOPED_TRACE (testing::Message() << settings.sampleRate << " Hz rate, ring at " << c.resonanceHz << " Hz");

        ASSERT_TRUE (p.ringsSet);
        // Rings are decided only after 30 s of voiced frames.
        EXPECT_GE (learned.voicedSeconds, 30.0);
        EXPECT_LT (learned.voicedSeconds, 30.1); // no longer fed once the rings are set
        ASSERT_GE (p.ringCount, 1);

        for (int i = 0; i < p.ringCount; ++i)
        {
            // Every ring, not just the first, must sit within one bin of the added resonance, so a
            // second ring elsewhere fails.
            EXPECT_LE (std::abs (binsBetween (p.rings[i].freq, c.resonanceHz)), 1.0) << "ring " << p.rings[i].freq;
            EXPECT_GE (p.rings[i].gainDb, 3.0f);
        }

        // The slots after ringCount must stay zero.
        for (int i = p.ringCount; i < kMaxRings; ++i)
            EXPECT_EQ (p.rings[i].freq, 0.0f);

        expectPitchRangeBracketsTheNotes (p, settings);
    }
}

TEST (RingSearchVoice, VoiceWithoutResonanceHasNoRings)
{
    for (const auto& voice : { neutralVoice (48000.0, 48.0), darkVoice (44100.0, 48.0) })
    {
        const auto settings = take (voice, 0.0, true);
        const auto learned = learn (settings);
        SCOPED_TRACE (settings.sampleRate);

        ASSERT_TRUE (learned.profile.ringsSet);
        EXPECT_GE (learned.voicedSeconds, 30.0);
        EXPECT_EQ (learned.profile.ringCount, 0);
        expectPitchRangeBracketsTheNotes (learned.profile, settings);
    }
}

TEST (RingSearchVoice, TooLittleSingingLeavesTheRingsOpen)
{
    // A 20 s take gives between 10 and 30 voiced seconds, too few for the rings to be decided.
    const auto settings = take (neutralVoice (48000.0, 20.0), 2801.0, false);
    const auto learned = learn (settings);
    EXPECT_FALSE (learned.profile.ringsSet);
    EXPECT_LT (learned.voicedSeconds, 30.0);
    EXPECT_GT (learned.voicedSeconds, 10.0);
    EXPECT_EQ (learned.profile.ringCount, 0);
}

TEST (RingSearchVoice, RingBecomesANotchInTheChain)
{
    const auto settings = take (neutralVoice (48000.0, 48.0), 2801.0, true);
    VandelProcessor processor;
    processor.prepareToPlay (settings.sampleRate, 512);
    const auto samples = renderVoice (settings);
    processSignal (processor, samples.data(), (int) samples.size(), 512);

    const auto& p = processor.activeProfile;
    ASSERT_TRUE (p.ringsSet);
    ASSERT_GE (p.ringCount, 1);

    // Sums the responses in dB of sections 15 to 18 of channel 0's chain, the sections this test
    // reads as the ring notches. A flat section adds 0 dB.
    auto ringSectionsDb = [&] (double hz)
    {
        double db = 0.0;

        for (int s = 15; s <= 18; ++s)
        {
            const auto& b = processor.chain[0][s];
            db += biquadResponseDb ({ b.b0, b.b1, b.b2, b.a1, b.a2 }, hz, settings.sampleRate);
        }

        return db;
    };

    EXPECT_LT (ringSectionsDb (p.rings[0].freq), -3.0);
    EXPECT_LT (ringSectionsDb (2801.0), -3.0);
    // An octave below and above the ring the notches must stay within 0.3 dB of flat, so the cut
    // is narrow.
    EXPECT_NEAR (ringSectionsDb (p.rings[0].freq / 2.0), 0.0, 0.3);
    EXPECT_NEAR (ringSectionsDb (p.rings[0].freq * 2.0), 0.0, 0.3);
    // The display reports the ring frequency the profile holds.
    EXPECT_FLOAT_EQ (processor.display.ringFreqHz[0].load(), p.rings[0].freq);
    EXPECT_LT (processor.display.ringGainDb[0].load(), -3.0f);
}

TEST (RingSearchVoice, BypassHeldOnStaysDryWhileLearningGoesOnToItsRing)
{
    // Bypassed from the first block: after the 20 ms ramp every sample is the input, bit for bit,
    // while the engine learns its 30 s and notches the ring it finds.
    const auto settings = take (neutralVoice (48000.0, 40.0), 2650.0, true);
    const auto samples = renderVoice (settings);
    // Output before this sample may differ while the bypass ramps in.
    const int rampEnd = 960; // 20 ms

    VandelProcessor processor;
    processor.prepareToPlay (settings.sampleRate, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    int firstDifference = -1;

    for (int start = 0; start < (int) samples.size(); start += 512)
    {
        const int len = std::min (512, (int) samples.size() - start);
        // The last setSize argument asks JUCE to keep the existing storage when the final block is
        // shorter.
        block.setSize (2, len, false, false, true);

        // The mono take is copied into both channels, so either channel can be compared with
        // samples.
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, samples.data() + start, len);

        processor.processBlockBypassed (block, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < len; ++i)
                if (firstDifference < 0 && start + i >= rampEnd && block.getSample (ch, i) != samples[(size_t) (start + i)])
                    firstDifference = start + i;
    }

    EXPECT_EQ (firstDifference, -1) << "the output differs from the input at sample " << firstDifference;

    const auto& p = processor.activeProfile;
    // The display reports the same learned seconds as the profile.
    EXPECT_EQ (processor.display.learnedSeconds.load(), p.learnedSec);
    EXPECT_GE (p.learnedSec, kLearnSeconds);
    ASSERT_TRUE (p.ringsSet);
    ASSERT_GE (p.ringCount, 1);
    EXPECT_LE (std::abs (binsBetween (p.rings[0].freq, 2650.0)), 1.0);
    EXPECT_LT (processor.display.ringGainDb[0].load(), -3.0f);

    // A static band gain above 0.3 dB shows the learned correction is computed, even though bypass
    // keeps it out of the output.
    float largestStaticGain = 0.0f;
    for (const auto& gain : processor.display.staticGainDb)
        largestStaticGain = std::max (largestStaticGain, std::abs (gain.load()));
    EXPECT_GT (largestStaticGain, 0.3f) << "the learned correction runs, unheard";
}
