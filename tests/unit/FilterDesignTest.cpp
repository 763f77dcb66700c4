/*
 * Checks the filter designers against cookbook formulas written out here with a0 kept. It then
 * checks the response functions against direct complex evaluation and against a sine run through a
 * section, and finally checks the Biquad section's state update. The EQ bands must sit on centres
 * 100 * 2^(2b/3) Hz, with a low shelf at the bottom and a high shelf at the top. Peaking and
 * high-shelf designs must pull corners above 0.45 of the rate down to that limit. The shared-point
 * and direct response paths must reproduce the reference double exactly.
 */
#include <gtest/gtest.h>

#include "FilterDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Cookbook formulas with a0 kept, written out independently of the engine.
struct RawCoeffs
{
    // Raw numerator (b) and denominator (a) terms, before dividing by a0.
    double b0, b1, b2, a0, a1, a2;

    // Dividing by a0 gives the normalised form that is compared, where a0 is implicitly 1.
    BiquadCoeffs normalised() const { return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 }; }
};

RawCoeffs cookbookPeaking (double f, double q, double g, double fs)
{
    // A is 10^(g/40), w is the normalised angular frequency and al is sin(w)/(2q). At g = 0, A =
    // 1, so numerator and denominator become equal.
    const double A = std::pow (10.0, g / 40.0), w = 2 * kPi * f / fs, al = std::sin (w) / (2 * q);
    return { 1 + al * A, -2 * std::cos (w), 1 - al * A, 1 + al / A, -2 * std::cos (w), 1 - al / A };
}

RawCoeffs cookbookShelf (bool high, double f, double q, double g, double fs)
{
    const double A = std::pow (10.0, g / 40.0), w = 2 * kPi * f / fs, c = std::cos (w);
    // For the shelves the bandwidth term is scaled by 2√A.
    const double s = 2 * std::sqrt (A) * std::sin (w) / (2 * q);
    if (high)
        return { A * ((A + 1) + (A - 1) * c + s), -2 * A * ((A - 1) + (A + 1) * c), A * ((A + 1) + (A - 1) * c - s),
                 (A + 1) - (A - 1) * c + s, 2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - s };
    return { A * ((A + 1) - (A - 1) * c + s), 2 * A * ((A - 1) - (A + 1) * c), A * ((A + 1) - (A - 1) * c - s),
             (A + 1) + (A - 1) * c + s, -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - s };
}

void expectCoeffsNear (const BiquadCoeffs& a, const BiquadCoeffs& b, double tol = 1e-12)
{
    EXPECT_NEAR (a.b0, b.b0, tol);
    EXPECT_NEAR (a.b1, b.b1, tol);
    EXPECT_NEAR (a.b2, b.b2, tol);
    EXPECT_NEAR (a.a1, b.a1, tol);
    EXPECT_NEAR (a.a2, b.a2, tol);
}

// The response as one section alone evaluates it: its own unit-circle point, then N / D.
double referenceResponseDb (const BiquadCoeffs& c, double f, double fs)
{
    const double w = 2 * kPi * f / fs;
    const std::complex<double> z1 = std::polar (1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> n = c.b0 + c.b1 * z1 + c.b2 * z2;
    // The denominator takes a0 = 1, matching normalised coefficients.
    const std::complex<double> d = 1.0 + c.a1 * z1 + c.a2 * z2;
    // The magnitude is floored at 1e-9, so an exact null reports -180 dB instead of negative
    // infinity.
    return 20.0 * std::log10 (std::max (std::abs (n / d), 1e-9));
}

// Magnitude measured by running a sine through the section.
double measuredGainDb (const BiquadCoeffs& c, double f, double fs)
{
    Biquad section;
    section.setCoefficients (c);
    // One second of settling before one second of measurement keeps the start-up transient out of
    // the power sums.
    const int settle = (int) fs, length = (int) fs;
    double sumIn = 0, sumOut = 0;
    for (int n = 0; n < settle + length; ++n)
    {
        const double x = std::sin (2 * kPi * f * n / fs);
        const double y = section.process (x);
        if (n >= settle)
        {
            sumIn += x * x;
            sumOut += y * y;
        }
    }
    // This is a ratio of powers, hence 10 log10 rather than 20.
    return 10 * std::log10 (sumOut / sumIn);
}
} // namespace

TEST (FilterDesign, DesignersMatchTheCookbook)
{
    for (const double fs : { 44100.0, 48000.0, 96000.0 })
        for (const double g : { -9.0, -2.5, 0.0, 4.0, 12.0 })
        {
            SCOPED_TRACE (testing::Message() << "fs " << fs << " gain " << g);
            // Covers a 1 kHz peak at Q 1.6 and a 7 kHz high shelf at Q 0.7, across three rates and
            // five gains including zero.
            expectCoeffsNear (makePeakingBiquad (1000, 1.6, g, fs), cookbookPeaking (1000, 1.6, g, fs).normalised());
            expectCoeffsNear (makeHighShelfBiquad (7000, 0.7, g, fs), cookbookShelf (true, 7000, 0.7, g, fs).normalised());
        }
}

TEST (FilterDesign, EqBandsSitOnTheGrid)
{
    const double fs = 48000;
    const double g = 5.0;
    // Band 0 is a low shelf at 100 * 2^(1/3) ≈ 126 Hz, and band 10 a high shelf at 100 * 2^(19/3)
    // ≈ 8063 Hz, both at Q 0.7. Bands 1 to 9 are Q 1.6 peaks from about 159 Hz up to 6400 Hz.
    expectCoeffsNear (makeEqBandBiquad (0, g, fs), cookbookShelf (false, 100 * std::pow (2.0, 1.0 / 3), 0.7, g, fs).normalised());
    for (int band = 1; band <= 9; ++band)
        expectCoeffsNear (makeEqBandBiquad (band, g, fs),
                          cookbookPeaking (100 * std::pow (2.0, 2.0 * band / 3), 1.6, g, fs).normalised());
    expectCoeffsNear (makeEqBandBiquad (10, g, fs), cookbookShelf (true, 100 * std::pow (2.0, 19.0 / 3), 0.7, g, fs).normalised());

    // A peaking band reaches its gain at its centre.
    for (int band = 1; band <= 9; ++band)
        EXPECT_NEAR (biquadResponseDb (makeEqBandBiquad (band, g, fs), 100 * std::pow (2.0, 2.0 * band / 3), fs), g, 1e-9);
}

TEST (FilterDesign, FrequencyLimitAppliesToPeakAndHighShelfOnly)
{
    const double fs = 11025;
    // At 11025 Hz the limit is 0.45 * 11025 = 4961.25 Hz, so a 7 kHz request is designed at that
    // frequency.
    expectCoeffsNear (makePeakingBiquad (7000, 1.6, 6, fs), cookbookPeaking (4961.25, 1.6, 6, fs).normalised());
    expectCoeffsNear (makeHighShelfBiquad (7000, 0.7, 6, fs), cookbookShelf (true, 4961.25, 0.7, 6, fs).normalised());

    // The band-0 low shelf keeps its corner even where it lies above 0.45 of the rate.
    const double lowRate = 250;
    // 126 Hz lies above 0.45 * 250 = 112.5 Hz, yet the low shelf is designed without clamping.
    expectCoeffsNear (makeEqBandBiquad (0, 6, lowRate),
                      cookbookShelf (false, 100 * std::pow (2.0, 1.0 / 3), 0.7, 6, lowRate).normalised());
}

TEST (FilterDesign, ZeroGainIsExactlyFlat)
{
    for (int band = 0; band < kNumEqBands; ++band)
        for (const double f : { 20.0, 100.0, 1000.0, 8000.0, 20000.0 })
            EXPECT_EQ (biquadResponseDb (makeEqBandBiquad (band, 0.0, 48000), f, 48000), 0.0) << band << " " << f;

    const auto peak = makePeakingBiquad (2000, 3, 0, 48000);
    // With A = 1 the peaking numerator and denominator coincide, so after normalisation b0 is 1
    // and the remaining terms match exactly.
    EXPECT_EQ (peak.b0, 1.0);
    EXPECT_EQ (peak.b1, peak.a1);
    EXPECT_EQ (peak.b2, peak.a2);
}

TEST (FilterDesign, OppositeGainsMirror)
{
    for (int band = 0; band < kNumEqBands; ++band)
        for (const double f : { 50.0, 300.0, 2500.0, 9000.0, 16000.0 })
            EXPECT_NEAR (biquadResponseDb (makeEqBandBiquad (band, 7.5, 44100), f, 44100),
                         -biquadResponseDb (makeEqBandBiquad (band, -7.5, 44100), f, 44100), 1e-9);
}

TEST (FilterDesign, ResponseAgreesWithARunningSection)
{
    const double fs = 48000;
    for (const auto& c : { makeEqBandBiquad (0, 6, fs), makeEqBandBiquad (4, -5, fs), makeHighShelfBiquad (7000, 0.7, 4, fs),
                           makeBandPassBiquad (1000, 8.636, fs) })
        for (const double f : { 100.0, 635.0, 1000.0, 7000.0 })
            EXPECT_NEAR (measuredGainDb (c, f, fs), biquadResponseDb (c, f, fs), 0.02) << f;
}

// One point shared by many sections gives each the very double it gives alone.
TEST (FilterDesign, SharedPointResponseIsBitIdentical)
{
    for (const double fs : { 11025.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        // The default coefficients, a double zero at DC and a double zero at Nyquist are tested
        // alongside the special-purpose designs and every EQ band at seven gains.
        std::vector<BiquadCoeffs> sections { {}, { 1.0, -2.0, 1.0, 0.0, 0.0 }, { 1.0, 2.0, 1.0, 0.0, 0.0 },
                                             makeBandPassBiquad (1000, 8.636, fs), makePresenceLiftBiquad (2.4, fs),
                                             makeAirShelfBiquad (3.0, fs), makeMudDipBiquad (5, -3.2, fs),
                                             makeHonkDipBiquad (10, -2.1, fs) };

        for (int band = 0; band < kNumEqBands; ++band)
            for (const double g : { -12.0, -9.0, -0.3, 0.0, 0.01, 6.0, 12.0 })
                sections.push_back (makeEqBandBiquad (band, g, fs));

        // Rings below, at and past the design limit of 0.45 of the rate, and past Nyquist.
        for (const double ring : { 420.0, 6800.0, 0.45 * fs, 0.499 * fs, 90000.0 })
            sections.push_back (makeRingNotchBiquad (ring, -8.0, fs));

        // The frequencies include DC, Nyquist, points above Nyquist and the rate itself, where the
        // unit-circle point wraps around.
        std::vector<double> frequencies { 0.0, 1e-6, 20.0, 40.0, 16000.0, 0.45 * fs, 0.4999 * fs, 0.5 * fs, 0.75 * fs, fs };
        for (int j = 0; j <= 20; ++j)
            frequencies.push_back (gridCentreHz (j));
        for (const int column : { 1, 137, 305, 609 })
            frequencies.push_back (40.0 * std::pow (400.0, column / 610.0));

        for (const double f : frequencies)
        {
            const auto point = makeResponsePoint (f, fs);

            for (size_t i = 0; i < sections.size(); ++i)
            {
                const auto expected = referenceResponseDb (sections[i], f, fs);
                // The precomputed point and the frequency form must both equal the reference bit
                // for bit, which ties them to its order of evaluation.
                EXPECT_EQ (biquadResponseDb (sections[i], point), expected) << "fs " << fs << ", f " << f << ", section " << i;
                EXPECT_EQ (biquadResponseDb (sections[i], f, fs), expected) << "fs " << fs << ", f " << f << ", section " << i;
            }
        }
    }
}

TEST (FilterDesign, ResponseFloorIsMinus180Db)
{
    // b0 + b1 z^-1 + b2 z^-2 with a double zero at DC.
    const BiquadCoeffs nullAtDc { 1.0, -2.0, 1.0, 0.0, 0.0 };
    // At DC the numerator is 1 - 2 + 1 = 0, so the floor 20 log10(1e-9) = -180 dB is returned.
    EXPECT_EQ (biquadResponseDb (nullAtDc, 0.0, 48000), -180.0);
    // Default coefficients are flat at 0 dB.
    EXPECT_EQ (biquadResponseDb ({}, 1234.0, 48000), 0.0);
}

TEST (Biquad, DefaultPassesSamplesUnchanged)
{
    Biquad section;
    // A default section passes every value unchanged, including 1e-30.
    for (const double x : { 0.0, 1.0, -0.5, 1e-30, 3.25 })
        EXPECT_EQ (section.process (x), x);
}

TEST (Biquad, RedesignKeepsStateAndResetKeepsCoefficients)
{
    Biquad section;
    section.setCoefficients (makePeakingBiquad (1000, 1.6, 6, 48000));
    for (int n = 0; n < 100; ++n)
        section.process (std::sin (n * 0.1));

    const double z1 = section.z1, z2 = section.z2;
    const auto other = makePeakingBiquad (2000, 1.6, -3, 48000);
    // setCoefficients changes only the coefficients, so the delay state carries across a redesign
    // mid-stream.
    section.setCoefficients (other);
    EXPECT_EQ (section.z1, z1);
    EXPECT_EQ (section.z2, z2);
    EXPECT_EQ (section.b0, other.b0);
    EXPECT_EQ (section.a2, other.a2);

    // reset clears only the delay state.
    section.reset();
    EXPECT_EQ (section.z1, 0.0);
    EXPECT_EQ (section.z2, 0.0);
    EXPECT_EQ (section.b1, other.b1);
}

TEST (Biquad, TransposedDirectFormTwoOrder)
{
    Biquad section;
    // The traced values follow y = b0 x + z1, z1 = b1 x - a1 y + z2, z2 = b2 x - a2 y.
    section.setCoefficients ({ 0.5, 0.25, 0.125, -0.5, 0.25 });
    // y0 = 0.5; z1 = 0.25 + 0.25 = 0.5; z2 = 0.125 - 0.125 = 0
    EXPECT_EQ (section.process (1.0), 0.5);
    EXPECT_EQ (section.z1, 0.5);
    EXPECT_EQ (section.z2, 0.0);
    // y1 = 0.5; z1 = 0 + 0.25 + 0 = 0.25; z2 = 0 - 0.125
    EXPECT_EQ (section.process (0.0), 0.5);
    EXPECT_EQ (section.z1, 0.25);
    EXPECT_EQ (section.z2, -0.125);
}
