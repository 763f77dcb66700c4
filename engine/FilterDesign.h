#pragma once

#include "Biquad.h"

// Designers of the correction sections; shared by the engine and the curve display.
BiquadCoeffs makePeakingBiquad (double frequencyHz, double q, double gainDb, double sampleRate) noexcept;
BiquadCoeffs makeHighShelfBiquad (double frequencyHz, double q, double gainDb, double sampleRate) noexcept;
BiquadCoeffs makeEqBandBiquad (int band, double gainDb, double sampleRate) noexcept;

// Cookbook band-pass with 0 dB peak gain, Q = k / 2, centre limited to 0.45 of the rate.
BiquadCoeffs makeBandPassBiquad (double centreHz, double k, double sampleRate) noexcept;

// Magnitude of one section in dB, never below -180 dB.
double biquadResponseDb (const BiquadCoeffs& coeffs, double frequencyHz, double sampleRate) noexcept;

constexpr int kNumEqBands = 11;
