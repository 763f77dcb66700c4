#include <gtest/gtest.h>
#include "VoiceAnalyser.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <random>
#include <vector>

namespace
{
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A steady tone of `harmonics` partials falling at 6 dB per octave, phase-continuous across calls.
struct Tone
{
    double f0;
    int harmonics = 1;
    double amplitude = 0.3;
    long long position = 0;

    void feed (VoiceAnalyser& va, double seconds)
    {
        const int n = (int) std::lround (seconds * va.sampleRate);

        for (int i = 0; i < n; ++i, ++position)
        {
            double x = 0.0;

            for (int k = 1; k <= harmonics && k * f0 < 0.45 * va.sampleRate; ++k)
                x += std::sin (kTwoPi * f0 * k * (double) position / va.sampleRate + 0.3 * k) / k;

            va.pushSample ((float) (amplitude * x));
        }
    }
};

void feedTone (VoiceAnalyser& va, double f0, int harmonics, double amplitude, double seconds)
{
    Tone { f0, harmonics, amplitude }.feed (va, seconds);
}

struct Partial
{
    double freqHz, amplitude;
};

// A steady sum of partials, each with its own fixed phase.
void feedPartials (VoiceAnalyser& va, const std::vector<Partial>& partials, double seconds)
{
    const int n = (int) std::lround (seconds * va.sampleRate);

    for (int i = 0; i < n; ++i)
    {
        double x = 0.0;

        for (size_t k = 0; k < partials.size(); ++k)
            x += partials[k].amplitude * std::sin (kTwoPi * partials[k].freqHz * i / va.sampleRate + 0.3 * (double) k);

        va.pushSample ((float) x);
    }
}

// At 48 kHz a 105.47 Hz voice (9 FFT bins, read as 105.26 Hz) whose harmonics from the third on
// lie on bin centres at a level of their own, harmonic 20 (2109.4 Hz) at the given amplitude.
constexpr double kBinHz = 48000.0 / 4096.0;
constexpr double kBinF0 = 9.0 * kBinHz;
constexpr int kMarkedHarmonic = 20;

std::vector<Partial> binCentredVoice (double markedAmplitude)
{
    std::vector<Partial> partials { { kBinF0, 0.3 }, { 2.0 * kBinF0, 0.15 } };

    for (int k = 3; k * kBinF0 < 9000.0; ++k)
        partials.push_back ({ k * kBinF0, k == kMarkedHarmonic ? markedAmplitude : 0.01 });

    return partials;
}

double histogramTotal (const VoiceAnalyser& va)
{
    return std::accumulate (std::begin (va.pitchHistogram), std::end (va.pitchHistogram), 0.0);
}

struct RateCase
{
    double fs;
    int fftSize;
    int historySize;
};
} // namespace

TEST (VoiceAnalyser, SizesFollowTheRate)
{
    const RateCase cases[] = {
        { 22050.0, 4096, 66 },  { 44100.0, 4096, 66 },  { 48000.0, 4096, 66 },
        { 60000.0, 4096, 66 },  { 60001.0, 8192, 130 }, { 88200.0, 8192, 130 },
        { 96000.0, 8192, 130 }, { 176400.0, 8192, 130 }, { 192000.0, 8192, 130 },
    };

    for (const auto& c : cases)
    {
        VoiceAnalyser va;
        va.prepare (c.fs);
        SCOPED_TRACE (c.fs);
        EXPECT_EQ (va.fftSize, c.fftSize);
        EXPECT_EQ (va.halfSize, c.fftSize / 2);
        EXPECT_EQ (va.numBins, 145);
        EXPECT_EQ ((int) va.clarityHistory.size(), c.historySize);
        EXPECT_EQ ((int) va.pitchHistory.size(), c.historySize);
        EXPECT_EQ ((int) va.inputRing.size(), c.fftSize);
        EXPECT_EQ ((int) va.fftBuffer.size(), 2 * c.fftSize);
        EXPECT_EQ ((int) va.power.size(), c.fftSize / 2);
        EXPECT_EQ ((int) va.excessSum.size(), 60 * 145);
        EXPECT_EQ (va.unvoicedBandCount, 145);
        EXPECT_GE (va.harmonics.capacity(), 256u);
        EXPECT_GE (va.medianScratch.capacity(), 68u);
        EXPECT_GE (va.rowScratch.capacity(), 60u);

        // Hops in input samples: the counters wrap at N/8 and N/4.
        for (int i = 0; i < c.fftSize / 8 - 1; ++i)
            va.pushSample (0.0f);

        EXPECT_EQ (va.unvoicedHopCounter, c.fftSize / 8 - 1);
        va.pushSample (0.0f);
        EXPECT_EQ (va.unvoicedHopCounter, 0);
        EXPECT_EQ (va.voicedHopCounter, c.fftSize / 8);
    }
}

TEST (VoiceAnalyser, ThirtySecondsOfVoiceAt48kTake1407Frames)
{
    VoiceAnalyser va;
    va.prepare (48000.0);

    Tone tone { 220.0 };

    while (va.voicedSeconds < 30.0 && tone.position < 40 * 48000)
        tone.feed (va, 1024.0 / 48000.0);

    EXPECT_EQ (histogramTotal (va), 1407.0);
    EXPECT_NEAR (va.voicedSeconds, 1407 * 1024.0 / 48000.0, 1e-9);
    // Clear pitch throughout: at most the onset frame, before the first clear detection, is unvoiced.
    EXPECT_LE (va.unvoicedFrames, 1);
}

TEST (VoiceAnalyser, HistogramBinIsFlooredPitchRowRounded)
{
    VoiceAnalyser va;
    va.prepare (44100.0);
    // Reported as 220.5 Hz: 19.86 semitones above 70 Hz.
    feedTone (va, 220.0, 40, 0.2, 2.0);

    ASSERT_GT (histogramTotal (va), 50.0);
    EXPECT_EQ (va.pitchHistogram[19], histogramTotal (va));

    double inRow20 = 0.0, elsewhere = 0.0;

    for (int r = 0; r < 60; ++r)
        for (int c = 0; c < va.numBins; ++c)
            (r == 20 ? inRow20 : elsewhere) += va.excessCount[(size_t) (r * va.numBins + c)];

    EXPECT_GT (inRow20, 0.0);
    EXPECT_EQ (elsewhere, 0.0);
}

TEST (VoiceAnalyser, VoicedGateNeedsClearPitchInsideTheRange)
{
    struct Case
    {
        double fs, freq, amplitude;
        bool voiced;
    };

    const Case cases[] = {
        { 48000.0, 220.0, 0.3, true },
        { 48000.0, 69.0, 0.3, false },     // read as 69.8 Hz, below the exclusive 70 Hz
        { 48000.0, 220.0, 0.0016, false }, // about -59 dB
        { 48000.0, 220.0, 0.0040, true },  // about -51 dB
        { 96000.0, 440.0, 0.3, true },
        { 192000.0, 150.0, 0.3, true },
    };

    for (const auto& c : cases)
    {
        VoiceAnalyser va;
        va.prepare (c.fs);
        feedTone (va, c.freq, 1, c.amplitude, 1.0);
        SCOPED_TRACE (testing::Message() << c.fs << " Hz rate, " << c.freq << " Hz at " << c.amplitude);
        EXPECT_EQ (va.voicedSeconds > 0.5, c.voiced);
        EXPECT_LE (va.unvoicedFrames, 1);
    }
}

TEST (VoiceAnalyser, VoicedFrameTakesThePitchWrittenHalfAFrameBeforeItsEnd)
{
    for (const double fs : { 48000.0, 96000.0 })
    {
        VoiceAnalyser va;
        va.prepare (fs);
        const int centre = va.fftSize / 128 + 1;
        const int size = (int) va.clarityHistory.size();

        for (const int back : { centre - 1, centre, centre + 1 })
        {
            SCOPED_TRACE (testing::Message() << fs << " Hz rate, " << back << " entries back");
            va.reset();

            for (int i = 0; i < va.fftSize; ++i)
                va.inputRing[(size_t) i] = (float) (0.3 * std::sin (kTwoPi * 220.0 * i / fs));

            // Only one entry holds a clear pitch; the history index has wrapped round.
            va.historyIndex = 5;
            va.clarityHistory[(size_t) ((va.historyIndex - back + size) % size)] = 0.95f;
            va.pitchHistory[(size_t) ((va.historyIndex - back + size) % size)] = 220.0f;
            va.analyseVoicedFrame();

            EXPECT_EQ (histogramTotal (va), back == centre ? 1.0 : 0.0);
            EXPECT_EQ (va.pitchHistogram[19], back == centre ? 1.0 : 0.0);
        }
    }
}

TEST (VoiceAnalyser, HarmonicExcessIsTheLevelOverTheMedianOfItsNeighbours)
{
    // Harmonic 20 stands 6.02 dB over its equal neighbours, which stand level with theirs.
    VoiceAnalyser va;
    va.prepare (48000.0);
    feedPartials (va, binCentredVoice (0.02), 1.0);
    ASSERT_GT (va.voicedSeconds, 0.5);

    const int row = 7; // 105.26 Hz, 7.07 semitones above 70 Hz
    const int markedColumn = (int) std::lround (48.0 * std::log2 (kMarkedHarmonic * kBinF0 / 1000.0));
    double contributions = 0.0;

    for (int r = 0; r < 60; ++r)
    {
        for (int c = 0; c < va.numBins; ++c)
        {
            const auto cell = (size_t) (r * va.numBins + c);

            if (va.excessCount[cell] == 0.0)
                continue;

            contributions += va.excessCount[cell];
            EXPECT_EQ (r, row);
            EXPECT_NEAR (va.excessSum[cell] / va.excessCount[cell], c == markedColumn ? 6.02 : 0.0, 0.01) << "column " << c;
        }
    }

    // The cells cover 1 to 8 kHz, and every voiced frame adds the marked harmonic once.
    EXPECT_GT (contributions, 60.0 * histogramTotal (va));
    EXPECT_EQ (va.excessCount[(size_t) (row * va.numBins + markedColumn)], histogramTotal (va));
}

TEST (VoiceAnalyser, HarmonicNeedsTenDecibelsOverTheFloorAroundIt)
{
    // Two partials on the bins 4 away from harmonic 20 set the floor of its search region: their
    // neighbouring bins carry half their amplitude, so the harmonic stands 20·log10 (2 / ratio) dB over it.
    const struct { double ratio; bool kept; } cases[] = {
        { 0.8, false }, // 8 dB
        { 0.5, true },  // 12 dB
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.ratio);
        auto partials = binCentredVoice (0.01);
        const double marked = kMarkedHarmonic * kBinF0;
        partials.push_back ({ marked - 4.0 * kBinHz, 0.01 * c.ratio });
        partials.push_back ({ marked + 4.0 * kBinHz, 0.01 * c.ratio });

        VoiceAnalyser va;
        va.prepare (48000.0);
        feedPartials (va, partials, 0.5);
        ASSERT_GT (va.voicedSeconds, 0.2);

        const auto found = [&] (double hz)
        {
            return std::any_of (va.harmonics.begin(), va.harmonics.end(), [hz] (const auto& h) { return std::abs (h.freqHz - hz) < 1.0; });
        };

        EXPECT_EQ (found (marked), c.kept);
        EXPECT_TRUE (found (marked - kBinF0));
        EXPECT_TRUE (found (marked + kBinF0));
    }
}

TEST (VoiceAnalyser, NoiseCountsAsUnvoicedAndLoudnessGateFollowsThePeak)
{
    VoiceAnalyser va;
    va.prepare (48000.0);
    std::mt19937 rng (7);
    std::normal_distribution<float> loud (0.0f, 0.3f);   // about -10 dB
    std::normal_distribution<float> quiet (0.0f, 0.003f); // 40 dB lower, above the -55 dB floor

    for (int i = 0; i < 48000; ++i)
        va.pushSample (loud (rng));

    EXPECT_EQ (va.voicedSeconds, 0.0);
    EXPECT_EQ (histogramTotal (va), 0.0);
    const int heard = va.unvoicedFrames;
    EXPECT_GE (heard, 85); // of 93 frames; a clear-looking detection in noise may drop one

    // Flat white noise gives bands of about equal level across the ring range.
    for (int j = 10; j < va.numBins; j += 30)
        EXPECT_NEAR (va.unvoicedSum[(size_t) j] / heard, va.unvoicedSum[5] / heard, 1.5);

    // The peak falls 6 dB per second: the quiet noise stays more than 30 dB below it for about 1.7 s.
    for (int i = 0; i < 48000; ++i)
        va.pushSample (quiet (rng));

    EXPECT_LE (va.unvoicedFrames, heard + 4); // frames still spanning the loud part
    const int afterOneSecond = va.unvoicedFrames;

    for (int i = 0; i < 2 * 48000; ++i)
        va.pushSample (quiet (rng));

    EXPECT_GT (va.unvoicedFrames, afterOneSecond + 100);
}

TEST (VoiceAnalyser, SilenceCountsNothingAndPeaksDecay)
{
    VoiceAnalyser va;
    va.prepare (48000.0);

    for (int i = 0; i < 48000; ++i)
        va.pushSample (0.0f);

    EXPECT_EQ (va.voicedSeconds, 0.0);
    EXPECT_EQ (va.unvoicedFrames, 0);
    EXPECT_EQ (histogramTotal (va), 0.0);
    EXPECT_NEAR (va.voicedPeakDb, -120.0 - 46 * 1024 * 6.0 / 48000.0, 1e-9);
    EXPECT_NEAR (va.unvoicedPeakDb, -120.0 - 93 * 512 * 6.0 / 48000.0, 1e-9);
}

TEST (VoiceAnalyser, ResetAndPrepareClearTheEvidence)
{
    VoiceAnalyser va;
    va.prepare (48000.0);
    feedTone (va, 220.0, 40, 0.2, 1.0);
    ASSERT_GT (va.voicedSeconds, 0.0);

    const auto capacity = va.excessSum.capacity();
    const auto* storage = va.excessSum.data();
    va.reset();
    EXPECT_EQ (va.voicedSeconds, 0.0);
    EXPECT_EQ (histogramTotal (va), 0.0);
    EXPECT_EQ (std::accumulate (va.excessCount.begin(), va.excessCount.end(), 0.0), 0.0);
    EXPECT_EQ (va.excessSum.data(), storage);
    EXPECT_EQ (va.excessSum.capacity(), capacity);

    feedTone (va, 220.0, 40, 0.2, 1.0);
    va.prepare (96000.0);
    EXPECT_EQ (va.fftSize, 8192);
    EXPECT_EQ (va.fullFft->getSize(), 8192);
    EXPECT_EQ (va.halfFft->getSize(), 4096);
    EXPECT_EQ (va.voicedSeconds, 0.0);
    EXPECT_EQ (std::accumulate (va.excessCount.begin(), va.excessCount.end(), 0.0), 0.0);
}

TEST (VoiceAnalyser, LowRatesLeaveBandsAboveHalfTheRateOut)
{
    // Below about 16 kHz the top bands have no bins below half the rate: they add nothing.
    VoiceAnalyser va;
    va.prepare (12000.0);
    EXPECT_LT (va.unvoicedBandCount, 145);
    EXPECT_GT (va.unvoicedBandCount, 100);

    std::mt19937 rng (3);
    std::normal_distribution<float> noise (0.0f, 0.05f);

    for (int i = 0; i < 12000 * 3; ++i)
        va.pushSample (noise (rng));

    feedTone (va, 300.0, 30, 0.2, 2.0);
    ASSERT_GT (va.unvoicedFrames, 30);

    for (int j = va.unvoicedBandCount; j < va.numBins; ++j)
        EXPECT_EQ (va.unvoicedSum[(size_t) j], 0.0);

    VoiceProfile::Ring rings[kMaxRings] {};
    va.findRings (rings);

    for (int j = va.unvoicedBandCount; j < va.numBins; ++j)
        EXPECT_EQ (va.unvoicedProminence[(size_t) j], -99.0);
}

TEST (VoiceAnalyser, OpenFrameSumsMatchAnOrderedSumOverTheRing)
{
    // Every open frame's running sum equals the sum taken afresh over its samples so far, in order:
    // after prepare, across frame ends in runs of any length, and after a reset in mid-frame.
    std::mt19937 rng (11);
    std::normal_distribution<double> noise (0.0, 0.2);
    std::uniform_int_distribution<int> runLength (1, 700);

    for (const double fs : { 44100.0, 96000.0 })
    {
        VoiceAnalyser va;
        va.prepare (fs);
        std::vector<double> x (700);

        for (int step = 0; step < 60; ++step)
        {
            if (step == 35)
                va.reset();

            const int n = runLength (rng);

            for (int i = 0; i < n; ++i)
                x[(size_t) i] = noise (rng);

            va.pushSamples (x.data(), n);

            const struct { int slot, counter, hop; const double* sums; } kinds[] = {
                { va.unvoicedSlot, va.unvoicedHopCounter, va.fftSize / 8, va.openFrameSums },
                { va.voicedSlot, va.voicedHopCounter, va.fftSize / 4, va.openFrameSums + kOpenFrames },
            };

            for (const auto& kind : kinds)
            {
                // The k-th frame to end opened at the end of the hop k + 1 hops before the last.
                for (int k = 0; k < kOpenFrames; ++k)
                {
                    SCOPED_TRACE (testing::Message() << fs << " Hz, step " << step << ", hop " << kind.hop << ", frame " << k);
                    const int samplesSoFar = kind.counter + (kOpenFrames - 1 - k) * kind.hop;
                    EXPECT_EQ (kind.sums[(kind.slot + k) % kOpenFrames], va.ringSumOfSquares (samplesSoFar));
                }
            }
        }
    }
}
