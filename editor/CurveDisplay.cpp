/*
 * Draws the equaliser response a voice gets: a fixed backdrop (panel, named regions, grid and axis
 * labels) under a learned curve and, when any move is active, a live curve. Each paint first
 * reloads the engine's published atomics into biquad sections. It then evaluates those sections
 * column by column on a 40 Hz to 16 kHz logarithmic axis. responseDbAt and buildCurvePath reuse
 * whatever sections and sample rate the last paint left behind. The live curve adds the live
 * sections on top of the learned sum, so it always contains the learned correction.
 */
#include "CurveDisplay.h"

#include "DrawingKit.h"

#include <cmath>

namespace
{
    struct Region
    {
        const char* name;
        double from, to;
    };

    // Frequency spans in hertz, shaded behind the plot and named in the label row.
    constexpr Region regions[] { { "MUD", 160.0, 600.0 }, { "HONK", 650.0, 1600.0 },
                                 { "PRESENCE", 1800.0, 6500.0 }, { "AIR", 7000.0, 16000.0 } };

    constexpr double gridFrequencies[] { 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0 };
    constexpr int gridDecibels[] { -6, -3, 0, 3, 6 };

    juce::String frequencyLabel (double f)
    {
        // Thousands are truncated to whole kilohertz: 2000 reads "2k" and 10000 reads "10k".
        return f < 1000.0 ? juce::String ((int) f) : juce::String ((int) (f / 1000.0)) + "k";
    }

    juce::String decibelLabel (int d)
    {
        return d > 0 ? "+" + juce::String (d) : juce::String (d);
    }

    float yForDecibels (double d, float centreY, float height)
    {
        // ±9 dB spans the full plot height around centreY; with a 200 px plot, +4.5 dB sits 50 px
        // above the centre.
        return centreY - (float) (d / 9.0) * height * 0.5f;
    }
}

float xForFrequency (double frequencyHz, const juce::Rectangle<float>& area)
{
    // 40 Hz maps to the left edge and 40 × 400 = 16 kHz to the right; 1 kHz lands at log 25 / log
    // 400 ≈ 0.54 of the width.
    return area.getX() + area.getWidth() * (float) (std::log (frequencyHz / 40.0) / std::log (400.0));
}

CurveDisplay::CurveDisplay (VandelProcessor& p)
    : processor (p)
{
    setTooltip ("The correction Vandel applies to this voice (learned from the first ~30 s of singing, then set; "
                "the narrow notches are fixed rings), and in lilac what's moving right now: the mud and honk dips, "
                "the presence lift on lines sung darker than usual, and the air lift.");
}

CurveDisplay::~CurveDisplay() = default;

double CurveDisplay::responseDbAt (double frequencyHz, bool includeLive) const
{
    // The sections and sample rate are those the most recent paint built, so the result reflects
    // what was last drawn.
    const auto point = makeResponsePoint (frequencyHz, sampleRate);
    const auto learned = learnedDbAt (point);
    return includeLive ? withLiveDbAt (learned, point) : learned;
}

double CurveDisplay::learnedDbAt (const ResponsePoint& point) const
{
    // The sections are cascaded, so their magnitudes multiply and their decibel responses simply
    // add.
    double sum = 0.0;

    for (const auto& section : bandFilters)
        sum += biquadResponseDb (section, point);

    for (const auto& section : ringFilters)
        sum += biquadResponseDb (section, point);

    return sum;
}

// The live sum goes on from the learned one, term by term, so both curves share their first terms.
double CurveDisplay::withLiveDbAt (double learnedDb, const ResponsePoint& point) const
{
    for (const auto& section : liveFilters)
        learnedDb += biquadResponseDb (section, point);

    return learnedDb;
}

juce::Path CurveDisplay::buildCurvePath (const juce::Rectangle<float>& plot, bool includeLive) const
{
    juce::Path learned, live;
    traceCurves (plot, learned, includeLive ? &live : nullptr);
    // Both paths are traced even when only one is returned, because the live path is built on the
    // learned sum.
    return includeLive ? live : learned;
}

// Each column's unit-circle point and sections are evaluated once for both curves.
void CurveDisplay::traceCurves (const juce::Rectangle<float>& plot, juce::Path& learned, juce::Path* live) const
{
    // The width is truncated to whole pixels: a 300.6 px plot gets n = 300.
    const auto n = (int) plot.getWidth();

    // A plot under one column wide has no axis to draw on.
    if (n < 1)
        return;

    const auto centreY = plot.getY() + plot.getHeight() / 2.0f;

    const auto addPoint = [&] (juce::Path& path, int i, double d)
    {
        // Sections designed from values no engine publishes can give NaN: draw those at 0 dB.
        if (std::isnan (d))
            d = 0.0;

        // Clamping to ±9 dB keeps every point inside the plot.
        const juce::Point<float> point (plot.getX() + (float) i,
                                        yForDecibels (juce::jlimit (-9.0, 9.0, d), centreY, plot.getHeight()));

        if (i == 0)
            path.startNewSubPath (point);
        else
            path.lineTo (point);
    };

    // There are n + 1 points, so the last one reaches the right edge. Point i sits at 40 ×
    // 400^(i/n) Hz, which xForFrequency maps back to x + i when the width is whole: with n = 300,
    // i = 150 is 800 Hz.
    for (int i = 0; i <= n; ++i)
    {
        const auto point = makeResponsePoint (40.0 * std::pow (400.0, (double) i / (double) n), sampleRate);
        const auto learnedDb = learnedDbAt (point);
        addPoint (learned, i, learnedDb);

        if (live != nullptr)
            addPoint (*live, i, withLiveDbAt (learnedDb, point));
    }
}

void CurveDisplay::rebuildSections()
{
    const auto& display = processor.display;
    // Each published value is loaded separately, so another thread may change fields between two
    // loads.
    sampleRate = display.sampleRate.load();

    for (int k = 0; k < kNumEqBands; ++k)
        bandFilters[k] = makeEqBandBiquad (k, display.staticGainDb[k].load(), sampleRate);

    for (int k = 0; k < kMaxRings; ++k)
    {
        const auto freq = display.ringFreqHz[k].load();
        // A ring whose published frequency is not above zero gets default coefficients instead of
        // a notch.
        ringFilters[k] = freq > 0.0f ? makeRingNotchBiquad (freq, display.ringGainDb[k].load(), sampleRate)
                                     : BiquadCoeffs {};
    }

    // The vector is cleared and refilled on each rebuild, so an empty vector means no live move
    // passed its threshold.
    liveFilters.clear();

    const auto mud = display.mudGainDb.load();
    const auto honk = display.honkGainDb.load();
    const auto presence = display.presenceGainDb.load();
    const auto air = display.airGainDb.load();

    // A move counts only beyond 0.05 dB and only in its own direction: mud and honk as cuts,
    // presence and air as boosts.
    if (mud < -0.05f)
        liveFilters.push_back (makeMudDipBiquad (display.mudBand.load(), mud, sampleRate));

    if (honk < -0.05f)
        liveFilters.push_back (makeHonkDipBiquad (display.honkBand.load(), honk, sampleRate));

    if (presence > 0.05f)
        liveFilters.push_back (makePresenceLiftBiquad (presence, sampleRate));

    if (air > 0.05f)
        liveFilters.push_back (makeAirShelfBiquad (air, sampleRate));
}

void CurveDisplay::setBackdropDrawnBelow (bool drawnBelow)
{
    backdropDrawnBelow = drawnBelow;
}

bool CurveDisplay::isBackdropDrawnBelow() const
{
    return backdropDrawnBelow;
}

juce::Rectangle<float> CurveDisplay::labelRowArea() const
{
    return getLocalBounds().toFloat().reduced (8.0f).removeFromBottom (12.0f);
}

juce::Rectangle<float> CurveDisplay::plotArea() const
{
    // Below the label row, right of the decibel labels and above the frequency labels.
    auto plot = getLocalBounds().toFloat().reduced (8.0f);
    // The first 12 px removed is the strip labelRowArea returns. The second is the row for
    // frequency labels, between the plot and that strip.
    plot.removeFromBottom (12.0f);
    plot.removeFromLeft (24.0f);
    plot.removeFromBottom (12.0f);
    return plot;
}

void CurveDisplay::paintBackdrop (juce::Graphics& g) const
{
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 92));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 7.0f);

    const auto labelRow = labelRowArea();
    const auto plot = plotArea();
    const auto centreY = plot.getY() + plot.getHeight() / 2.0f;

    const auto regionFont = makeTrackedFont (7.5f, 2, 0.12f);
    for (const auto& region : regions)
    {
        const auto x0 = xForFrequency (region.from, plot);
        const auto x1 = xForFrequency (region.to, plot);

        g.setColour (white.withAlpha ((juce::uint8) 6));
        g.fillRect (juce::Rectangle<float> (x0, plot.getY(), x1 - x0, plot.getHeight()));

        g.setColour (dimTextColour);
        // Region names sit on the bottom label row, centred under their shaded span.
        drawTrackedText (g, region.name, regionFont, (x0 + x1) / 2.0f, labelRow.getBottom() - 2.0f,
                         juce::Justification::horizontallyCentred);
    }

    const auto axisFont = makeTrackedFont (7.5f, 2, 0.0f);
    for (const auto f : gridFrequencies)
    {
        const auto x = xForFrequency (f, plot);

        g.setColour (white.withAlpha ((juce::uint8) 13));
        // drawVerticalLine takes a whole-pixel x, so each grid line is rounded to the nearest
        // column.
        g.drawVerticalLine (juce::roundToInt (x), plot.getY(), plot.getBottom());

        g.setColour (dimTextColour);
        drawTrackedText (g, frequencyLabel (f), axisFont, x, plot.getBottom() + 11.0f,
                         juce::Justification::horizontallyCentred);
    }

    for (const auto d : gridDecibels)
    {
        const auto y = yForDecibels (d, centreY, plot.getHeight());

        // The 0 dB line is drawn twice as bright as the other grid lines.
        g.setColour (white.withAlpha ((juce::uint8) (d == 0 ? 26 : 13)));
        g.drawHorizontalLine (juce::roundToInt (y), plot.getX(), plot.getRight());

        g.setColour (dimTextColour);
        // Decibel labels end at x = 24 with right justification, inside the 32 px left margin the
        // plot leaves.
        drawTrackedText (g, decibelLabel (d), axisFont, 24.0f, y + 3.0f, juce::Justification::right);
    }
}

void CurveDisplay::paint (juce::Graphics& g)
{
    // Rebuilding first makes both curves use the values published since the last paint.
    rebuildSections();

    if (! backdropDrawnBelow)
        paintBackdrop (g);

    const auto plot = plotArea();
    const auto centreY = plot.getY() + plot.getHeight() / 2.0f;

    const juce::PathStrokeType learnedStroke (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path learned, live;
    // With no live sections the live curve would equal the learned one, so it is not traced at
    // all.
    traceCurves (plot, learned, liveFilters.empty() ? nullptr : &live);

    if (! learned.isEmpty())
    {
        // The copy is closed along the 0 dB line, so the fill shades the area between the curve
        // and 0 dB.
        auto fill = learned;
        fill.lineTo (plot.getRight(), centreY);
        fill.lineTo (plot.getX(), centreY);
        fill.closeSubPath();

        g.setColour (accentColour.withAlpha ((juce::uint8) 20));
        g.fillPath (fill);

        g.setColour (accentColour);
        g.strokePath (learned, learnedStroke);
    }

    // The live curve is stroked after the learned one, so it lies on top where they overlap.
    if (! liveFilters.empty())
    {
        g.setColour (resonanceColour.withAlpha ((juce::uint8) 217));
        g.strokePath (live, juce::PathStrokeType (1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}
