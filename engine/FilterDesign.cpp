/*
 * Designs second-order sections with the audio EQ cookbook formulas, each divided through so that
 * a0 = 1, and measures their magnitude in dB on the unit circle. Every design but the low shelf
 * caps its frequency at 0.45 of the sample rate before turning it into radians, while the response
 * measurement uses the frequency as given. The named makers fix the centre and Q of each
 * correction section on the third-octave grid.
 */
#include "FilterDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
constexpr double kTwoPi = 6.283185307179586476925286766559;
// At 44.1 kHz the cap is 19,845 Hz, below the Nyquist frequency of 22,050 Hz.
constexpr double kDesignLimit = 0.45;

double limitedOmega (double frequencyHz, double sampleRate) noexcept
{
    return kTwoPi * std::min (frequencyHz, kDesignLimit * sampleRate) / sampleRate;
}

BiquadCoeffs makeLowShelf (double frequencyHz, double q, double gainDb, double sampleRate) noexcept
{
    // The low shelf is never limited to 0.45 of the rate.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w = kTwoPi * frequencyHz / sampleRate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double c = std::cos (w);
    const double s = 2.0 * std::sqrt (A) * alpha;
    // Every coefficient is divided by a0 so the section runs with a0 = 1, as Biquad expects.
    const double a0 = (A + 1.0) + (A - 1.0) * c + s;

    BiquadCoeffs r;
    r.b0 = A * ((A + 1.0) - (A - 1.0) * c + s) / a0;
    r.b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c) / a0;
    r.b2 = A * ((A + 1.0) - (A - 1.0) * c - s) / a0;
    r.a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c) / a0;
    r.a2 = ((A + 1.0) + (A - 1.0) * c - s) / a0;
    return r;
}
} // namespace

BiquadCoeffs makePeakingBiquad (double frequencyHz, double q, double gainDb, double sampleRate) noexcept
{
    // The gain at the centre is A^2, which is gainDb; a gain of 0 makes A = 1 and the numerator
    // equal to the denominator, a unity section.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w = limitedOmega (frequencyHz, sampleRate);
    const double alpha = std::sin (w) / (2.0 * q);
    const double d = 1.0 + alpha / A;

    BiquadCoeffs r;
    r.b0 = (1.0 + alpha * A) / d;
    r.b1 = -2.0 * std::cos (w) / d;
    r.b2 = (1.0 - alpha * A) / d;
    // A peaking section has the same z^-1 term above and below.
    r.a1 = r.b1;
    r.a2 = (1.0 - alpha / A) / d;
    return r;
}

BiquadCoeffs makeHighShelfBiquad (double frequencyHz, double q, double gainDb, double sampleRate) noexcept
{
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w = limitedOmega (frequencyHz, sampleRate);
    const double alpha = std::sin (w) / (2.0 * q);
    const double c = std::cos (w);
    const double s = 2.0 * std::sqrt (A) * alpha;
    const double a0 = (A + 1.0) - (A - 1.0) * c + s;

    BiquadCoeffs r;
    r.b0 = A * ((A + 1.0) + (A - 1.0) * c + s) / a0;
    r.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c) / a0;
    r.b2 = A * ((A + 1.0) + (A - 1.0) * c - s) / a0;
    r.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c) / a0;
    r.a2 = ((A + 1.0) - (A - 1.0) * c - s) / a0;
    return r;
}

BiquadCoeffs makeEqBandBiquad (int band, double gainDb, double sampleRate) noexcept
{
    // Band 0 is a low shelf at about 126 Hz and band 10 a high shelf at about 8.06 kHz. The bands
    // between are Q 1.6 peaks at 100 * 2^(2 * band / 3), so band 3 sits at 400 Hz.
    if (band <= 0)
        return makeLowShelf (100.0 * std::pow (2.0, 1.0 / 3.0), 0.7, gainDb, sampleRate);

    if (band >= kNumEqBands - 1)
        return makeHighShelfBiquad (100.0 * std::pow (2.0, 19.0 / 3.0), 0.7, gainDb, sampleRate);

    return makePeakingBiquad (100.0 * std::pow (2.0, 2.0 * band / 3.0), 1.6, gainDb, sampleRate);
}

BiquadCoeffs makeBandPassBiquad (double centreHz, double k, double sampleRate) noexcept
{
    const double w = limitedOmega (centreHz, sampleRate);
    // Cookbook alpha is sin(w) / (2Q), so dividing by k gives Q = k / 2, and b0 = alpha / a0 keeps
    // the peak at 0 dB.
    const double alpha = std::sin (w) / k;
    const double a0 = 1.0 + alpha;

    BiquadCoeffs r;
    r.b0 = alpha / a0;
    r.b1 = 0.0;
    r.b2 = -alpha / a0;
    r.a1 = -2.0 * std::cos (w) / a0;
    r.a2 = (1.0 - alpha) / a0;
    return r;
}

ResponsePoint makeResponsePoint (double frequencyHz, double sampleRate) noexcept
{
    const double w = kTwoPi * frequencyHz / sampleRate;
    const std::complex<double> z1 = std::polar (1.0, -w);
    // z^-1 = e^(-jw); squaring it gives z^-2 without a second sine and cosine.
    return { z1, z1 * z1 };
}

double biquadResponseDb (const BiquadCoeffs& c, const ResponsePoint& p) noexcept
{
    const std::complex<double> n = c.b0 + c.b1 * p.z1 + c.b2 * p.z2;
    const std::complex<double> d = 1.0 + c.a1 * p.z1 + c.a2 * p.z2;
    // The 1e-9 floor keeps log10 away from zero, so the result never falls below -180 dB.
    return 20.0 * std::log10 (std::max (std::abs (n / d), 1e-9));
}

double biquadResponseDb (const BiquadCoeffs& c, double frequencyHz, double sampleRate) noexcept
{
    return biquadResponseDb (c, makeResponsePoint (frequencyHz, sampleRate));
}

double gridCentreHz (int p) noexcept
{
    // p = 3 gives 200 Hz, and p = 14 about 2540 Hz.
    return 100.0 * std::pow (2.0, p / 3.0);
}

BiquadCoeffs makeMudDipBiquad (int gridPoint, double gainDb, double sampleRate) noexcept
{
    return makePeakingBiquad (gridCentreHz (gridPoint), 1.0, gainDb, sampleRate);
}

BiquadCoeffs makeHonkDipBiquad (int gridPoint, double gainDb, double sampleRate) noexcept
{
    return makePeakingBiquad (gridCentreHz (gridPoint), 0.9, gainDb, sampleRate);
}

BiquadCoeffs makePresenceLiftBiquad (double gainDb, double sampleRate) noexcept
{
    return makePeakingBiquad (gridCentreHz (14), 0.7, gainDb, sampleRate);
}

BiquadCoeffs makeAirShelfBiquad (double gainDb, double sampleRate) noexcept
{
    return makeHighShelfBiquad (7000.0, 0.7, gainDb, sampleRate);
}

BiquadCoeffs makeRingNotchBiquad (double frequencyHz, double gainDb, double sampleRate) noexcept
{
    return makePeakingBiquad (frequencyHz, 8.0, gainDb, sampleRate);
}
