#include <gtest/gtest.h>
#include "FilterDesign.h"
#include "PitchDetector.h"

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace
{
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Feeds a steady tone made of the given harmonic amplitudes for the given time.
void feedTone (PitchDetector& detector, double fs, double f0, const std::vector<double>& harmonics, double seconds)
{
    const int n = (int) (seconds * fs);

    for (int i = 0; i < n; ++i)
    {
        double x = 0.0;

        for (size_t k = 0; k < harmonics.size(); ++k)
            x += harmonics[k] * std::sin (kTwoPi * f0 * (double) (k + 1) * i / fs + 0.7 * (double) k);

        detector.pushSample ((float) (0.3 * x));
    }
}

struct RateCase
{
    double fs;
    int decimation, windowLength, minLag, maxLag, hop;
    double rate;
};

struct SineCase
{
    double fs, freq;
    int lag;
    double reportedHz;
};

void expectSineReads (const SineCase& c)
{
    PitchDetector d;
    d.prepare (c.fs);
    feedTone (d, c.fs, c.freq, { 1.0 }, 0.2);
    SCOPED_TRACE (testing::Message() << c.fs << " Hz rate, " << c.freq << " Hz");
    EXPECT_NEAR (d.f0, c.reportedHz, 0.01);
    EXPECT_NEAR (d.f0, (float) (d.rate / c.lag), 1e-3);
    EXPECT_GT (d.pitchClarity, 0.95f);
    EXPECT_LE (d.pitchClarity, 1.0f);
}
} // namespace

TEST (PitchDetector, RateDependentSettings)
{
    const RateCase cases[] = {
        { 44100.0, 4, 353, 11, 158, 55, 11025.0 },
        { 48000.0, 4, 384, 12, 172, 60, 12000.0 },
        { 88200.0, 8, 353, 11, 158, 55, 11025.0 },
        { 96000.0, 9, 341, 10, 153, 53, 10666.667 },
        { 176400.0, 16, 353, 11, 158, 55, 11025.0 },
        { 192000.0, 17, 361, 11, 162, 56, 11294.118 },
    };

    for (const auto& c : cases)
    {
        PitchDetector d;
        d.prepare (c.fs);
        SCOPED_TRACE (c.fs);
        EXPECT_EQ (d.decimation, c.decimation);
        EXPECT_EQ (d.windowLength, c.windowLength);
        EXPECT_EQ (d.minLag, c.minLag);
        EXPECT_EQ (d.maxLag, c.maxLag);
        EXPECT_EQ (d.hop, c.hop);
        EXPECT_NEAR (d.rate, c.rate, 1e-3);
        EXPECT_EQ ((int) d.ring.size(), 2048);
        EXPECT_EQ ((int) d.frame.size(), c.windowLength);
    }
}

TEST (PitchDetector, SinesReadTheirPeriodNotAMultiple)
{
    const SineCase cases[] = {
        { 44100.0, 220.0, 50, 220.5 },
        { 44100.0, 440.0, 25, 441.0 },
        { 48000.0, 440.0, 27, 444.444 },
        { 48000.0, 800.0, 15, 800.0 },
        { 48000.0, 69.0, 172, 69.767 },
        { 96000.0, 300.0, 36, 296.296 },
        { 192000.0, 150.0, 75, 150.588 },
    };

    for (const auto& c : cases)
        expectSineReads (c);
}

TEST (PitchDetector, TonesAtTheTopOfTheRangeReadTheirPeriod)
{
    // Periods within half a lag of the shortest: the function peaks at the first lag, rising into it.
    // Above the range it falls into the first lag, that stretch is the lag-0 tail, and the
    // sub-octave is read.
    const SineCase cases[] = {
        { 44100.0, 960.0, 11, 1002.273 },
        { 44100.0, 970.0, 11, 1002.273 },
        { 44100.0, 1000.0, 11, 1002.273 },
        { 48000.0, 960.0, 12, 1000.0 },
        { 48000.0, 970.0, 12, 1000.0 },
        { 48000.0, 1000.0, 12, 1000.0 },
        { 44100.0, 1060.0, 21, 525.0 },
        { 48000.0, 1060.0, 23, 521.739 },
    };

    for (const auto& c : cases)
        expectSineReads (c);
}

TEST (PitchDetector, FirstKeyMaximumWithinNineTenthsOfTheLargestIsThePeriod)
{
    // A 200 Hz tone over a weak 100 Hz one: its key maximum near lag 60 against 1.0 at lag 120.
    const struct { double subAmplitude; float firstKeyMaximum; double reportedHz; } cases[] = {
        { 0.2, 0.924f, 200.0 },
        { 0.28, 0.856f, 100.0 },
    };

    for (const auto& c : cases)
    {
        PitchDetector d;
        d.prepare (48000.0);
        feedTone (d, 48000.0, 100.0, { c.subAmplitude, 1.0 }, 0.2);
        SCOPED_TRACE (c.subAmplitude);

        ASSERT_GE (d.keyMaxima.size(), 2u);
        EXPECT_NEAR (d.keyMaxima[0].value, c.firstKeyMaximum, 0.005f);
        EXPECT_EQ (d.keyMaxima[1].lag, 120);
        EXPECT_NEAR (d.keyMaxima[1].value, 1.0f, 0.005f);
        EXPECT_NEAR (d.f0, c.reportedHz, 0.5);
    }
}

TEST (PitchDetector, AntiAliasSectionsAreHalfPowerAtFourTenthsOfTheDecimatedRate)
{
    for (const double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        PitchDetector d;
        d.prepare (fs);
        SCOPED_TRACE (fs);

        for (const Biquad* section : { &d.lowpassA, &d.lowpassB })
        {
            const BiquadCoeffs c { section->b0, section->b1, section->b2, section->a1, section->a2 };
            EXPECT_NEAR (biquadResponseDb (c, 0.4 * d.rate, fs), -3.01, 0.01);
            EXPECT_NEAR (biquadResponseDb (c, 0.05 * d.rate, fs), 0.0, 0.01);
            EXPECT_LT (biquadResponseDb (c, 0.8 * d.rate, fs), -9.0);
        }
    }
}

TEST (PitchDetector, ToneWithStrongUpperHarmonicsReadsItsFundamental)
{
    const std::vector<std::vector<double>> spectra = {
        { 1.0, 0.9, 0.8 },
        { 0.5, 1.0, 0.8 },
        { 0.6, 0.8, 1.0, 0.4, 0.3 },
        { 1.0, 0.7, 0.7, 0.5, 0.5, 0.4, 0.3, 0.3 },
    };

    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    {
        for (const double f0 : { 82.0, 110.0, 196.0, 262.0, 392.0, 523.0, 659.0 })
        {
            for (const auto& spectrum : spectra)
            {
                PitchDetector d;
                d.prepare (fs);
                feedTone (d, fs, f0, spectrum, 0.15);
                SCOPED_TRACE (testing::Message() << fs << " Hz rate, " << f0 << " Hz, " << spectrum.size() << " harmonics");

                // Whole lags: the nearest lag to the period, never a multiple or a fraction of it.
                EXPECT_NEAR (d.rate / d.f0, d.rate / f0, 0.5 + 1e-6);
                EXPECT_GT (d.pitchClarity, 0.85f);
            }
        }
    }
}

TEST (PitchDetector, SilenceAndNoKeyMaximumReportNothing)
{
    PitchDetector d;
    d.prepare (48000.0);
    feedTone (d, 48000.0, 440.0, { 1.0 }, 0.1);
    ASSERT_GT (d.f0, 0.0f);

    // A window below the energy floor clears the last result.
    for (int i = 0; i < 4800; ++i)
        d.pushSample (0.0f);

    EXPECT_EQ (d.f0, 0.0f);
    EXPECT_EQ (d.pitchClarity, 0.0f);

    // A slow sine is positive and only falling across the whole lag range: no period inside it.
    d.reset();
    feedTone (d, 48000.0, 20.0, { 1.0 }, 0.3);
    EXPECT_EQ (d.f0, 0.0f);
    EXPECT_EQ (d.pitchClarity, 0.0f);
}

TEST (PitchDetector, DetectsEveryHopAndResetClearsState)
{
    PitchDetector d;
    d.prepare (48000.0);
    feedTone (d, 48000.0, 300.0, { 1.0 }, 0.1);
    ASSERT_GT (d.pitchClarity, 0.9f);

    d.reset();
    EXPECT_EQ (d.f0, 0.0f);
    EXPECT_EQ (d.pitchClarity, 0.0f);
    EXPECT_EQ (d.writeIndex, 0);

    // The first detection comes after one hop of decimated samples, not before.
    const int samplesToFirstDetection = d.hop * d.decimation;
    for (int i = 0; i < samplesToFirstDetection - 1; ++i)
        d.pushSample (0.5f);

    EXPECT_EQ (d.hopCounter, d.hop - 1);
    d.pushSample (0.5f);
    EXPECT_EQ (d.hopCounter, 0);
}

TEST (PitchDetector, WindowEnergiesMatchAnOrderedSumOverTheRing)
{
    // Every open window's running sum of squares equals the sum taken afresh over its decimated
    // samples so far, in order: after prepare, across detections in runs of any length, and after a
    // reset in mid-window.
    std::mt19937 rng (5);
    std::normal_distribution<float> noise (0.0f, 0.2f);
    std::uniform_int_distribution<int> runLength (1, 900);

    for (const double fs : { 44100.0, 48000.0, 96000.0 })
    {
        PitchDetector d;
        d.prepare (fs);
        ASSERT_TRUE (d.runningEnergy);
        std::vector<float> x (900);

        for (int step = 0; step < 40; ++step)
        {
            if (step == 25)
                d.reset();

            const int n = runLength (rng);

            for (int i = 0; i < n; ++i)
                x[(size_t) i] = noise (rng);

            d.pushSamples (x.data(), n);

            // The k-th window to end has k more hops to go than the next.
            for (int k = 0; k < PitchDetector::kEnergySlots; ++k)
            {
                const int samplesSoFar = d.windowLength - (d.hop - d.hopCounter) - k * d.hop;

                if (samplesSoFar <= 0)
                    break;

                SCOPED_TRACE (testing::Message() << fs << " Hz, step " << step << ", window " << k);
                EXPECT_EQ (d.windowEnergies[(d.detectSlot + k) % PitchDetector::kEnergySlots], d.ringSumOfSquares (samplesSoFar));
            }
        }
    }
}
