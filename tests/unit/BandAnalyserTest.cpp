/*
 * Tests of BandAnalyser, SixthOctaveBank and powerSumDb, fed sample by sample with sines and
 * noise. They check frame timing, frame level, each condition of the voicing gate, what a silent
 * frame leaves behind, the group envelopes, sections clamped at high frequencies and the adding of
 * levels as powers.
 */
#include <gtest/gtest.h>

#include "BandAnalyser.h"
#include "EngineSignals.h"
#include "FilterDesign.h"
#include "SixthOctaveBank.h"

#include <algorithm>
#include <cmath>

using vandel::test::sine;

namespace
{
// Feeds a sine frame by frame and returns after the last completed frame.
void feedSine (BandAnalyser& a, double amplitude, double hz, double rate, int frames, long long& index)
{
    // Feeds exactly frames * frameLength samples. index carries over between calls, so the sine
    // stays continuous.
    for (int f = 0; f < frames; ++f)
        for (int i = 0; i < a.frameLength; ++i)
            a.processSample (sine (amplitude, hz, rate, index++));
}

// Sine amplitude for an RMS of levelDb, since RMS = amplitude / sqrt 2; −20 dB gives about 0.1414.
double amplitudeForLevel (double levelDb) { return std::sqrt (2.0) * std::pow (10.0, levelDb / 20.0); }
} // namespace

TEST (BandAnalyser, FrameLengthFollowsTheRate)
{
    // The length is rate / 100, except at 1 kHz, where 16 is expected rather than 10.
    const struct { double rate; int length; } cases[] = {
        { 44100.0, 441 }, { 48000.0, 480 }, { 88200.0, 882 }, { 96000.0, 960 }, { 192000.0, 1920 }, { 1000.0, 16 },
    };

    for (const auto& c : cases)
    {
        BandAnalyser a;
        a.prepare (c.rate);
        EXPECT_EQ (a.frameLength, c.length) << c.rate;

        // frameReady is set only on the sample that completes a frame and clears on the next one.
        for (int i = 0; i < c.length - 1; ++i)
        {
            a.processSample (0.1);
            ASSERT_FALSE (a.frameReady) << c.rate << " at " << i;
        }

        a.processSample (0.1);
        EXPECT_TRUE (a.frameReady) << c.rate;
        a.processSample (0.1);
        EXPECT_FALSE (a.frameReady) << c.rate;
    }
}

TEST (BandAnalyser, FullScaleSineAtOneKilohertzIsVoiced)
{
    BandAnalyser a;
    a.prepare (48000.0);
    long long index = 0;
    feedSine (a, 1.0, 1000.0, 48000.0, 30, index);

    // A unit sine has power 0.5, which is −3.0103 dB. The band outputs sum as powers to 1 and peak
    // at band 10.
    EXPECT_NEAR (a.outputs[kFrameLevelOutput], -3.0103, 0.01);
    EXPECT_TRUE (a.voiced);
    EXPECT_EQ (std::max_element (a.outputs, a.outputs + kNumGridBands) - a.outputs, 10);

    double sum = 0.0;
    for (int j = 0; j < kNumGridBands; ++j)
        sum += std::pow (10.0, a.outputs[j] / 10.0);
    EXPECT_NEAR (sum, 1.0, 1e-5);
}

TEST (BandAnalyser, FlatNoiseOfTheSameLevelIsNotVoiced)
{
    BandAnalyser a;
    a.prepare (48000.0);
    vandel::test::WhiteNoise noise (std::sqrt (0.5));

    for (int i = 0; i < 30 * a.frameLength; ++i)
        a.processSample (noise.next());

    // Noise with standard deviation sqrt 0.5 has the same power as the sine, so only the band
    // shape decides that it is not voiced.
    EXPECT_NEAR (a.outputs[kFrameLevelOutput], -3.01, 1.0);
    EXPECT_FALSE (a.voiced);
}

TEST (BandAnalyser, GateNeedsMinus46DecibelsAndTheRecentPeak)
{
    // The cases lie 0.05 dB on either side of the −46 dB floor.
    const struct { double levelDb; bool voiced; } floorCases[] = { { -45.95, true }, { -46.05, false }, { -60.0, false } };

    for (const auto& c : floorCases)
    {
        BandAnalyser a;
        a.prepare (48000.0);
        long long index = 0;
        feedSine (a, amplitudeForLevel (c.levelDb), 1000.0, 48000.0, 10, index);
        EXPECT_EQ (a.voiced, c.voiced) << c.levelDb;
    }

    // After a loud passage at -3 dB, -20 dB is within 24 dB of the peak, -30 dB is not
    // until the peak has decayed by 3 dB at 0.06 dB per frame.
    BandAnalyser a;
    a.prepare (48000.0);
    long long index = 0;
    feedSine (a, 1.0, 1000.0, 48000.0, 20, index);
    const double loudPeak = a.peakDb;

    feedSine (a, amplitudeForLevel (-20.0), 1000.0, 48000.0, 2, index);
    EXPECT_TRUE (a.voiced);
    // The peak falls 0.06 dB per frame, so after two frames it is 0.12 below.
    EXPECT_NEAR (a.peakDb, loudPeak - 2 * 0.06, 1e-9);

    // −30 dB lies about 27 dB below the peak, beyond the 24 dB window. After 44 frames in all, the
    // decay is 2.64 dB, still short of the 3 dB needed. After 59 frames it is 3.54 dB, so −30 dB
    // is voiced again.
    feedSine (a, amplitudeForLevel (-30.0), 1000.0, 48000.0, 2, index);
    EXPECT_FALSE (a.voiced);
    feedSine (a, amplitudeForLevel (-30.0), 1000.0, 48000.0, 40, index);
    EXPECT_FALSE (a.voiced);
    feedSine (a, amplitudeForLevel (-30.0), 1000.0, 48000.0, 15, index);
    EXPECT_TRUE (a.voiced);
}

TEST (BandAnalyser, GateNeedsTheBandsBelow1100HzAtTwiceThoseAbove3900Hz)
{
    // 300 Hz against 8 kHz; the bands hold about 1.08 times the power ratio of the two sines.
    const struct { double powerRatio; bool voiced; } cases[] = { { 1.5, false }, { 2.5, true } };

    for (const auto& c : cases)
    {
        BandAnalyser a;
        a.prepare (48000.0);

        // Power ratio times 1.08: 1.5 gives about 1.62, below 2; 2.5 gives 2.7, above 2.
        for (long long i = 0; i < 10 * a.frameLength; ++i)
            a.processSample (sine (0.1 * std::sqrt (c.powerRatio), 300.0, 48000.0, i) + sine (0.1, 8000.0, 48000.0, i));

        // Keeps the level above the floor, so only the band balance decides.
        EXPECT_GT (a.outputs[kFrameLevelOutput], -20.0f);
        EXPECT_EQ (a.voiced, c.voiced) << c.powerRatio;
    }
}

TEST (BandAnalyser, SilentFrameKeepsTheBandShape)
{
    BandAnalyser a;
    a.prepare (48000.0);
    long long index = 0;
    feedSine (a, 0.5, 400.0, 48000.0, 10, index);
    ASSERT_TRUE (a.voiced);

    float shape[kNumGridBands];
    std::copy (a.outputs, a.outputs + kNumGridBands, shape);

    // After a reset, one silent frame must leave the band outputs unchanged, set the level and
    // group outputs to −200, and put the peak at −100.06.
    a.reset();
    for (int i = 0; i < a.frameLength; ++i)
        a.processSample (0.0);

    ASSERT_TRUE (a.frameReady);
    EXPECT_FALSE (a.voiced);

    for (int j = 0; j < kNumGridBands; ++j)
        EXPECT_EQ (a.outputs[j], shape[j]) << j;

    EXPECT_EQ (a.outputs[kFrameLevelOutput], -200.0f);
    EXPECT_EQ (a.outputs[kLowGroupOutput], -200.0f);
    EXPECT_EQ (a.outputs[kPresenceGroupOutput], -200.0f);
    EXPECT_DOUBLE_EQ (a.peakDb, -100.06);
}

TEST (BandAnalyser, GroupEnvelopesFollowTheirBands)
{
    BandAnalyser a;
    a.prepare (48000.0);
    long long index = 0;

    // 300 Hz lies in the low and body groups only; 6 kHz only in the air group.
    feedSine (a, 1.0, 300.0, 48000.0, 10, index);
    EXPECT_GT (a.lowEnv, 0.3);
    EXPECT_GT (a.bodyEnv, 0.3);
    EXPECT_GT (a.totalEnv, a.lowEnv);
    EXPECT_LT (a.presenceEnv, 0.01);
    EXPECT_LT (a.airEnv, 0.01);
    EXPECT_GT (a.outputs[kLowGroupOutput], a.outputs[kPresenceGroupOutput] + 20.0f);

    feedSine (a, 1.0, 6000.0, 48000.0, 10, index);
    EXPECT_GT (a.airEnv, 0.3);
    EXPECT_LT (a.bodyEnv, 0.01);
}

// At 16 kHz the limit is 0.45 × 16000 = 7200 Hz, and every section checked at 7200 Hz expects 0 dB
// there.
TEST (BandAnalyser, SectionsAboveTheDesignLimitSitAtPointFourFiveOfTheRate)
{
    BandAnalyser a;
    a.prepare (16000.0);
    SixthOctaveBank b;
    b.prepare (16000.0);

    const auto peakAt = [] (const Biquad& s, double hz)
    {
        const BiquadCoeffs c { s.b0, s.b1, s.b2, s.a1, s.a2 };
        return biquadResponseDb (c, hz, 16000.0);
    };

    for (const Biquad* s : { &a.sections[19], &a.sections[20] })
        EXPECT_NEAR (peakAt (*s, 7200.0), 0.0, 1e-9);

    for (const int s : { 23, 24, 25 })
        EXPECT_NEAR (peakAt (b.sections[s], 7200.0), 0.0, 1e-9) << s;

    EXPECT_NEAR (peakAt (a.sections[18], 6400.0), 0.0, 1e-9);
    // Section 22 is centred at 250 × 2^(29/6), about 7127 Hz. It sits below the limit and is not
    // clamped, so at 7200 Hz it falls below −0.1 dB.
    EXPECT_NEAR (peakAt (b.sections[22], 250.0 * std::pow (2.0, 29.0 / 6.0)), 0.0, 1e-9);
    EXPECT_LT (peakAt (b.sections[22], 7200.0), -0.1);
}

TEST (SixthOctaveBank, HonkSectionsMeasureTheirOwnBand)
{
    SixthOctaveBank b;
    b.prepare (48000.0);

    for (long long i = 0; i < 4800; ++i)
    {
        // Clearing at sample 2400 leaves frameSum covering only the last 2400 samples, while
        // smoothed keeps running.
        if (i == 2400)
            b.clearFrame();

        b.processSample (sine (1.0, 1000.0, 48000.0, i));
    }

    // Section 5 is centred on 1 kHz with 0 dB peak gain: a unit sine has power 0.5 there.
    EXPECT_NEAR (b.smoothed[5], 0.5, 0.05);
    EXPECT_NEAR (b.frameSum[5] / 2400.0, 0.5, 0.01);

    for (const int s : { 3, 4, 6, 7, 8, 9, 10 })
        EXPECT_LT (b.frameSum[s], 0.5 * b.frameSum[5]) << s;

    // clearFrame zeroes the frame sums but keeps the smoothed power; reset clears that and the
    // filter state too.
    b.clearFrame();
    for (const double sum : b.frameSum)
        EXPECT_EQ (sum, 0.0);
    EXPECT_GT (b.smoothed[5], 0.4);

    b.reset();
    EXPECT_EQ (b.smoothed[5], 0.0);
    EXPECT_EQ (b.sections[5].z1, 0.0);
}

TEST (PowerSumDb, AddsLevelsAsPowers)
{
    // The two bounds are first and last index, inclusive. 0 to 1 gives 1 + 1 = 2 (3.01 dB); 0 to 3
    // gives 2.1, since −200 adds nothing. The empty range 3 to 2 gives −200.
    const float levels[] = { 0.0f, 0.0f, -10.0f, -200.0f };
    EXPECT_NEAR (powerSumDb (levels, 0, 1), 3.0103f, 1e-4f);
    EXPECT_NEAR (powerSumDb (levels, 2, 2), -10.0f, 1e-5f);
    EXPECT_NEAR (powerSumDb (levels, 0, 3), 10.0 * std::log10 (2.1), 1e-4);
    EXPECT_EQ (powerSumDb (levels, 3, 2), -200.0f);
}
