#include "VandelProcessor.h"
#include "RealtimeScope.h"
#include "editor/VandelEditor.h"

#include <cmath>

namespace
{
// A sample runs through static bands, mud, honk, rings, presence, air.
constexpr int kChainOrder[kChainSections] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17, 18, 13, 14 };
constexpr double kOutputRampSeconds = 0.05;
constexpr float kHoldReleaseDbPerSecond = 6.0f;
constexpr float kMeterScale = 1.4f;
constexpr float kMeterAttackSeconds = 0.03f;
constexpr float kMeterReleaseSeconds = 0.3f;
} // namespace

VandelProcessor::VandelProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "Vandel", createLayout())
{
    clarityParam = apvts.getRawParameterValue ("clarity");
    mudParam = apvts.getRawParameterValue ("mud");
    resonanceParam = apvts.getRawParameterValue ("resonance");
    airParam = apvts.getRawParameterValue ("air");
    outputParam = apvts.getRawParameterValue ("output");

    for (auto& g : display.staticGainDb)
        g.store (0.0f);

    for (int r = 0; r < kMaxRings; ++r)
    {
        display.ringFreqHz[r].store (0.0f);
        display.ringGainDb[r].store (0.0f);
    }
}

VandelProcessor::~VandelProcessor() = default;

const juce::String VandelProcessor::getName() const { return "Vandel"; }
void VandelProcessor::releaseResources() {}
double VandelProcessor::getTailLengthSeconds() const { return 0.01; }
bool VandelProcessor::acceptsMidi() const { return false; }
bool VandelProcessor::producesMidi() const { return false; }
bool VandelProcessor::hasEditor() const { return true; }
int VandelProcessor::getNumPrograms() { return 1; }
int VandelProcessor::getCurrentProgram() { return 0; }
void VandelProcessor::setCurrentProgram (int) {}
const juce::String VandelProcessor::getProgramName (int) { return {}; }
void VandelProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* VandelProcessor::createEditor()
{
    return new VandelEditor (*this);
}

bool VandelProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    if (in == out)
        return true;

    return in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo();
}

//==============================================================================
void VandelProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    RealtimeScope realtime;
    processChunked (buffer, 1.0f);
}

void VandelProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    RealtimeScope realtime;
    processChunked (buffer, 0.0f);
}

void VandelProcessor::processChunked (juce::AudioBuffer<float>& buffer, float mixTarget) noexcept
{
    mixer.targetMix = mixTarget;

    const int n = buffer.getNumSamples();

    // Before the first preparation nothing has storage: leave the audio as it came.
    if (n <= 0 || ! mixer.prepared)
        return;

    const int numIn = getMainBusNumInputChannels();
    const int numOut = getMainBusNumOutputChannels();

    for (int start = 0; start < n; start += mixer.maxBlock)
    {
        const int len = std::min (n - start, mixer.maxBlock);
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, len);
        mixer.process (chunk, numIn, numOut, [this] (juce::AudioBuffer<float>& b) { processVoice (b); });
    }
}

//==============================================================================
void VandelProcessor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    mixer.prepare (newSampleRate, maximumExpectedSamplesPerBlock);
    sampleRate = newSampleRate;
    display.sampleRate.store (newSampleRate);
    bands.prepare (newSampleRate);
    honkBands.prepare (newSampleRate);
    voice.prepare (newSampleRate);
    lastRingResonance = -1.0f;
    outputGain.reset (newSampleRate, kOutputRampSeconds);
    outputGain.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (outputParam->load()));
    eqSmoothCoef = 1.0f - std::exp (-16.0f / (0.3f * (float) newSampleRate));
    updateTargetCurve (true);
    resetProcessing();
    applyStaticEq (true);
}

void VandelProcessor::resetProcessing() noexcept
{
    bands.reset();
    honkBands.reset();

    for (auto& channel : chain)
        for (auto& section : channel)
            section.reset();

    for (int m = 0; m < kNumLiveMoves; ++m)
    {
        dynGainDb[m] = 0.0f;
        dynAppliedDb[m] = 1000.0f;
        holdDb[m] = 0.0f;
    }

    presenceTracker = 0.0f;
    silenceSeconds = 1.0f;
    phraseSeconds = 0.0f;
    tickCounter = 0;
    eqDirty = true;
}

void VandelProcessor::processVoice (juce::AudioBuffer<float>& buffer) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int totalOut = getTotalNumOutputChannels();

    if (getTotalNumInputChannels() == 1 && totalOut == 2 && n > 0 && ! buffer.hasBeenCleared())
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    const int nCh = std::min ({ totalOut, 2, buffer.getNumChannels() });

    if (n == 0 || nCh == 0)
        return;

    // Hand-over: a restored profile first, then a waiting Relearn; never wait for the lock.
    bool takeRelearn = true;

    if (profilePending.load())
    {
        if (profileLock.tryEnter())
        {
            activeProfile = pendingProfile;
            profilePending.store (false);
            profileLock.exit();
            voice.reset();
            updateTargetCurve (true);
            eqDirty = true;
            lastRingResonance = -1.0f;
        }
        else
        {
            takeRelearn = false;
        }
    }

    if (takeRelearn && relearnRequested.exchange (false))
    {
        activeProfile = VoiceProfile {};
        voice.reset();
        updateTargetCurve (false);
        lastRingResonance = -1.0f;
    }

    if (auto* host = getPlayHead())
    {
        if (const auto position = host->getPosition())
        {
            const bool playing = position->getIsPlaying();

            if (playing && ! wasPlaying)
                finishLearningEarly();

            wasPlaying = playing;
        }
    }

    clarityValue = clarityParam->load();

    if (eqDirty)
    {
        for (int i = 0; i < kNumEqBands; ++i)
            eqGainDb[i] = eqTargetDb[i] * clarityValue;

        applyStaticEq (true);
        eqDirty = false;
    }

    const float mud = mudParam->load();
    const float resonance = resonanceParam->load();
    const float air = airParam->load();
    const float presenceClarity = clarityParam->load();

    if (! activeProfile.ringsSet && voice.voicedSeconds >= (double) kLearnSeconds)
        finaliseRings (false);

    updateRingNotches (resonance, lastRingResonance < 0.0f);

    outputGain.setTargetValue (juce::Decibels::decibelsToGain (outputParam->load()));

    const float inputPeak = buffer.getMagnitude (0, n);

    float blockMinMud = 0.0f, blockMinHonk = 0.0f, blockMaxAir = 0.0f, blockMaxPresence = 0.0f;

    float* left = buffer.getWritePointer (0);
    float* right = nCh > 1 ? buffer.getWritePointer (1) : nullptr;
    const double monoScale = 1.0 / nCh;

    for (int i = 0; i < n; ++i)
    {
        double monoSum = (double) left[i];

        if (right != nullptr)
            monoSum += (double) right[i];

        const double mono = monoSum * monoScale;

        bands.processSample (mono);
        honkBands.processSample (mono);

        if (! activeProfile.ringsSet)
            voice.pushSample ((float) mono);

        if (bands.frameReady)
        {
            if (bands.voiced && activeProfile.learnedSec < kLearnSeconds)
                learnStep();

            honkBands.clearFrame();
        }

        if (++tickCounter >= kControlTickSamples)
        {
            tickCounter = 0;

            if (solver.iteration < kSolverIterations && solver.step (sampleRate))
                scaleEqTargets();

            smoothStaticEq();

            const float amount = juce::jlimit (0.0f, 1.0f, (activeProfile.learnedSec - 2.0f) / 6.0f);
            updateDynamicBands (mud, resonance, air, presenceClarity, amount);

            blockMinMud = std::min (blockMinMud, dynGainDb[0]);
            blockMinHonk = std::min (blockMinHonk, dynGainDb[1]);
            blockMaxAir = std::max (blockMaxAir, dynGainDb[2]);
            blockMaxPresence = std::max (blockMaxPresence, dynGainDb[3]);
        }

        const double gain = (double) outputGain.getNextValue();

        if (right != nullptr)
        {
            // Both channels section by section, so the two chains overlap in the pipeline.
            double y0 = (double) left[i];
            double y1 = (double) right[i];

            for (const int s : kChainOrder)
            {
                y0 = chain[0][s].process (y0);
                y1 = chain[1][s].process (y1);
            }

            left[i] = (float) (y0 * gain);
            right[i] = (float) (y1 * gain);
        }
        else
        {
            double y = (double) left[i];

            for (const int s : kChainOrder)
                y = chain[0][s].process (y);

            left[i] = (float) (y * gain);
        }
    }

    for (int ch = nCh; ch < totalOut && ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, n);

    const float blockSeconds = (float) n / (float) sampleRate;
    const float holdMove = kHoldReleaseDbPerSecond * blockSeconds;
    holdDb[0] = std::min (holdDb[0] + holdMove, blockMinMud);
    holdDb[1] = std::min (holdDb[1] + holdMove, blockMinHonk);
    holdDb[2] = std::max (holdDb[2] - holdMove, blockMaxAir);
    holdDb[3] = std::max (holdDb[3] - holdMove, blockMaxPresence);

    display.mudGainDb.store (dynGainDb[0]);
    display.honkGainDb.store (dynGainDb[1]);
    display.airGainDb.store (dynGainDb[2]);
    display.presenceGainDb.store (dynGainDb[3]);
    display.mudHoldDb.store (holdDb[0]);
    display.honkHoldDb.store (holdDb[1]);
    display.airHoldDb.store (holdDb[2]);
    display.presenceHoldDb.store (holdDb[3]);
    display.learnedSeconds.store (activeProfile.learnedSec);
    display.voiceHeard.store (bands.voiced);

    const float target = juce::jlimit (0.0f, 1.0f, inputPeak * kMeterScale);
    const float tau = target > levelState ? kMeterAttackSeconds : kMeterReleaseSeconds;
    levelState += (1.0f - std::exp (-blockSeconds / tau)) * (target - levelState);
    display.inputLevel.store (levelState);

    if (profileLock.tryEnter())
    {
        if (! profilePending.load() && ! relearnRequested.load())
            profileSnapshot = activeProfile;

        profileLock.exit();
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VandelProcessor();
}
