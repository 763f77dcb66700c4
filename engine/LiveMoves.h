#pragma once

#include <limits>

// An applied gain far from any real one: the live section is redesigned at the next tick.
constexpr float kForceRedesignDb = 1000.0f;

// One smoothing step of a live gain; true when its section must be redesigned.
bool smoothDynamicGain (float& gainDb, float& appliedDb, float target, float coef) noexcept;

// One-pole coefficient of a time constant of tau seconds at one step per control tick.
float tickCoefficient (float tau, double sampleRate) noexcept;

// The live moves' one-pole coefficients at one rate, worked out once in prepare rather than at
// every tick (the same values tickCoefficient gives).
struct MoveCoefficients
{
    float mudDown, mudUp;
    float honkDown, honkUp;
    float phraseStart, phrase, silence;
    float presenceUp, presenceDown;
    float airDown, airUp;
};

MoveCoefficients makeMoveCoefficients (double sampleRate) noexcept;

// Tells, without a logarithm, when 10 log10 (num / den) is surely below a limit: so far below that
// the level worked out in full, with every rounding to float on the way, would be below it too.
// The limit's power ratio is worked out again only when the limit changes.
class LevelBound
{
public:
    bool surelyBelow (double num, double den, float limitDb) noexcept;

private:
    float boundDb = std::numeric_limits<float>::quiet_NaN();
    double boundRatio = 0.0;
};
