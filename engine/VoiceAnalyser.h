#pragma once

#include <juce_dsp/juce_dsp.h>

#include "PitchDetector.h"
#include "VoiceProfile.h"

#include <cstdint>
#include <memory>
#include <vector>

constexpr int kRingBinsPerOctave = 48;
constexpr double kRingLowHz = 1000.0;
constexpr int kPitchRows = 60;
constexpr int kPitchHistogramBins = 66;
constexpr double kPitchBaseHz = 70.0;
constexpr int kHistoryHop = 64;

// Frames of each kind overlap this many times (length over hop), so as many are open at once.
constexpr int kOpenFrames = 4;

// Pitch track, unvoiced spectrum and harmonic-excess evidence gathered while learning,
// and the ring search over them.
class VoiceAnalyser
{
public:
    VoiceAnalyser() = default;
    ~VoiceAnalyser();

    void prepare (double newSampleRate);
    void reset() noexcept;
    void pushSample (float x) noexcept;

    // n samples, each rounded to float as pushSample takes it.
    void pushSamples (const double* x, int n) noexcept;

    // Rings found in the evidence, strongest first, into a list of kMaxRings zeroed entries;
    // returns how many were written.
    int findRings (VoiceProfile::Ring* rings) noexcept;

    // Each valid bin's value minus the median of its valid neighbours 2..16 bins away; -99 elsewhere.
    void detrendByNeighbourMedian (const std::vector<double>& values, const std::vector<uint8_t>& valid,
                                   std::vector<double>& out) noexcept;

    // Sum of the squares, in order, of the `length` samples that end at the write position.
    double ringSumOfSquares (int length) const noexcept;
    void windowFrame (int length, const std::vector<float>& window) noexcept;

    // Bins first..last, both included.
    struct BinRange
    {
        int first = 1;
        int last = 0;
    };

    // The frame's power per bin below its length's half; returns its sum over refBins, in order.
    double powerSpectrum (int length, BinRange refBins) noexcept;

    // The frame that ends at the write position, from the ring or with its sum of squares given.
    void analyseVoicedFrame() noexcept;
    void analyseUnvoicedFrame (double sumSquares) noexcept;
    void analyseVoicedFrame (double sumSquares) noexcept;

    struct HarmonicPeak
    {
        double freqHz = 0.0;
        double levelDb = 0.0;
    };

    double sampleRate = 48000.0;
    int fftSize = 4096;
    int halfSize = 2048;
    int numBins = 145;
    std::unique_ptr<juce::dsp::FFT> halfFft;
    std::unique_ptr<juce::dsp::FFT> fullFft;
    std::vector<float> halfWindow;
    std::vector<float> fullWindow;
    std::vector<float> inputRing;
    std::vector<float> clarityHistory;
    std::vector<float> pitchHistory;
    std::vector<float> fftBuffer;
    std::vector<double> power;
    std::vector<double> unvoicedSum;
    std::vector<double> excessSum;
    std::vector<double> excessCount;
    std::vector<HarmonicPeak> harmonics;
    std::vector<double> neighbourLevels;
    std::vector<double> unvoicedMean;
    std::vector<double> voicedMedian;
    std::vector<double> unvoicedProminence;
    std::vector<double> voicedProminence;
    std::vector<double> rowScratch;
    std::vector<double> medianScratch;
    std::vector<uint8_t> unvoicedValid;
    std::vector<uint8_t> voicedValid;
    int unvoicedFrames = 0;
    int writePos = 0;
    int unvoicedHopCounter = 0;
    int voicedHopCounter = 0;
    int historyIndex = 0;
    int historyCounter = 0;
    double unvoicedPeakDb = -120.0;
    double voicedPeakDb = -120.0;
    double voicedSeconds = 0.0;
    double pitchHistogram[kPitchHistogramBins] {};

    // Sums of squares of the open frames, built as the samples arrive: the unvoiced frames first,
    // then the voiced ones. Each starts at +0 at its frame's first sample.
    alignas (16) double openFrameSums[2 * kOpenFrames] {};
    int unvoicedSlot = 0;
    int voicedSlot = 0;
    PitchDetector pitch;

    // Bands whose bin range lies below half the rate; at very low rates the top bands have none.
    int unvoicedBandCount = 145;
    std::vector<BinRange> unvoicedBands;

    // The bins whose power is the reference level of each kind of frame.
    BinRange unvoicedRefBins;
    BinRange voicedRefBins;
};
