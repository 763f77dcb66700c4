/*
 * Checks what the curve display paints for given published values. Each case writes a Published
 * set of values into a fresh processor's display, paints a CurveDisplay into a 650 × 178 image
 * over a dark fill, and scans pixel columns. The opaque accent stroke is the learned curve and any
 * lilac pixel is the live curve. Expected rows come from the plot geometry: its top is row 8, 0 dB
 * sits at row 77, and ±9 dB spans 69 px either side, with values beyond that clamped to the edges.
 */
#include "EditorTestSupport.h"

#include "FilterDesign.h"
#include "editor/Palette.h"

#include <cmath>
#include <limits>

using namespace vandel::test;

namespace
{
    // What the engine would publish, written into a processor's display.
    struct Published
    {
        // Used as the SCOPED_TRACE label; brace-initialising with just a name leaves every other
        // field at its default, so "Published { name }" is an all-flat display at 48 kHz.
        const char* name;
        float staticGainDb[kNumEqBands] {};
        float ringFreqHz[kMaxRings] {};
        float ringGainDb[kMaxRings] {};
        float mudGainDb = 0.0f, honkGainDb = 0.0f, presenceGainDb = 0.0f, airGainDb = 0.0f;
        // Default band indices; the live-curve test puts the mud dip at band 5's frequency, 100 ·
        // 2^(5/3) Hz.
        int mudBand = 5, honkBand = 10;
        double sampleRate = 48000.0;

        // Copies every field into the display, so the painted curve depends only on what this
        // struct holds.
        void publish (DisplayValues& d) const
        {
            for (int k = 0; k < kNumEqBands; ++k)
                d.staticGainDb[k] = staticGainDb[k];
            for (int k = 0; k < kMaxRings; ++k)
            {
                d.ringFreqHz[k] = ringFreqHz[k];
                d.ringGainDb[k] = ringGainDb[k];
            }
            d.mudGainDb = mudGainDb;
            d.honkGainDb = honkGainDb;
            d.presenceGainDb = presenceGainDb;
            d.airGainDb = airGainDb;
            d.mudBand = mudBand;
            d.honkBand = honkBand;
            d.sampleRate = sampleRate;
        }

        // The learned correction in dB, summed from the engine's own sections.
        double learnedDb (double f) const
        {
            // Sums the dB response of every EQ band and every used ring; a ring slot counts only
            // when its frequency is above 0, so zeroed slots and a NaN frequency add nothing, and
            // every ring uses Q 8.
            double sum = 0.0;
            for (int k = 0; k < kNumEqBands; ++k)
                sum += biquadResponseDb (makeEqBandBiquad (k, staticGainDb[k], sampleRate), f, sampleRate);
            for (int k = 0; k < kMaxRings; ++k)
                if (ringFreqHz[k] > 0.0f)
                    sum += biquadResponseDb (makePeakingBiquad (ringFreqHz[k], 8.0, ringGainDb[k], sampleRate), f, sampleRate);
            return sum;
        }
    };

    Published withBand (const char* name, int band, float gainDb)
    {
        Published p { name };
        p.staticGainDb[band] = gainDb;
        return p;
    }

    Published withRing (const char* name, float freq, float gainDb)
    {
        Published p { name };
        p.ringFreqHz[0] = freq;
        p.ringGainDb[0] = gainDb;
        return p;
    }

    Published withMud (const char* name, float mudDb)
    {
        Published p { name };
        p.mudGainDb = mudDb;
        return p;
    }

    Published allBands (const char* name, float gainDb)
    {
        Published p { name };
        for (auto& g : p.staticGainDb)
            g = gainDb;
        return p;
    }

    // The plot of a 650 × 178 display.
    const juce::Rectangle<float> plot (32.0f, 8.0f, 610.0f, 138.0f);
    // Half-way down the plot: 8 + 138 / 2 = 77, the 0 dB row.
    constexpr float centreY = 77.0f;

    int distance (juce::Colour a, juce::Colour b)
    {
        // Sum of absolute RGB differences; alpha is ignored, and 0 means the colours match
        // exactly.
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    }

    // The row in a column that looks most like the opaque accent stroke.
    int strokeRow (const juce::Image& image, int x)
    {
        // Strict less-than keeps the topmost of equally close rows; -1 is returned only for an
        // image with no rows.
        int best = -1, bestDistance = 1 << 30;
        for (int y = 0; y < image.getHeight(); ++y)
            if (const auto d = distance (image.getPixelAt (x, y), accentColour); d < bestDistance)
            {
                best = y;
                bestDistance = d;
            }
        return best;
    }

    bool lilacAt (const juce::Image& image, int x, int fromY, int toY)
    {
        // Scans fromY to toY inclusive and counts a pixel as lilac when its blue exceeds its green
        // by more than 10.
        for (int y = fromY; y <= toY; ++y)
            if (const auto c = image.getPixelAt (x, y); c.getBlue() > c.getGreen() + 10)
                return true;
        return false;
    }

    juce::Image paintCurve (const Published& published)
    {
        // The display is filled before the component exists, so its first paint already sees these
        // values.
        VandelProcessor processor;
        published.publish (processor.display);
        juce::Image image;
        onMessageThread ([&]
        {
            CurveDisplay curve (processor);
            curve.setSize (650, 178);
            // A cleared ARGB image filled with one opaque colour gives every test the same
            // background to measure stroke distances against.
            image = juce::Image (juce::Image::ARGB, 650, 178, true, juce::SoftwareImageType());
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff1a2221));
            curve.paintEntireComponent (g, false);
        });
        return image;
    }
}

TEST (CurveDisplay, AxesAndPlotGeometry)
{
    // The x axis is logarithmic from 40 Hz at the plot's left edge (32) to 16 kHz at its right
    // edge (32 + 610).
    EXPECT_FLOAT_EQ (xForFrequency (40.0, plot), 32.0f);
    EXPECT_FLOAT_EQ (xForFrequency (16000.0, plot), 642.0f);

    const struct
    {
        double hz;
        int x;
    } lines[] { { 100, 125 }, { 200, 196 }, { 500, 289 }, { 1000, 360 }, { 2000, 430 }, { 5000, 524 }, { 10000, 594 } };

    // Everything lifted past +9 dB: the curve runs along the plot's top edge, off the grid lines.
    const auto image = paintCurve (allBands ("all +12 dB", 12.0f));
    writeScreenshot (image, "curve-clipped-top");

    for (const auto& l : lines)
    {
        EXPECT_EQ (juce::roundToInt (xForFrequency (l.hz, plot)), l.x) << l.hz;
        const auto onLine = image.getPixelAt (l.x, 40).getBrightness();
        // A grid-line pixel must be brighter by more than 0.01 than the pixels 2 px either side.
        EXPECT_GT (onLine, image.getPixelAt (l.x - 2, 40).getBrightness() + 0.01f) << l.hz;
        EXPECT_GT (onLine, image.getPixelAt (l.x + 2, 40).getBrightness() + 0.01f) << l.hz;
    }

    // Rows 23 px (3 dB) apart: +6, +3, 0, −3 and −6 dB.
    for (const auto y : { 31, 54, 77, 100, 123 })
    {
        const auto onLine = image.getPixelAt (60, y).getBrightness();
        EXPECT_GT (onLine, image.getPixelAt (60, y - 2).getBrightness() + 0.01f) << y;
        EXPECT_GT (onLine, image.getPixelAt (60, y + 2).getBrightness() + 0.01f) << y;
    }

    // The 0 dB line (alpha 26) stands out more than the others (13); below the fill, which ends at 0 dB.
    const auto lift = [&] (int y) { return image.getPixelAt (60, y).getBrightness() - image.getPixelAt (60, y + 2).getBrightness(); };
    EXPECT_GT (lift (77), lift (100) + 0.01f);

    // Wherever it is sampled, the clamped stroke must be within 1 px of the plot's top row.
    for (const auto x : { 32, 200, 400, 642 })
        EXPECT_LE (std::abs (strokeRow (image, x) - 8), 1) << x;
}

TEST (CurveDisplay, LearnedCurveFollowsThePublishedSections)
{
    const Published cases[] {
        Published { "all flat" },
        withBand ("band 5 at +6 dB", 5, 6.0f),
        withBand ("band 9 at -7 dB", 9, -7.0f),
        withRing ("ring at 2.8 kHz, -8 dB", 2800.0f, -8.0f),
        allBands ("all bands at +12 dB", 12.0f),
        allBands ("all bands at -4 dB", -4.0f),
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = paintCurve (c);

        for (const auto column : { 0, 60, 150, 250, 330, 400, 470, 520, 610 })
        {
            // Inverts the axis mapping for a plot column, e.g. column 305 gives 40 · 20 = 800 Hz
            // and column 610 gives 16 kHz.
            const auto f = 40.0 * std::pow (400.0, column / 610.0);
            const auto d = juce::jlimit (-9.0, 9.0, c.learnedDb (f));
            // dB to row, e.g. +6 dB gives 77 − (6 / 9) · 69 = 31.
            const auto expectedY = centreY - (float) (d / 9.0) * 69.0f;
            // Adding 0.5 compares the centre of the found pixel row with the expected y, within
            // 1.5 px.
            EXPECT_LE (std::abs ((float) strokeRow (image, 32 + column) + 0.5f - expectedY), 1.5f)
                << "column " << column << ", " << f << " Hz, " << d << " dB";
        }

        // None of these cases has a live gain, so no lilac may appear anywhere in column 150 of
        // the plot.
        EXPECT_FALSE (lilacAt (image, 150, 8, 146)); // no live move, no live curve
    }

    // The notch's bottom, between two columns, reaches its depth.
    const auto ring = withRing ("ring", 2800.0f, -8.0f);
    const auto image = paintCurve (ring);
    // 2.8 kHz lands near x ≈ 464.5, between columns, so columns 460 to 470 are scanned for the
    // lowest accent-like pixel; the loose distance threshold of 60 also catches antialiased edge
    // pixels.
    int lowest = 0;
    for (int x = 460; x <= 470; ++x)
        for (int y = 0; y < 178; ++y)
            if (distance (image.getPixelAt (x, y), accentColour) < 60)
                lowest = std::max (lowest, y);
    // The deepest stroke pixel must sit at the depth learnedDb gives at 2.8 kHz, mapped to a row
    // as above.
    EXPECT_NEAR ((float) lowest, centreY + (float) (-ring.learnedDb (2800.0) / 9.0) * 69.0f, 1.5f);
}

TEST (CurveDisplay, LiveCurveOnlyPastItsThreshold)
{
    const struct
    {
        Published published;
        bool live;
    } cases[] {
        { withMud ("mud -0.05", -0.05f), false },
        { withMud ("mud -0.06", -0.06f), true },
        { withMud ("mud -6", -6.0f), true },
    };

    // The mud dip sits at band 5: 100 * 2^(5/3) Hz.
    const auto x = juce::roundToInt (xForFrequency (100.0 * std::pow (2.0, 5.0 / 3.0), plot));

    for (const auto& c : cases)
    {
        const auto image = paintCurve (c.published);
        // Only column x is checked, over the whole plot height.
        EXPECT_EQ (lilacAt (image, x, 8, 146), c.live) << c.published.name;
    }
}

TEST (CurveDisplay, ValuesNoEngineWouldPublishDrawSomethingSensible)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    auto zeroRate = Published { "sample rate 0" };
    // A sample rate of 0 is fed straight to the section design and the curve.
    zeroRate.sampleRate = 0.0;
    auto nanLive = Published { "NaN and infinite live moves" };
    nanLive.mudGainDb = nan;
    nanLive.airGainDb = inf;
    nanLive.presenceGainDb = -inf;
    nanLive.honkGainDb = -inf;
    auto farBand = withMud ("mud band far outside the grid", -6.0f);
    // A band index far beyond any grid position.
    farBand.mudBand = 1000000;

    const Published cases[] {
        withBand ("NaN band gain", 3, nan),
        withBand ("infinite band gain", 3, inf),
        withRing ("ring above the Nyquist rate", 90000.0f, -8.0f),
        withRing ("ring of NaN frequency", nan, -8.0f),
        zeroRate,
        nanLive,
        farBand,
    };

    // An all-flat paint whose label area every case is compared against.
    const auto reference = paintCurve (Published { "all flat" });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto image = paintCurve (c);

        // The curve stays inside the plot in every column, and the labels under it are untouched.
        for (int column = 0; column <= 610; column += 61)
        {
            const auto row = strokeRow (image, 32 + column);
            // The plot covers rows 8 to 146; a 1 px margin allows for antialiasing.
            EXPECT_GE (row, 7);
            EXPECT_LE (row, 147);
        }

        // Rows 150 to 177 lie below the plot where the labels are drawn; ASSERT_EQ stops the case
        // at the first pixel that differs.
        for (int y = 150; y < 178; y += 3)
            for (int x = 0; x < 650; x += 5)
                ASSERT_EQ (image.getPixelAt (x, y), reference.getPixelAt (x, y)) << x << ", " << y;
    }
}
