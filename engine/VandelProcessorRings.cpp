/*
 * Copies the rings the voice analyser finds into the active profile, clearing the unused entries,
 * and sets the pitch range to the 20th and 80th percentiles of the semitone pitch histogram once
 * it holds at least fifty frames, else to zero. The ring notches are then forced to rebuild and
 * the target curve is updated.
 */
#include "VandelProcessor.h"

#include <cmath>

namespace
{
constexpr double kMinPitchFrames = 50.0;
constexpr double kPitchLowQuantile = 0.2;
constexpr double kPitchHighQuantile = 0.8;

// Geometric centre of the first histogram bin at which the running count reaches the share.
float pitchQuantileHz (const double* histogram, double total, double share) noexcept
{
    double running = 0.0;
    int bin = kPitchHistogramBins - 1;

    for (int i = 0; i < kPitchHistogramBins; ++i)
    {
        running += histogram[i];

        if (running >= share * total)
        {
            bin = i;
            break;
        }
    }

    return (float) (kPitchBaseHz * std::pow (2.0, (bin + 0.5) / 12.0));
}
} // namespace

void VandelProcessor::finaliseRings (bool immediate) noexcept
{
    VoiceProfile::Ring found[kMaxRings] {};
    const int count = voice.findRings (found);

    activeProfile.ringCount = count;
    activeProfile.ringsSet = true;

    for (int i = 0; i < kMaxRings; ++i)
        activeProfile.rings[i] = i < count ? found[i] : VoiceProfile::Ring {};

    activeProfile.pitchLo = 0.0f;
    activeProfile.pitchHi = 0.0f;

    double total = 0.0;

    for (const double n : voice.pitchHistogram)
        total += n;

    if (total >= kMinPitchFrames)
    {
        activeProfile.pitchLo = pitchQuantileHz (voice.pitchHistogram, total, kPitchLowQuantile);
        activeProfile.pitchHi = pitchQuantileHz (voice.pitchHistogram, total, kPitchHighQuantile);
    }

    // At -1 the change from any resonance of zero or more exceeds kRingResonanceStep, so
    // updateRingNotches rebuilds every slot on its next call.
    lastRingResonance = -1.0f;
    updateTargetCurve (immediate);
}
