/*
 * Runs the vocal processor on the audio thread. Host blocks are split into chunks no longer than
 * the mixer's maximum block, and the mixer blends each chunk toward the processed or dry signal.
 * For each chunk the processor first takes over a waiting profile or Relearn, follows the
 * transport and reads the parameters. It then interleaves the band analysers, learning at frame
 * ends, a control tick every kControlTickSamples that redesigns filters, and a 19-section biquad
 * chain run across two, four or eight lanes. The chain's coefficients and state live in chain and
 * are copied into chainLanes at the start of every block and back at its end. Meter values go to
 * display, and a copy of the profile goes to profileSnapshot under profileLock.
 */
#include "VandelProcessor.h"
#include "RealtimeScope.h"
#include "editor/VandelEditor.h"

#include <array>
#include <cmath>
#include <utility>

namespace
{
// A sample runs through static bands, mud, honk, rings, presence, air.
constexpr int kChainOrder[kChainSections] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16, 17, 18, 13, 14 };

// Where each section runs in the chain: the inverse of kChainOrder.
constexpr auto kChainPosition = []
{
    // position[slot] is the running index of that slot. Slot 15 runs 13th and slot 13 runs 17th.
    std::array<int, kChainSections> position {};

    for (int k = 0; k < kChainSections; ++k)
        position[(size_t) kChainOrder[k]] = k;

    return position;
}();
constexpr int kChainGroup = 5;
// 19 % 5 = 4: three full groups cover sections 0–14 and a trailing group of 4 covers 15–18. The
// trailing call is always made, so it must not be empty.
constexpr int kLastChainGroup = kChainSections % kChainGroup;
static_assert (kLastChainGroup > 0);
constexpr double kOutputRampSeconds = 0.05;
// Peak-hold markers drift back toward 0 dB at this rate once a larger move is gone.
constexpr float kHoldReleaseDbPerSecond = 6.0f;
// Input peak is scaled before clamping to 0..1, so a peak of 0.5 reads as 0.7.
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
    // The audio thread reads these pointers without checks, so each id must exist in the layout
    // from createLayout.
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

// Output must be mono or stereo, and the input must match it or be mono feeding stereo. Stereo in
// with mono out is rejected.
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
    // Set before the early return, so the bypass state is recorded even before preparation.
    mixer.targetMix = mixTarget;

    const int n = buffer.getNumSamples();

    // Before the first preparation nothing has storage: leave the audio as it came.
    if (n <= 0 || ! mixer.prepared)
        return;

    const int numIn = getMainBusNumInputChannels();
    const int numOut = getMainBusNumOutputChannels();

    // Example: n = 1000 with maxBlock 512 runs 512 then 488 samples. Each chunk refers to the host
    // buffer's channels at an offset and is processed in place.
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
    // The sample rate is stored before the analysers and the smoothing coefficient that depend on
    // it. The target curve is solved at once before the reset marks the EQ dirty, so the first
    // block starts from settled gains.
    mixer.prepare (newSampleRate, maximumExpectedSamplesPerBlock);
    sampleRate = newSampleRate;
    moveCoefficients = makeMoveCoefficients (newSampleRate);
    display.sampleRate.store (newSampleRate);
    bands.prepare (newSampleRate);
    honkBands.prepare (newSampleRate);
    voice.prepare (newSampleRate);
    laneWidth = widestLaneWidth();
    lastRingResonance = -1.0f;
    outputGain.reset (newSampleRate, kOutputRampSeconds);
    outputGain.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (outputParam->load()));
    // A one-pole step applied once per 16-sample tick with a 0.3 s time constant. At 48 kHz: 1 -
    // exp(-16 / 14400) ≈ 0.00111.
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
        // Far from any real gain, so every live move is redesigned at the next tick.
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

    // A mono input on a stereo output is first copied to channel 1, so both lanes carry the voice.
    if (getTotalNumInputChannels() == 1 && totalOut == 2 && n > 0 && ! buffer.hasBeenCleared())
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    // At most two channels are processed; any further output channels are cleared below.
    const int nCh = std::min ({ totalOut, 2, buffer.getNumChannels() });

    if (n == 0 || nCh == 0)
        return;

    takeOverRequests();
    followTransport();
    const auto params = readBlockParameters();
    const float inputPeak = buffer.getMagnitude (0, n);

    BlockExtremes extremes;
    processSamples (buffer.getWritePointer (0), nCh > 1 ? buffer.getWritePointer (1) : nullptr, n, params, extremes);

    for (int ch = nCh; ch < totalOut && ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, n);

    publishDisplay (n, inputPeak, extremes);
    refreshSnapshot();
}

// A restored profile first, then a waiting Relearn; never wait for the lock.
void VandelProcessor::takeOverRequests() noexcept
{
    // If the lock is busy the Relearn also waits. A restored profile that arrives first can then
    // never overwrite a later Relearn.
    bool takeRelearn = true;

    if (profilePending.load())
    {
        if (profileLock.tryEnter())
        {
            activeProfile = pendingProfile;
            profilePending.store (false);
            profileLock.exit();
            // The pitch analysis restarts, the curve is solved at once, and the -1 sentinel forces
            // the ring notches to be redesigned.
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
}

void VandelProcessor::followTransport() noexcept
{
    if (auto* host = getPlayHead())
    {
        if (const auto position = host->getPosition())
        {
            const bool playing = position->getIsPlaying();

            // Only a stop-to-play edge counts; a host that is playing when the first block arrives
            // also triggers it, since wasPlaying starts false.
            if (playing && ! wasPlaying)
                finishLearningEarly();

            wasPlaying = playing;
        }
    }
}

VandelProcessor::BlockParameters VandelProcessor::readBlockParameters() noexcept
{
    clarityValue = clarityParam->load();

    // After a reset or a new profile, the gains jump straight to target × clarity and every
    // section is redesigned, instead of gliding there tick by tick.
    if (eqDirty)
    {
        for (int i = 0; i < kNumEqBands; ++i)
            eqGainDb[i] = eqTargetDb[i] * clarityValue;

        applyStaticEq (true);
        eqDirty = false;
    }

    BlockParameters params;
    params.mud = mudParam->load();
    params.resonance = resonanceParam->load();
    params.air = airParam->load();
    params.presenceClarity = clarityParam->load();

    // Rings are fixed once the voice analyser has heard kLearnSeconds of voicing.
    if (! activeProfile.ringsSet && voice.voicedSeconds >= (double) kLearnSeconds)
        finaliseRings (false);

    updateRingNotches (params.resonance, lastRingResonance < 0.0f);

    outputGain.setTargetValue (juce::Decibels::decibelsToGain (outputParam->load()));
    return params;
}

// The analysers run up to each frame end and control tick, which read their state at that sample;
// the chain runs between ticks, since a tick's redesign applies from the tick's own sample on.
void VandelProcessor::processSamples (float* left, float* right, int n, const BlockParameters& params,
                                      BlockExtremes& extremes) noexcept
{
    loadChainLanes (n);
    int chainStart = 0;

    for (int i = 0; i < n;)
    {
        // Example: n = 40, tickCounter 10, 100 samples left in the frame gives a run of 6. The
        // tick then fires with i = 6, the chain runs samples 0–4, and sample 5 onward uses the
        // tick's new coefficients.
        const int run = std::min ({ n - i, kControlTickSamples - tickCounter, bands.samplesLeftInFrame() });
        analyse (left, right, i, run);
        i += run;

        if (bands.frameReady)
            endOfFrame();

        tickCounter += run;

        if (tickCounter >= kControlTickSamples)
        {
            tickCounter = 0;
            runChain (left, right, chainStart, i - 1 - chainStart);
            chainStart = i - 1;
            controlTick (params, extremes);
        }
    }

    runChain (left, right, chainStart, n - chainStart);
    // Eight lanes leave the last 18 samples inside the pipeline until drained here.
    drainChain (left, right, n);
    // A mono block writes back only channel 0's filter state.
    storeChainState (right != nullptr ? 2 : 1);
}

void VandelProcessor::analyse (const float* left, const float* right, int start, int n) noexcept
{
    jassert (n <= kControlTickSamples);
    // Sized for one tick, so a run must never exceed kControlTickSamples.
    double mono[kControlTickSamples];
    // Stereo is averaged, (L + R) / 2, so a centred voice keeps its level.
    const double monoScale = right != nullptr ? 0.5 : 1.0;

    for (int i = 0; i < n; ++i)
    {
        double monoSum = (double) left[start + i];

        if (right != nullptr)
            monoSum += (double) right[start + i];

        mono[i] = monoSum * monoScale;
    }

    bands.processSamples (mono, n);
    honkBands.processSamples (mono, n);

    if (! activeProfile.ringsSet)
        voice.pushSamples (mono, n);
}

void VandelProcessor::endOfFrame() noexcept
{
    // Learning runs only on voiced frames and stops once kLearnSeconds have been learned.
    if (bands.voiced && activeProfile.learnedSec < kLearnSeconds)
        learnStep();

    // Cleared after learnStep has read the frame's honk sums.
    honkBands.clearFrame();
}

void VandelProcessor::controlTick (const BlockParameters& params, BlockExtremes& extremes) noexcept
{
    // The solver advances one iteration per tick, so its work is spread over time. A step that
    // returns true rescales the EQ targets.
    if (solver.iteration < kSolverIterations && solver.step (sampleRate))
        scaleEqTargets();

    smoothStaticEq();

    // Live moves fade in with learning: 2 s gives 0, 5 s gives 0.5, and 8 s or more gives full
    // strength.
    const float amount = juce::jlimit (0.0f, 1.0f, (activeProfile.learnedSec - 2.0f) / 6.0f);
    updateDynamicBands (params.mud, params.resonance, params.air, params.presenceClarity, amount);

    // Mud and honk keep the deepest cut of the block; air and presence keep the highest lift.
    extremes.mud = std::min (extremes.mud, dynGainDb[0]);
    extremes.honk = std::min (extremes.honk, dynGainDb[1]);
    extremes.air = std::max (extremes.air, dynGainDb[2]);
    extremes.presence = std::max (extremes.presence, dynGainDb[3]);
}

// Sections of the chain in groups of kChainGroup; within a group each section runs one sample behind
// the one before it, so the group's sections work at once while each sees its samples in order.
template <size_t... C>
void runChainGroup (const wide::SectionFields& sections, int first, DoubleLanes* v, int n, std::index_sequence<C...>) noexcept
{
    // At step k section c filters sample k - c. Cells run in section order, so section c reads
    // v[k-c] one step after section c-1 wrote it.
    constexpr size_t size = sizeof... (C);
    const int o = kLanes * first;
    DoubleLanes z1[size] { DoubleLanes::fromRawArray (sections.z1 + o + kLanes * (int) C)... };
    DoubleLanes z2[size] { DoubleLanes::fromRawArray (sections.z2 + o + kLanes * (int) C)... };

    auto cell = [&] (auto c, int k, auto checked)
    {
        constexpr int index = decltype (c)::value;
        const int i = k - index;

        if constexpr (decltype (checked)::value)
            if (i < 0 || i >= n)
                return;

        const int lane = o + kLanes * index;
        const auto x = v[i];
        // Transposed direct form II: y = b0·x + z1, then z1 and z2 are updated from x and y.
        const auto y = DoubleLanes::fromRawArray (sections.b0 + lane) * x + z1[index];
        z1[index] = DoubleLanes::fromRawArray (sections.b1 + lane) * x - DoubleLanes::fromRawArray (sections.a1 + lane) * y + z2[index];
        z2[index] = DoubleLanes::fromRawArray (sections.b2 + lane) * x - DoubleLanes::fromRawArray (sections.a2 + lane) * y;
        v[i] = y;
    };

    // Only the first and last size - 1 steps have sections with no sample to work on.
    const int end = n + (int) size - 1;
    // Example: size 5, n = 16. Steps 0–3 are checked, 4–15 run unchecked, and 16–19 are checked,
    // giving 20 steps. With n = 2, steps 0–5 are all checked.
    const int rampEnd = std::min ((int) size - 1, end);
    int k = 0;

    for (; k < rampEnd; ++k)
        (cell (std::integral_constant<int, (int) C>(), k, std::true_type()), ...);

    for (; k < n; ++k)
        (cell (std::integral_constant<int, (int) C>(), k, std::false_type()), ...);

    for (; k < end; ++k)
        (cell (std::integral_constant<int, (int) C>(), k, std::true_type()), ...);

    ((z1[C].copyToRawArray (sections.z1 + o + kLanes * (int) C), z2[C].copyToRawArray (sections.z2 + o + kLanes * (int) C)), ...);
}

// Both channels side by side, one per lane; a mono block runs channel 0's copy in both lanes and
// keeps only the first.
void VandelProcessor::runChain (float* left, float* right, int start, int n) noexcept
{
    jassert (n <= kControlTickSamples);

    if (n <= 0)
        return;

    const auto sections = chainLanes.fields();

    if (laneWidth == LaneWidth::eight)
    {
        // Coefficients changed by a tick must be copied into the pipeline before it runs further.
        if (chainRedesigned)
        {
            widest::redesignChain (chainPipeline, sections);
            chainRedesigned = false;
        }

        // The outputs of these steps are those of samples kChainSections - 1 earlier.
        double gains[kControlTickSamples];
        // Outputs lag by 18 samples, so this is the number that emerges in this call. With start 0
        // and n 5 none emerge; the drain takes the rest, so each sample takes exactly one gain.
        takeOutputGains (gains, start + n - std::max (start, kChainSections - 1));

        widest::runChainSteps (chainPipeline, sections, left, right, gains, start + n);
        return;
    }

    if (laneWidth == LaneWidth::four)
    {
        double gains[kControlTickSamples];
        takeOutputGains (gains, n);

        wide::runChainGroups (sections, left + start, right != nullptr ? right + start : nullptr, gains, n);
        return;
    }

    // A mono block runs left twice, so both lanes hold valid data.
    const float* second = right != nullptr ? right : left;
    DoubleLanes v[kControlTickSamples];

    for (int i = 0; i < n; ++i)
    {
        alignas (16) double y[2] = { (double) left[start + i], (double) second[start + i] };
        v[i] = DoubleLanes::fromRawArray (y);
    }

    // Groups start at 0, 5 and 10; the trailing group starts at 15.
    for (int first = 0; first + kChainGroup <= kChainSections; first += kChainGroup)
        runChainGroup (sections, first, v, n, std::make_index_sequence<kChainGroup>());

    runChainGroup (sections, kChainSections - kLastChainGroup, v, n, std::make_index_sequence<kLastChainGroup>());

    for (int i = 0; i < n; ++i)
    {
        const double gain = (double) outputGain.getNextValue();
        alignas (16) double y[2];
        (v[i] * gain).copyToRawArray (y);
        left[start + i] = (float) y[0];

        if (right != nullptr)
            right[start + i] = (float) y[1];
    }
}

void VandelProcessor::loadChainLanes (int n) noexcept
{
    for (int k = 0; k < kChainSections; ++k)
    {
        for (int c = 0; c < 2; ++c)
        {
            // Both channels are always loaded, so a mono block's second lane still holds finite
            // state.
            chainLanes.setCoefficients (kLanes * k + c, chain[c][kChainOrder[k]]);
            chainLanes.setState (kLanes * k + c, chain[c][kChainOrder[k]]);
        }
    }

    if (laneWidth == LaneWidth::eight)
    {
        widest::startChain (chainPipeline, chainLanes.fields(), n);
        chainRedesigned = false;
    }
}

// The output gain of the next count samples, in sample order.
void VandelProcessor::takeOutputGains (double* gains, int count) noexcept
{
    // Each call advances the output ramp, so the counts over a block must total its length or the
    // ramp would drift from the audio.
    for (int i = 0; i < count; ++i)
        gains[i] = (double) outputGain.getNextValue();
}

// On eight lanes the last sections are still behind the block's end; earlier widths are done.
void VandelProcessor::drainChain (float* left, float* right, int n) noexcept
{
    if (laneWidth != LaneWidth::eight)
        return;

    double gains[kChainSections];
    // Takes gains for the last min(n, 18) outputs, finishing the block's share of the ramp.
    takeOutputGains (gains, std::min (n, kChainSections - 1));

    widest::runChainSteps (chainPipeline, chainLanes.fields(), left, right, gains, n + kChainSections - 1);
}

void VandelProcessor::storeChainState (int numChannels) noexcept
{
    for (int k = 0; k < kChainSections; ++k)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            chain[c][kChainOrder[k]].z1 = chainLanes.z1[kLanes * k + c];
            chain[c][kChainOrder[k]].z2 = chainLanes.z2[kLanes * k + c];
        }
    }
}

void VandelProcessor::setChainSection (int slot, const BiquadCoeffs& coeffs) noexcept
{
    // slot is the EQ-slot index; kChainPosition maps it to the lane pair that runs it.
    const int k = kChainPosition[(size_t) slot];

    for (int c = 0; c < 2; ++c)
    {
        chain[c][slot].setCoefficients (coeffs);
        chainLanes.setCoefficients (kLanes * k + c, chain[c][slot]);
    }

    chainRedesigned = true;
}

void VandelProcessor::publishDisplay (int n, float inputPeak, const BlockExtremes& extremes) noexcept
{
    // Example: 512 samples at 48 kHz is 0.0107 s, so the holds release 0.064 dB per block.
    const float blockSeconds = (float) n / (float) sampleRate;
    const float holdMove = kHoldReleaseDbPerSecond * blockSeconds;
    holdDb[0] = std::min (holdDb[0] + holdMove, extremes.mud);
    holdDb[1] = std::min (holdDb[1] + holdMove, extremes.honk);
    holdDb[2] = std::max (holdDb[2] - holdMove, extremes.air);
    holdDb[3] = std::max (holdDb[3] - holdMove, extremes.presence);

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
    // The meter rises with the 30 ms constant and falls with the 300 ms one.
    const float tau = target > levelState ? kMeterAttackSeconds : kMeterReleaseSeconds;
    levelState += (1.0f - std::exp (-blockSeconds / tau)) * (target - levelState);
    display.inputLevel.store (levelState);
}

void VandelProcessor::refreshSnapshot() noexcept
{
    if (profileLock.tryEnter())
    {
        // No snapshot is taken while a newer profile or a Relearn is waiting.
        if (! profilePending.load() && ! relearnRequested.load())
            profileSnapshot = activeProfile;

        profileLock.exit();
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VandelProcessor();
}
