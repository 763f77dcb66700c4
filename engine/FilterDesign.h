#pragma once

#include "Biquad.h"

#include <complex>

// Designers of the correction sections; shared by the engine and the curve display.
BiquadCoeffs makePeakingBiquad (double frequencyHz, double q, double gainDb, double sampleRate) noexcept;
BiquadCoeffs makeHighShelfBiquad (double frequencyHz, double q, double gainDb, double sampleRate) noexcept;
BiquadCoeffs makeEqBandBiquad (int band, double gainDb, double sampleRate) noexcept;

// Cookbook band-pass with 0 dB peak gain, Q = k / 2, centre limited to 0.45 of the rate.
BiquadCoeffs makeBandPassBiquad (double centreHz, double k, double sampleRate) noexcept;

// Centre of point p of the third-octave grid: 100 * 2^(p / 3) Hz.
double gridCentreHz (int p) noexcept;

// The sections of the live moves and the ring notches, as the engine runs them and the curve
// display draws them: mud and honk dips centred on a grid point, the presence lift at grid point 14,
// the air shelf at 7 kHz, a ring notch of Q 8.
BiquadCoeffs makeMudDipBiquad (int gridPoint, double gainDb, double sampleRate) noexcept;
BiquadCoeffs makeHonkDipBiquad (int gridPoint, double gainDb, double sampleRate) noexcept;
BiquadCoeffs makePresenceLiftBiquad (double gainDb, double sampleRate) noexcept;
BiquadCoeffs makeAirShelfBiquad (double gainDb, double sampleRate) noexcept;
BiquadCoeffs makeRingNotchBiquad (double frequencyHz, double gainDb, double sampleRate) noexcept;

// Magnitude of one section in dB, never below -180 dB.
double biquadResponseDb (const BiquadCoeffs& coeffs, double frequencyHz, double sampleRate) noexcept;

// z^-1 and z^-2 on the unit circle at one frequency: the part of a section's response that every
// section shares, so a sum over many sections computes its trigonometry once.
struct ResponsePoint
{
    std::complex<double> z1, z2;
};

ResponsePoint makeResponsePoint (double frequencyHz, double sampleRate) noexcept;

// The same magnitude as biquadResponseDb at the point's frequency, to the last bit.
double biquadResponseDb (const BiquadCoeffs& coeffs, const ResponsePoint& point) noexcept;

constexpr int kNumEqBands = 11;
