/*
 * Builds the learning status text and draws the four band meters. getStatusLines and
 * getMeterValueText are static and depend only on their argument. drawMeterFrames draws labels and
 * empty tracks once into the cached static layer. drawBandMeters and drawLearningStatus run on
 * each repaint of their regions and read meterGain, meterPeak and pulseLevel, which the timer tick
 * updates. meterColumn and meterTrack supply the shared geometry, so frames and bars line up.
 */
#include "VandelEditor.h"

#include "DrawingKit.h"

#include <cmath>

VandelEditor::StatusLines VandelEditor::getStatusLines (float a)
{
    // Tested first, so an infinite value counts as learned; NaN fails this comparison and is
    // caught by the isnan test below.
    if (a >= kLearnSeconds)
        return { "VOICE LEARNED", accentColour, {} };

    if (a <= 0.0f || std::isnan (a))
        return { "WAITING FOR SINGING", dimTextColour, "play the vocal track" };

    // The cast truncates, so 12.7 s reads as "12 of 30", and jmin caps the count at 30.
    return { "LEARNING THE VOICE", clarityColour, juce::String (juce::jmin ((int) a, 30)) + " of " + "30" + " s of singing heard" };
}

juce::String VandelEditor::getMeterValueText (float value)
{
    // Values within ±0.05 print as "0.0" instead of "-0.0" or "+0.0"; for example 0.06 gives
    // "+0.1".
    const auto shown = std::abs (value) < 0.05f ? 0.0f : value;
    return (shown > 0.0f ? "+" : "") + juce::String ((double) shown, 1);
}

void VandelEditor::drawLearningStatus (juce::Graphics& g)
{
    const auto [line1, colour1, line2] = getStatusLines (processor.display.learnedSeconds.load());

    const auto font1 = makeTrackedFont (9.12f, 3, 0.07f);
    const auto font2 = makeTrackedFont (7.5f, 2, 0.0f);

    const auto right = statusBounds.getRight();
    const auto baseline = statusBounds.getY() + 17.0f;
    // Reserves room for line2 plus a 14 px gap so that line1 ends left of it; with no line2, line1
    // ends at the right edge.
    const auto gap = line2.isNotEmpty() ? getTrackedTextWidth (line2, font2) + 14.0f : 0.0f;
    const auto w1 = getTrackedTextWidth (line1, font1);

    if (line2.isNotEmpty())
    {
        g.setColour (dimTextColour);
        drawTrackedText (g, line2, font2, right, baseline, juce::Justification::right);
    }

    g.setColour (colour1);
    drawTrackedText (g, line1, font1, right - gap, baseline, juce::Justification::right);

    // Dividing by 0.85 gives the learned resting level of 0.85 full alpha; the waiting level of
    // 0.15 gives alpha of about 0.38.
    const auto level = juce::jlimit (0.0f, 1.0f, pulseLevel / 0.85f);
    g.setColour (accentColour.withAlpha (0.25f + 0.75f * level));
    // The dot sits 14 px left of where line1 starts, so it moves as the text width changes.
    g.fillEllipse (right - gap - w1 - 14.0f, baseline - 7.5f, 8.0f, 8.0f);
}

namespace
{
    struct MeterColumn
    {
        const char* label;
        float range;
        juce::Colour colour;
        bool growsUp;
    };

    // range is the dB magnitude that fills the whole track; cut bands (growsUp false) fill
    // downward from the top.
    const MeterColumn meterColumns[4] { { "MUD", 6.0f, mudColour, false }, { "RES", 6.0f, resonanceColour, false },
                                        { "PRES", 6.0f, presenceColour, true }, { "AIR", 5.0f, airColour, true } };

    juce::Rectangle<float> meterTrack (juce::Rectangle<float> column)
    {
        const auto cx = column.getX() + column.getWidth() / 2.0f;
        // The track leaves 34 px above and below inside the column, for the label and the value
        // text.
        return { cx - 5.0f, column.getY() + 34.0f, 10.0f, column.getHeight() - 68.0f };
    }
}

juce::Rectangle<float> VandelEditor::meterColumn (int i) const
{
    // Trims 4 px on each side; jmax keeps a very narrow panel at zero width instead of a negative
    // one.
    const auto area = metersPanel.withTrimmedLeft (4.0f).withWidth (juce::jmax (0.0f, metersPanel.getWidth() - 8.0f));
    const auto c = juce::jmax (0.0f, area.getWidth() / 4.0f);
    return { area.getX() + (float) i * c, area.getY(), c, area.getHeight() };
}

// The labels and the empty tracks never change. No part of one column overlaps another, and within a column
// the value text overlaps neither, so drawing them first, into the window's layer, changes no pixel.
void VandelEditor::drawMeterFrames (juce::Graphics& g)
{
    for (int i = 0; i < 4; ++i)
    {
        const auto r = meterColumn (i);

        g.setColour (textColour);
        drawTrackedText (g, meterColumns[i].label, makeTrackedFont (8.892f, 3, 0.056f), r.getX() + r.getWidth() / 2.0f,
                         r.getY() + 24.0f, juce::Justification::horizontallyCentred);

        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x61));
        g.fillRoundedRectangle (meterTrack (r), 5.0f);
    }
}

void VandelEditor::drawBandMeters (juce::Graphics& g)
{
    for (int i = 0; i < 4; ++i)
    {
        const auto r = meterColumn (i);
        const auto& column = meterColumns[i];
        const auto value = meterGain[i];
        const auto peak = meterPeak[i];
        const auto cx = r.getX() + r.getWidth() / 2.0f;
        const auto track = meterTrack (r);

        g.setColour (textColour);
        drawTrackedText (g, getMeterValueText (value), makeTrackedFont (8.5f, 2, 0.0f), cx, r.getBottom() - 16.0f,
                         juce::Justification::horizontallyCentred);

        const auto position = [&] (float magnitude)
        {
            // Maps a magnitude onto the track with 2 px of padding at each end; for example range
            // 6 and magnitude 3 give f = 0.5, the track's middle.
            const auto f = juce::jlimit (0.0f, 1.0f, magnitude / column.range);
            return column.growsUp ? track.getBottom() - 2.0f - f * (track.getHeight() - 4.0f)
                                  : track.getY() + 2.0f + f * (track.getHeight() - 4.0f);
        };

        // The bar spans from the zero position to the value; jmin picks the upper edge whichever
        // way the column grows, and the corner radius is capped at half the height.
        if (std::abs (value) > 0.05f)
        {
            const auto e = position (std::abs (value));
            const auto anchor = position (0.0f);
            const auto height = std::abs (e - anchor);
            g.setColour (column.colour.withAlpha ((juce::uint8) 0xd9));
            g.fillRoundedRectangle (cx - 3.0f, juce::jmin (anchor, e), 6.0f, height, juce::jmin (height / 2.0f, 3.0f));
        }

        // The peak hold is a 1 px tick across the full track width.
        if (std::abs (peak) > 0.05f)
        {
            g.setColour (textColour);
            g.fillRect (juce::Rectangle<float> (cx - 5.0f, position (std::abs (peak)) - 0.5f, 10.0f, 1.0f));
        }
    }
}
