#pragma once

constexpr int kNumGridBands = 21;
constexpr int kMaxRings = 4;

// The learned voice; all zero means nothing has been learned.
struct VoiceProfile
{
    struct Ring
    {
        float freq = 0.0f;
        float gainDb = 0.0f;
    };

    float tone[kNumGridBands] {};
    float lvp = 0.0f;
    float honk = 0.0f;
    float bright = 0.0f;
    float pvc = 0.0f;
    float learnedSec = 0.0f;
    float honkSec = 0.0f;
    Ring rings[kMaxRings] {};
    int ringCount = 0;
    bool ringsSet = false;
    float pitchLo = 0.0f;
    float pitchHi = 0.0f;
};
