/*
 * Paints the editor's custom controls and lays out tooltip text. Each function draws straight into
 * a Graphics and keeps no state between calls. drawKnob and drawPillButton take all geometry and
 * colours as arguments, so callers decide layout and theme. layoutTooltipText only builds a
 * wrapped layout, which the caller then draws.
 */
#include "ControlPainters.h"

#include "DrawingKit.h"

#include <cmath>

void drawKnob (juce::Graphics& g, juce::Rectangle<float> bounds, float pos, float start, float end,
               juce::Colour accent, const KnobColours& colours, float opacity)
{
    const auto faded = [opacity] (juce::Colour c) { return c.withMultipliedAlpha (opacity); };

    const auto cx = bounds.getX() + bounds.getWidth() * 0.5f;
    const auto cy = bounds.getY() + bounds.getHeight() * 0.5f;
    // The radius is divided by 1.42 so the arc at 1.16 r, its stroke and the pointer stay inside
    // the bounds: 60×60 bounds give r ≈ 21.1 and an arc radius ≈ 24.5.
    const auto r = juce::jmin (bounds.getWidth(), bounds.getHeight()) * 0.5f / 1.42f;
    // Angles follow JUCE's arcs, clockwise from twelve o'clock, which is why the pointer below
    // uses sin for x and minus cos for y.
    const auto a = start + pos * (end - start);

    const auto arcRadius = 1.16f * r;
    const juce::PathStrokeType arcStroke (juce::jmax (0.07f * r, 1.6f), juce::PathStrokeType::curved,
                                          juce::PathStrokeType::rounded);

    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, start, end, true);
    g.setColour (faded (colours.track));
    g.strokePath (track, arcStroke);

    // Below this the value arc is skipped, so at the minimum only the track shows.
    if (pos > 0.005f)
    {
        juce::Path value;
        value.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, start, a, true);
        g.setColour (faded (accent));
        g.strokePath (value, arcStroke);
    }

    const auto b = r - 2.0f;
    const auto d = 2.0f * b;
    const juce::Rectangle<float> body (cx - b, cy - b, d, d);

    const auto step = juce::jmax (0.05f * r, 1.0f);
    g.setColour (faded (juce::Colours::black.withAlpha ((juce::uint8) 33)));
    // Three ellipses, largest first, overlap so the shadow darkens towards the body's edge; all
    // are dropped 0.07 r below the body.
    for (int i = 3; i >= 1; --i)
    {
        const auto e = (float) i * step;
        const auto side = juce::jmax (0.0f, d + 2.0f * e);
        g.fillEllipse ({ cx - b - e, cy - b + 0.07f * r - e, side, side });
    }

    // The body colour's own alpha is tripled at the top and halved at the bottom, shading it as if
    // lit from above.
    g.setGradientFill (juce::ColourGradient (faded (colours.body.withMultipliedAlpha (3.0f)), cx, cy - b,
                                             faded (colours.body.withMultipliedAlpha (0.5f)), cx, cy + b, false));
    g.fillEllipse (body);

    g.setColour (faded (juce::Colour (0xffffffff).withAlpha ((juce::uint8) 28)));
    g.drawEllipse (body.reduced (0.5f), 0.9f);

    // The pointer dot sits at 68% of the body radius, at the same angle where the value arc ends.
    const auto p = 0.68f * b;
    const auto q = juce::jmax (0.11f * r, 2.0f);
    g.setColour (faded (accent));
    g.fillEllipse (cx + std::sin (a) * p - q, cy - std::cos (a) * p - q, 2.0f * q, 2.0f * q);
}

void drawPillButton (juce::Graphics& g, juce::Rectangle<float> bounds, bool on, bool highlighted, bool down,
                     const juce::Colour& accent, float cornerSize, bool lamp)
{
    const auto inner = bounds.reduced (1.0f);
    if (cornerSize < 0.0f)
        cornerSize = inner.getHeight() * 0.5f;

    g.setColour (on ? accent.withAlpha ((juce::uint8) 41) : white.withAlpha ((juce::uint8) 13));
    g.fillRoundedRectangle (inner, cornerSize);

    // A second translucent white layer goes over the fill, stronger when pressed than when only
    // hovered.
    if (down || highlighted)
    {
        g.setColour (white.withAlpha ((juce::uint8) (down ? 15 : 8)));
        g.fillRoundedRectangle (inner, cornerSize);
    }

    g.setColour (on ? accent : white.withAlpha ((juce::uint8) (highlighted ? 66 : 46)));
    g.drawRoundedRectangle (inner.reduced (0.5f), cornerSize, 1.0f);

    if (lamp)
    {
        g.setColour (on ? accent : white.withAlpha ((juce::uint8) 36));
        // The lamp dot is 6 px wide, centred 12 px in from the inner left edge and halfway down.
        g.fillEllipse (inner.getX() + 12.0f - 3.0f, inner.getY() + inner.getHeight() * 0.5f - 3.0f, 6.0f, 6.0f);
    }
}

juce::TextLayout layoutTooltipText (const juce::String& text, float maxWidth)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    s.setWordWrap (juce::AttributedString::byWord);
    s.setLineSpacing (2.0f);
    s.append (text, makeTrackedFont (11.0f, 2, 0.0f), textColour);

    juce::TextLayout layout;
    // The huge height limit leaves only maxWidth binding, so the text wraps by word and grows
    // downwards as far as it needs.
    layout.createLayout (s, maxWidth, 10000000.0f);
    return layout;
}
