/*
 * Declares the processor, its timing constants and all the state shared by its engine files.
 * Per-sample and per-tick state runs on the audio thread. pendingProfile with profilePending,
 * relearnRequested, and profileSnapshot under profileLock carry profiles between the audio thread
 * and the caller of the public members. The chain is held in slot order in chain and mirrored in
 * running order in chainLanes.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "BandAnalyser.h"
#include "BiquadLanes.h"
#include "BypassMixer.h"
#include "CurveSolver.h"
#include "DisplayValues.h"
#include "LiveMoves.h"
#include "SixthOctaveBank.h"
#include "VoiceAnalyser.h"
#include "VoiceProfile.h"
#include "WideChain.h"

#include <atomic>

// Control period, and also the largest run that analyse and runChain accept into their stack
// buffers.
constexpr int kControlTickSamples = 16;
constexpr float kLearnSeconds = 30.0f;
// Starting the transport after at least this much learning ends learning at once.
constexpr float kEarlyFinishSeconds = 10.0f;
constexpr int kChainSections = 19;
// The chain uses one slot fewer than the widest pipeline provides.
static_assert (kChainSections == widest::kChainSlots - 1);
constexpr int kNumLiveMoves = 4;

class VandelProcessor : public juce::AudioProcessor
{
public:
    VandelProcessor();
    ~VandelProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    using AudioProcessor::processBlock;
    using AudioProcessor::processBlockBypassed;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    void processVoice (juce::AudioBuffer<float>& buffer) noexcept;
    void resetProcessing() noexcept;

    // Learning and target curve
    void learnStep() noexcept;
    // immediate runs every solver iteration at once; otherwise controlTick spreads them over
    // ticks.
    void updateTargetCurve (bool immediate) noexcept;
    void finishLearningEarly() noexcept;

    // Ring finder
    void finaliseRings (bool immediate) noexcept;

    // Static correction EQ
    void scaleEqTargets() noexcept;
    void smoothStaticEq() noexcept;
    // force redesigns every EQ section; otherwise only those whose gain moved 0.01 dB or more.
    void applyStaticEq (bool force) noexcept;

    // Live moves and ring notches
    void updateDynamicBands (float mud, float resonance, float air, float clarity, float amount) noexcept;
    void updateRingNotches (float resonance, bool force) noexcept;
    bool honkSurelyBelowLimit() noexcept;

    // Sets a chain section of both channels; the running copy follows at once.
    void setChainSection (int slot, const BiquadCoeffs& coeffs) noexcept;

    juce::AudioProcessorValueTreeState apvts;
    DisplayValues display;
    BypassMixer mixer;
    CurveSolver solver;
    // Learning-based scale (0..1) applied to the solver's gains to form eqTargetDb.
    float curveAmount = 0.0f;
    float clarityValue = 0.8f;
    // Replaced in prepareToPlay from the sample rate.
    float eqSmoothCoef = 0.01f;
    double sampleRate = 48000.0;
    MoveCoefficients moveCoefficients = makeMoveCoefficients (48000.0);
    LevelBound mudBound, honkBound, airBound;
    BandAnalyser bands;
    SixthOctaveBank honkBands;
    VoiceAnalyser voice;
    // Negative means the ring notches must be redesigned at the next block.
    float lastRingResonance = -1.0f;
    // Indexed [channel][slot]; runs in the order of kChainOrder.
    Biquad chain[2][kChainSections];
    // In running order, lane 2k + c for section k of channel c; synced with chain once a block.
    alignas (64) BiquadLanes<widest::kChainLanes> chainLanes;
    widest::ChainPipeline chainPipeline;
    bool chainRedesigned = false;
    LaneWidth laneWidth = LaneWidth::two;
    VoiceProfile activeProfile;
    // Match findDipBand's default indices, used until a dip is found.
    int activeMudBand = 5;
    int activeHonkBand = 10;
    int curveStepCounter = 0;
    // eqTargetDb is the solved gain before clarity, eqGainDb the smoothed gain, and eqAppliedDb
    // the gain last designed into the chain.
    float eqTargetDb[kNumEqBands] {};
    float eqGainDb[kNumEqBands] {};
    float eqAppliedDb[kNumEqBands] {};
    bool eqDirty = true;
    float dynGainDb[kNumLiveMoves] {};
    // Sentinel far from any gain, forcing redesign of every live move.
    float dynAppliedDb[kNumLiveMoves] { 1000.0f, 1000.0f, 1000.0f, 1000.0f };
    int tickCounter = 0;
    float holdDb[kNumLiveMoves] {};
    float presenceTracker = 0.0f;
    float silenceSeconds = 0.0f;
    float phraseSeconds = 0.0f;
    bool wasPlaying = false;
    // Linear ramp in gain, not dB; advanced once per output sample.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain { 0.0f };
    // Set with pendingProfile under profileLock and cleared by the audio thread once it takes the
    // profile over.
    std::atomic<bool> profilePending { false };
    std::atomic<bool> relearnRequested { false };
    float levelState = 0.0f;
    VoiceProfile pendingProfile;
    juce::SpinLock profileLock;
    VoiceProfile profileSnapshot;
    std::atomic<float>* clarityParam = nullptr;
    std::atomic<float>* mudParam = nullptr;
    std::atomic<float>* resonanceParam = nullptr;
    std::atomic<float>* airParam = nullptr;
    std::atomic<float>* outputParam = nullptr;

private:
    struct BlockParameters
    {
        float mud = 0.0f, resonance = 0.0f, air = 0.0f, presenceClarity = 0.0f;
    };

    // The deepest cuts and highest lifts of the live moves over one block, for the peak holds.
    struct BlockExtremes
    {
        // Start at 0 dB, so a block without a tick reports no move.
        float mud = 0.0f, honk = 0.0f, air = 0.0f, presence = 0.0f;
    };

    void processChunked (juce::AudioBuffer<float>& buffer, float mixTarget) noexcept;

    // The steps of one engine block, in order.
    void takeOverRequests() noexcept;
    void followTransport() noexcept;
    BlockParameters readBlockParameters() noexcept;
    void processSamples (float* left, float* right, int n, const BlockParameters& params, BlockExtremes& extremes) noexcept;
    void publishDisplay (int n, float inputPeak, const BlockExtremes& extremes) noexcept;
    void refreshSnapshot() noexcept;

    // Within processSamples: the analysers over a run that ends at the next frame end or tick,
    // the learning at a frame end, the control tick, and the chain over the samples between ticks.
    void analyse (const float* left, const float* right, int start, int n) noexcept;
    void endOfFrame() noexcept;
    void controlTick (const BlockParameters& params, BlockExtremes& extremes) noexcept;
    void runChain (float* left, float* right, int start, int n) noexcept;
    void loadChainLanes (int n) noexcept;
    void drainChain (float* left, float* right, int n) noexcept;
    void takeOutputGains (double* gains, int count) noexcept;
    void storeChainState (int numChannels) noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VandelProcessor)
};
