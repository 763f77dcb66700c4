#include "VandelProcessor.h"

#include <cmath>

namespace
{
constexpr float kSnapDb = 0.005f;
constexpr float kRedesignDb = 0.01f;
} // namespace

void VandelProcessor::scaleEqTargets() noexcept
{
    for (int i = 0; i < kNumEqBands; ++i)
        eqTargetDb[i] = curveAmount * solver.gainDb[i];
}

void VandelProcessor::smoothStaticEq() noexcept
{
    bool moved = false;

    for (int i = 0; i < kNumEqBands; ++i)
    {
        const float t = clarityValue * eqTargetDb[i];

        if (! juce::exactlyEqual (eqGainDb[i], t))
        {
            eqGainDb[i] += (t - eqGainDb[i]) * eqSmoothCoef;

            if (std::abs (t - eqGainDb[i]) < kSnapDb)
                eqGainDb[i] = t;

            moved = true;
        }
    }

    // A settled EQ costs only the comparisons above.
    if (moved)
        applyStaticEq (false);
}

void VandelProcessor::applyStaticEq (bool force) noexcept
{
    for (int i = 0; i < kNumEqBands; ++i)
    {
        if (force || ! (std::abs (eqGainDb[i] - eqAppliedDb[i]) < kRedesignDb))
        {
            eqAppliedDb[i] = eqGainDb[i];
            setChainSection (i, makeEqBandBiquad (i, eqGainDb[i], sampleRate));
        }
    }

    // Each value is read on its own, so no store needs ordering against another; a seq_cst store
    // would be a full barrier at every control tick.
    for (int i = 0; i < kNumEqBands; ++i)
        display.staticGainDb[i].store (eqGainDb[i], std::memory_order_relaxed);
}
