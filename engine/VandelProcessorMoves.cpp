#include "VandelProcessor.h"
#include "FilterDesign.h"
#include "LiveMoves.h"

#include <algorithm>
#include <iterator>
#include <cmath>

namespace
{
constexpr int kMudSlot = 11;
constexpr int kHonkSlot = 12;
constexpr int kPresenceSlot = 13;
constexpr int kAirSlot = 14;
constexpr int kFirstRingSlot = 15;

constexpr int kMudMove = 0;
constexpr int kHonkMove = 1;
constexpr int kAirMove = 2;
constexpr int kPresenceMove = 3;

constexpr float kMaxDipDb = 6.0f;
constexpr float kMaxPresenceDb = 6.0f;
constexpr float kMaxAirDb = 5.0f;
constexpr float kPeakyHonkDb = 7.0f;
constexpr float kMinHonkSeconds = 1.0f;
constexpr float kPhraseGapSeconds = 0.5f;
constexpr float kPhraseStartSeconds = 0.5f;

constexpr float kMaxRingCutDb = 8.0f;
constexpr float kRingResonanceStep = 0.002f;

float levelDb (double power) noexcept { return (float) (10.0 * std::log10 (power + 1e-20)); }
float ratioDb (double num, double den) noexcept { return (float) (10.0 * std::log10 ((num + 1e-20) / (den + 1e-20))); }
} // namespace

// The honk region's power sum against the mean of the low and presence levels: with its sum surely
// below the learned level the dip is nothing, peaky or not (a target of +0 or -0, and the sign of a
// zero never reaches the gain), so its eleven logarithms and eight powers are not needed. In squares,
// so that the mean of two levels needs no root.
bool VandelProcessor::honkSurelyBelowLimit() noexcept
{
    double sum = 0.0;

    for (int k = 0; k < kNumHonkSections; ++k)
        sum += honkBands.smoothed[kHonkFirstSection + k] + 1e-20;

    sum += 1e-20;
    const double meanPower = (bands.lowEnv + 1e-20) * (bands.presenceEnv + 1e-20);
    return honkBound.surelyBelow (sum * sum, meanPower, 2.0f * (activeProfile.honk + 2.0f));
}

void VandelProcessor::updateDynamicBands (float mud, float resonance, float air, float clarity, float amount) noexcept
{
    const auto& profile = activeProfile;
    const float dt = (float) kControlTickSamples / (float) sampleRate;
    const bool gated = amount > 0.0f && bands.voiced;

    // Mud: low mids swelling against presence beyond the learned balance.
    {
        float target = 0.0f;

        if (gated)
        {
            // Below the limit the dip is nothing, however far below.
            const float excess = mudBound.surelyBelow (bands.lowEnv + 1e-20, bands.presenceEnv + 1e-20, profile.lvp + 2.0f)
                                   ? -1.0f
                                   : ratioDb (bands.lowEnv, bands.presenceEnv) - profile.lvp - 2.0f;
            target = -std::min (0.5f * std::max (excess, 0.0f), kMaxDipDb) * mud * amount;
        }

        float& gain = dynGainDb[kMudMove];
        const float coef = gain > target ? moveCoefficients.mudDown : moveCoefficients.mudUp;

        if (smoothDynamicGain (gain, dynAppliedDb[kMudMove], target, coef))
            setChainSection (kMudSlot, makeMudDipBiquad (activeMudBand, gain, sampleRate));
    }

    // Honk: the nasal region swelling beyond its learned level, unless one partial dominates it.
    {
        float target = 0.0f;

        if (gated && profile.honkSec > kMinHonkSeconds && ! honkSurelyBelowLimit())
        {
            const float lowLevel = levelDb (bands.lowEnv);
            const float presenceLevel = levelDb (bands.presenceEnv);
            float levels[kNumHonkSections];
            float levelSum = 0.0f;

            for (int k = 0; k < kNumHonkSections; ++k)
            {
                levels[k] = levelDb (honkBands.smoothed[kHonkFirstSection + k]);
                levelSum += levels[k];
            }

            const float levelMax = *std::max_element (std::begin (levels), std::end (levels));

            if (! (levelMax - levelSum / (float) kNumHonkSections > kPeakyHonkDb))
            {
                const float u = powerSumDb (levels, 0, kNumHonkSections - 1)
                              - (lowLevel + presenceLevel) / 2.0f - profile.honk - 2.0f;
                target = -std::min (0.6f * std::max (u, 0.0f), kMaxDipDb) * resonance * amount;
            }
        }

        float& gain = dynGainDb[kHonkMove];
        const float coef = gain > target ? moveCoefficients.honkDown : moveCoefficients.honkUp;

        if (smoothDynamicGain (gain, dynAppliedDb[kHonkMove], target, coef))
            setChainSection (kHonkSlot, makeHonkDipBiquad (activeHonkBand, gain, sampleRate));
    }

    // Presence: a deficit against the learned presence balance, tracked per sung phrase.
    {
        if (gated)
        {
            if (silenceSeconds > kPhraseGapSeconds)
                phraseSeconds = 0.0f;

            silenceSeconds = 0.0f;
            phraseSeconds += dt;
            const float coef = phraseSeconds < kPhraseStartSeconds ? moveCoefficients.phraseStart : moveCoefficients.phrase;
            const float deficit = profile.pvc - ratioDb (bands.presenceEnv, bands.totalEnv);
            presenceTracker += (deficit - presenceTracker) * coef;
        }
        else
        {
            silenceSeconds += dt;

            if (silenceSeconds > kPhraseGapSeconds)
                presenceTracker += (0.0f - presenceTracker) * moveCoefficients.silence;
        }

        const float target = amount > 0.0f
                               ? std::min (std::max (presenceTracker - 1.0f, 0.0f), kMaxPresenceDb) * clarity * amount
                               : 0.0f;

        float& gain = dynGainDb[kPresenceMove];
        const float coef = target > gain ? moveCoefficients.presenceUp : moveCoefficients.presenceDown;

        if (smoothDynamicGain (gain, dynAppliedDb[kPresenceMove], target, coef))
            setChainSection (kPresenceSlot, makePresenceLiftBiquad (gain, sampleRate));
    }

    // Air: lifts a sung line and backs off at once when the top gets brighter than usual.
    {
        float target = 0.0f;

        if (gated)
        {
            const float r = airBound.surelyBelow (bands.airEnv + 1e-20, bands.bodyEnv + 1e-20, profile.bright + 3.0f)
                              ? -1.0f
                              : (ratioDb (bands.airEnv, bands.bodyEnv) - profile.bright - 3.0f) / 9.0f;
            target = air * kMaxAirDb * amount * (1.0f - std::clamp (r, 0.0f, 1.0f));
        }

        float& gain = dynGainDb[kAirMove];
        const float coef = gain > target ? moveCoefficients.airDown : moveCoefficients.airUp;

        if (smoothDynamicGain (gain, dynAppliedDb[kAirMove], target, coef))
            setChainSection (kAirSlot, makeAirShelfBiquad (gain, sampleRate));
    }
}

void VandelProcessor::updateRingNotches (float resonance, bool force) noexcept
{
    if (! force && std::abs (resonance - lastRingResonance) < kRingResonanceStep)
        return;

    lastRingResonance = resonance;

    for (int i = 0; i < kMaxRings; ++i)
    {
        const auto& ring = activeProfile.rings[i];
        const bool inUse = activeProfile.ringsSet && i < activeProfile.ringCount && ring.freq > 0.0f;

        BiquadCoeffs coeffs;
        float cut = 0.0f;

        if (inUse)
        {
            const float g = ring.gainDb;
            const float weight = std::clamp ((g - 3.0f) / 2.5f, 0.3f, 1.0f);
            const float depth = g * 1.3f * weight * resonance / 0.6f;
            // A ring only ever cuts, and a restored strength so large that its depth overflows cuts nothing.
            cut = std::isfinite (depth) && depth > 0.0f ? -std::min (depth, kMaxRingCutDb) : 0.0f;
            coeffs = makeRingNotchBiquad (ring.freq, cut, sampleRate);
        }

        setChainSection (kFirstRingSlot + i, coeffs);

        display.ringFreqHz[i].store (inUse ? ring.freq : 0.0f);
        display.ringGainDb[i].store (cut);
    }
}
