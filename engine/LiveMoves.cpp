#include "LiveMoves.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
constexpr float kSettleDb = 0.02f;
constexpr float kRedesignDb = 0.05f;
constexpr float kTickSamples = 16.0f;

// Levels here stay within a few hundred dB, where float rounds to 0.0001 dB or finer.
constexpr double kBoundMarginDb = 0.02;
} // namespace

bool smoothDynamicGain (float& gainDb, float& appliedDb, float target, float coef) noexcept
{
    gainDb += (target - gainDb) * coef;

    // A released move settles at exactly 0 so its section ends up as a true unity.
    if (juce::exactlyEqual (target, 0.0f) && std::abs (gainDb) < kSettleDb)
        gainDb = 0.0f;

    if (std::abs (gainDb - appliedDb) > kRedesignDb || (juce::exactlyEqual (gainDb, 0.0f) && ! juce::exactlyEqual (appliedDb, 0.0f)))
    {
        appliedDb = gainDb;
        return true;
    }

    return false;
}

float tickCoefficient (float tau, double sampleRate) noexcept
{
    return 1.0f - std::exp (-kTickSamples / ((float) sampleRate * tau));
}

MoveCoefficients makeMoveCoefficients (double sampleRate) noexcept
{
    auto c = [sampleRate] (float tau) { return tickCoefficient (tau, sampleRate); };
    return { c (0.015f), c (0.15f),
             c (0.02f), c (0.15f),
             c (0.08f), c (0.25f), c (0.3f),
             c (0.06f), c (0.3f),
             c (0.001f), c (0.04f) };
}

bool LevelBound::surelyBelow (double num, double den, float limitDb) noexcept
{
    if (! juce::exactlyEqual (limitDb, boundDb))
    {
        boundDb = limitDb;
        boundRatio = std::pow (10.0, ((double) limitDb - kBoundMarginDb) / 10.0);
    }

    // A NaN anywhere fails the comparison, and the level is then worked out in full.
    return num < den * boundRatio;
}
