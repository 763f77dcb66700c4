#pragma once

#include "Biquad.h"
#include "VoiceProfile.h"

constexpr int kFrameLevelOutput = 21;
constexpr int kLowGroupOutput = 22;
constexpr int kPresenceGroupOutput = 23;

// 21 third-octave band-passes with group envelopes, 10 ms frames and a voice gate.
struct BandAnalyser
{
    Biquad sections[kNumGridBands];
    double energy[kNumGridBands] {};
    double sumSquares = 0.0;
    int frameLength = 480;
    int frameCount = 0;
    double peakDb = -100.0;
    double peakDecayDb = 0.0;
    double lowEnv = 0.0;
    double presenceEnv = 0.0;
    double slowCoef = 0.0;
    double airEnv = 0.0;
    double bodyEnv = 0.0;
    double fastCoef = 0.0;
    double totalEnv = 0.0;
    bool frameReady = false;
    bool voiced = false;
    float outputs[24] { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -100.0f, -200.0f, -200.0f };

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    void processSample (double x) noexcept;
};
