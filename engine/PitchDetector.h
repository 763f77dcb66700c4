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
    void detect() noexcept;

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
};

constexpr int kPitchRingSize = 2048;
constexpr float kKeyMaximumThreshold = 0.9f;
