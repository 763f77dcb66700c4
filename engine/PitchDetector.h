#pragma once

#include "Biquad.h"
#include "LaneWidth.h"

#include <vector>

// Fundamental tracker on a decimated copy of the input (about 11 kHz at every rate):
// normalised square difference over a 32 ms window every 5 ms, whole-lag result.
class PitchDetector
{
public:
    PitchDetector() = default;

    void prepare (double sampleRate);
    void reset() noexcept;
    void pushSample (float x) noexcept;
    void pushSamples (const float* x, int n) noexcept;
    // The window that ends at the write position, given its sum of squares.
    void detect (double energy) noexcept;

    // Sum of the squares, in order, of the `length` decimated samples that end at the write position.
    double ringSumOfSquares (int length) const noexcept;

    // lagSums[t - minLag] = the sum over the window of f[j] * f[j + t], in order of j, for every lag t.
    void sumLags() noexcept;

    struct KeyMaximum
    {
        int lag = 0;
        float value = 0.0f;
    };

    float pitchClarity = 0.0f;
    float f0 = 0.0f;
    Biquad lowpassA, lowpassB;
    std::vector<float> ring;
    std::vector<float> frame;
    std::vector<double> frameValues;
    std::vector<double> frameValuesFromSecond;
    std::vector<double> lagSums;
    std::vector<double> shiftedFrames;
    int shiftedFramesOffset = 0;
    std::vector<KeyMaximum> keyMaxima;
    int decimation = 4;
    int windowLength = 352;
    int minLag = 11;
    int maxLag = 158;
    int hop = 55;
    double rate = 11025.0;
    int writeIndex = 0;
    int decimationCounter = 0;
    int hopCounter = 0;
    LaneWidth laneWidth = LaneWidth::two;

    // Sums of squares of the open windows, built as the decimated samples arrive: the window that
    // ends at the m-th detection after a reset uses slot m % kEnergySlots and starts at +0 at its
    // first sample. Rates so low that more windows would be open sum the window afresh instead.
    static constexpr int kEnergySlots = 8;
    alignas (16) double windowEnergies[kEnergySlots] {};
    int windowPhase = 0;
    int nextStartSlot = 0;
    int detectSlot = 1;
    bool runningEnergy = true;
};

constexpr int kPitchRingSize = 2048;
constexpr float kKeyMaximumThreshold = 0.9f;
