// Golden values: fixed takes of the neutral fixture voice through a directly built processor must give
// the recorded output samples, output level, learned voice, static gains, rings, pitch range and notches.
// The 12 s takes at 44.1 and 48 kHz stop in the middle of learning; the 40 s take, with a ringing
// resonance, learns to the end and finds its ring.
// After an intended change to the engine or the fixture, re-record from the worktree root with
//
//   cmake --build build/default --target vandel_tests && VANDEL_GOLDEN_PRINT=1 build/default/tests/vandel_tests --gtest_filter='Golden.*' | sed -n '/^\/\/ golden-begin/,/^\/\/ golden-end/p' > tests/unit/GoldenValues.inc.new && mv tests/unit/GoldenValues.inc.new tests/unit/GoldenValues.inc
//
// then review the diff of GoldenValues.inc before committing it.

#include <gtest/gtest.h>

#include "VandelProcessor.h"
#include "VoiceFixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Number of single output samples read from channel 0 and compared one by one; it also sizes the
// samples arrays in Golden and Measured.
constexpr int kNumProbes = 32;
// Used both as the size passed to prepareToPlay and as the slice length, so the last block is
// shorter: 12 s at 44.1 kHz is 529200 samples, which is 1033 full blocks plus one of 304.
constexpr int kBlockSize = 512;

// One fixture recording; a resonanceHz of 0 means no ringing resonance, and a positive value also
// raises the breath level and turns on the learned-to-the-end checks in the test.
struct Take
{
    double sampleRate;
    double seconds;
    double resonanceHz;
};

constexpr Take kTakes[] { { 44100.0, 12.0, 0.0 }, { 48000.0, 12.0, 0.0 }, { 48000.0, 40.0, 2650.0 } };

// One recorded row, with its fields in the order printInitialiser writes them, because the
// included values initialise it by position; reordering a field or resizing an array needs the
// same change in printInitialiser and a re-recording.
struct Golden
{
    double sampleRate;
    double seconds;
    float samples[kNumProbes];
    double rms;
    double meanAbs;
    float learnedSec;
    float tone[kNumGridBands];
    float lvp, honk, bright, pvc, honkSec;
    float staticGainDb[kNumEqBands];
    bool ringsSet;
    int ringCount;
    float ringFreq[kMaxRings];
    float ringStrengthDb[kMaxRings];
    float ringCutDb[kMaxRings];
    float pitchLo, pitchHi;
};

// Rows are found by sample rate and length, not by position, so their order does not matter.
const std::vector<Golden> kGolden {
#include "GoldenValues.inc"
};

struct Measured
{
    float samples[kNumProbes] {};
    double rms = 0.0, meanAbs = 0.0;
    VoiceProfile profile;
    float staticGainDb[kNumEqBands] {};
    float ringCutDb[kMaxRings] {};
    bool channelsMatch = true;
};

// Probes run from sample 1000 to sample length - 1000 in 31 equal steps, with the product formed
// in 64 bits; for 529200 samples, k = 31 gives 1000 + 527200 = 528200.
int probePosition (int k, int length) { return 1000 + (int) ((int64_t) k * (length - 2000) / (kNumProbes - 1)); }

// Renders the fixture in stereo and processes it in place with a freshly prepared processor. Then
// it measures the processed buffer and reads back the profile and display gains as they stand
// after the last block.
Measured renderTake (const Take& take)
{
    auto settings = vandel::test::neutralVoice (take.sampleRate, take.seconds);
    settings.breathDbfs = take.resonanceHz > 0.0 ? -45.0 : -50.0;
    settings.sibilants = true;
    settings.resonanceHz = take.resonanceHz;
    auto audio = vandel::test::renderVoiceBuffer (settings, 2);

    VandelProcessor processor;
    processor.prepareToPlay (take.sampleRate, kBlockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < audio.getNumSamples(); start += kBlockSize)
    {
        // The block wraps the take's own channel pointers from start onward, so processBlock
        // writes its output back into audio and every measurement below reads processed samples.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start,
                                        std::min (kBlockSize, audio.getNumSamples() - start));
        processor.processBlock (block, midi);
    }

    Measured m;
    const int n = audio.getNumSamples();

    for (int k = 0; k < kNumProbes; ++k)
        m.samples[k] = audio.getSample (0, probePosition (k, n));

    // Sums run over channel 0 only and in double, so millions of squared samples keep their
    // precision.
    for (int i = 0; i < n; ++i)
    {
        const double x = audio.getSample (0, i);
        m.rms += x * x;
        m.meanAbs += std::abs (x);
    }

    // A bitwise comparison, so the two channels must come out identical, not merely close.
    m.channelsMatch = std::memcmp (audio.getReadPointer (0), audio.getReadPointer (1), sizeof (float) * (size_t) n) == 0;

    m.rms = std::sqrt (m.rms / n);
    m.meanAbs /= n;
    m.profile = processor.activeProfile;

    for (int b = 0; b < kNumEqBands; ++b)
        m.staticGainDb[b] = processor.display.staticGainDb[b].load();

    for (int r = 0; r < kMaxRings; ++r)
        m.ringCutDb[r] = processor.display.ringGainDb[r].load();

    return m;
}

// A float literal that reads back to the same float.
std::string floatLiteral (float value)
{
    // With %.9g every float prints with enough digits to read back exactly. A result such as "3"
    // gets ".0" so that appending f gives "3.0f", while "1e-05" already has an e and becomes
    // "1e-05f".
    char text[40];
    std::snprintf (text, sizeof (text), "%.9g", (double) value);
    std::string literal (text);

    if (literal.find_first_of (".e") == std::string::npos)
        literal += ".0";

    return literal + "f";
}

void printFloats (const float* values, int count)
{
    std::printf ("{ ");

    for (int i = 0; i < count; ++i)
        std::printf ("%s%s", i == 0 ? "" : ", ", floatLiteral (values[i]).c_str());

    std::printf (" }");
}

// Prints one Golden initialiser in field order; rms and meanAbs use %.17g so the doubles read back
// exactly, and the trailing comma lets rows follow one another in the included list.
void printInitialiser (const Take& take, const Measured& m)
{
    const auto& p = m.profile;
    std::printf ("{ %.1f, %.1f,\n  ", take.sampleRate, take.seconds);
    printFloats (m.samples, kNumProbes);
    std::printf (",\n  %.17g, %.17g, %s,\n  ", m.rms, m.meanAbs, floatLiteral (p.learnedSec).c_str());
    printFloats (p.tone, kNumGridBands);
    std::printf (",\n  %s, %s, %s, %s, %s,\n  ", floatLiteral (p.lvp).c_str(), floatLiteral (p.honk).c_str(),
                 floatLiteral (p.bright).c_str(), floatLiteral (p.pvc).c_str(), floatLiteral (p.honkSec).c_str());
    printFloats (m.staticGainDb, kNumEqBands);
    std::printf (",\n  %s, %d, ", p.ringsSet ? "true" : "false", p.ringCount);

    // The profile keeps rings as structs, so they are split into the two flat arrays that Golden
    // stores.
    float freq[kMaxRings], strength[kMaxRings];

    for (int r = 0; r < kMaxRings; ++r)
    {
        freq[r] = p.rings[r].freq;
        strength[r] = p.rings[r].gainDb;
    }

    printFloats (freq, kMaxRings);
    std::printf (", ");
    printFloats (strength, kMaxRings);
    std::printf (", ");
    printFloats (m.ringCutDb, kMaxRings);
    std::printf (",\n  %s, %s },\n", floatLiteral (p.pitchLo).c_str(), floatLiteral (p.pitchHi).c_str());
}
} // namespace

TEST (Golden, FixtureTakeGivesRecordedOutputAndProfile)
{
    const bool print = juce::SystemStats::getEnvironmentVariable ("VANDEL_GOLDEN_PRINT", {}) == "1";

    // These marker lines bracket the printed rows, so a sed range can cut them out of the rest of
    // the test output.
    if (print)
        std::printf ("// golden-begin: written by VANDEL_GOLDEN_PRINT=1, see GoldenTest.cpp\n");

    for (const auto& take : kTakes)
    {
        SCOPED_TRACE (testing::Message() << take.seconds << " s at " << take.sampleRate << " Hz");
        const auto m = renderTake (take);
        EXPECT_TRUE (m.channelsMatch);

        // Checked before printing, so a re-recording in which the long take fails to learn to the
        // end still fails.
        if (take.resonanceHz > 0.0)
        {
            // The long take learns to the end and finds its ring, whatever is recorded.
            EXPECT_GE (m.profile.learnedSec, kLearnSeconds);
            EXPECT_TRUE (m.profile.ringsSet);
            EXPECT_GE (m.profile.ringCount, 1);
        }

        // In print mode nothing is compared, and the run does not need existing rows for the take.
        if (print)
        {
            printInitialiser (take, m);
            continue;
        }

        const Golden* g = nullptr;

        // Rates match within half a hertz and lengths match exactly, since both come from the same
        // literals; if several rows match, the last one wins.
        for (const auto& candidate : kGolden)
            if (std::abs (candidate.sampleRate - take.sampleRate) < 0.5 && candidate.seconds == take.seconds)
                g = &candidate;

        ASSERT_NE (g, nullptr) << "no golden values recorded for this take";

        for (int k = 0; k < kNumProbes; ++k)
            EXPECT_NEAR (m.samples[k], g->samples[k], 1.0e-5f) << "probe " << k;

        EXPECT_NEAR (m.rms, g->rms, 1.0e-5 * g->rms);
        EXPECT_NEAR (m.meanAbs, g->meanAbs, 1.0e-5 * g->meanAbs);
        // A tolerance of 0.011 s is just over one 0.01 s learning step.
        EXPECT_NEAR (m.profile.learnedSec, g->learnedSec, 0.011f);

        for (int j = 0; j < kNumGridBands; ++j)
            EXPECT_NEAR (m.profile.tone[j], g->tone[j], 1.0e-3f) << "tone " << j;

        EXPECT_NEAR (m.profile.lvp, g->lvp, 1.0e-3f);
        EXPECT_NEAR (m.profile.honk, g->honk, 1.0e-3f);
        EXPECT_NEAR (m.profile.bright, g->bright, 1.0e-3f);
        EXPECT_NEAR (m.profile.pvc, g->pvc, 1.0e-3f);
        EXPECT_NEAR (m.profile.honkSec, g->honkSec, 0.011f);

        for (int b = 0; b < kNumEqBands; ++b)
            EXPECT_NEAR (m.staticGainDb[b], g->staticGainDb[b], 1.0e-3f) << "static band " << b;

        EXPECT_EQ (m.profile.ringsSet, g->ringsSet);
        // An assert, so a ring count mismatch ends the whole test, and later takes go unchecked.
        ASSERT_EQ (m.profile.ringCount, g->ringCount);

        for (int r = 0; r < kMaxRings; ++r)
        {
            // Ring frequencies and the pitch range must match exactly; strengths and cuts only
            // within 1e-3 dB.
            EXPECT_EQ (m.profile.rings[r].freq, g->ringFreq[r]) << "ring " << r;
            EXPECT_NEAR (m.profile.rings[r].gainDb, g->ringStrengthDb[r], 1.0e-3f) << "ring " << r;
            EXPECT_NEAR (m.ringCutDb[r], g->ringCutDb[r], 1.0e-3f) << "ring " << r;
        }

        EXPECT_EQ (m.profile.pitchLo, g->pitchLo);
        EXPECT_EQ (m.profile.pitchHi, g->pitchHi);
    }

    if (print)
        std::printf ("// golden-end\n");
}
