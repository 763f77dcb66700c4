#pragma once

#include "VoiceProfile.h"

// Pitch track, unvoiced spectrum and harmonic-excess evidence for ring finding.
class VoiceAnalyser
{
public:
    VoiceAnalyser() = default;

    void prepare (double sampleRate);
    void reset() noexcept;
    void pushSample (float x) noexcept;

    // Rings found in the evidence, strongest first; returns how many were written.
    int findRings (VoiceProfile::Ring* rings) noexcept;

    double voicedSeconds = 0.0;
    double pitchHistogram[66] {};
};
