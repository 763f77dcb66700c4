#pragma once

#include "BiquadLanes.h"
#include "VoiceProfile.h"

constexpr int kFrameLevelOutput = 21;
constexpr int kLowGroupOutput = 22;
constexpr int kPresenceGroupOutput = 23;

constexpr int kBandLanes = lanesFor (kNumGridBands);
static_assert (kBandLanes == wide::kBandBankLanes);

// Where each group stands in wide::kBandGroupFirst / kBandGroupLast.
constexpr int kLowGroup = 0;
constexpr int kPresenceGroup = 1;
constexpr int kAllGroup = 2;
constexpr int kAirGroup = 3;
constexpr int kBodyGroup = 4;

// 21 third-octave band-passes with group envelopes, 10 ms frames and a voice gate.
// The sections hold the designs; they run side by side in `lanes`, which keeps their state.
struct BandAnalyser
{
    Biquad sections[kNumGridBands];
    alignas (64) double energy[kBandLanes] {};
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
    double envelopeCoefs[wide::kNumBandGroups] {};
    double totalEnv = 0.0;
    bool frameReady = false;
    bool voiced = false;
    float outputs[24] { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -100.0f, -200.0f, -200.0f };

    BiquadLanes<kBandLanes> lanes;
    LaneWidth laneWidth = LaneWidth::two;

    void prepare (double sampleRate) noexcept;
    void reset() noexcept;
    void processSample (double x) noexcept;

    // Samples up to and including the one that ends the current frame.
    int samplesLeftInFrame() const noexcept { return frameLength - frameCount; }

    // n samples, at most samplesLeftInFrame(); frameReady tells whether the last one ended a frame.
    void processSamples (const double* x, int n) noexcept;

private:
    void runTwoLanes (const double* x, int n) noexcept;
    void endFrame() noexcept;
};
