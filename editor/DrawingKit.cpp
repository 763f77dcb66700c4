/*
 * Text and ornament drawing shared across the editor. It loads the embedded typefaces once and
 * builds fonts whose letter-spacing is a fraction of the pixel height. It also measures and places
 * text so that the spacing after the last glyph does not count. The title, lamp, logo, footer and
 * card helpers are built on these text functions and take all positions as arguments. They keep no
 * state apart from the shared typefaces.
 */
#include "DrawingKit.h"

#include "VandelFontData.h"

namespace
{
    // Created together on first use; released at unload in reverse order (Medium first).
    struct EmbeddedFaces
    {
        juce::Typeface::Ptr faces[4]
        {
            juce::Typeface::createSystemTypefaceFor (BinaryData::ReadexProExtraLight_ttf, (size_t) BinaryData::ReadexProExtraLight_ttfSize),
            juce::Typeface::createSystemTypefaceFor (BinaryData::ReadexProLight_ttf, (size_t) BinaryData::ReadexProLight_ttfSize),
            juce::Typeface::createSystemTypefaceFor (BinaryData::ReadexProRegular_ttf, (size_t) BinaryData::ReadexProRegular_ttfSize),
            juce::Typeface::createSystemTypefaceFor (BinaryData::ReadexProMedium_ttf, (size_t) BinaryData::ReadexProMedium_ttfSize)
        };
    };

    float letterSpace (const juce::Font& font)
    {
        // Extra kerning is stored as a fraction of the font height; this converts it to the pixels
        // added after each glyph.
        return font.getExtraKerningFactor() * font.getHeight();
    }
}

juce::Typeface::Ptr getEmbeddedTypeface (int weight)
{
    // A function-local static, so the four faces are created together on the first call and then
    // shared by every font.
    static const EmbeddedFaces embedded;
    return embedded.faces[(weight >= 0 && weight <= 2) ? weight : 3];
}

juce::Font makeTrackedFont (float height, int weight, float tracking)
{
    juce::Font font { juce::FontOptions (getEmbeddedTypeface (weight)).withHeight (height) };

    // The kerning factor is relative to the font's reported height, so dividing by it makes the
    // added space exactly height × tracking: 9.5 px at 0.28 adds 2.66 px per glyph. Zero tracking
    // leaves the font untouched.
    if (! juce::exactlyEqual (tracking, 0.0f))
        font.setExtraKerningFactor ((height * tracking) / font.getHeight());

    return font;
}

float getTrackedTextWidth (const juce::String& text, const juce::Font& font)
{
    // Clamped because an empty string has width 0, and subtracting the letter-space would make it
    // negative.
    return juce::jmax (0.0f, juce::GlyphArrangement::getStringWidth (font, text) - letterSpace (font));
}

void drawTrackedText (juce::Graphics& g, const juce::String& text, const juce::Font& font,
                      float x, float baseline, int justification)
{
    juce::GlyphArrangement glyphs;
    // The line is laid out at the origin first, so its measured width can decide the shift before
    // it is placed.
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);

    const auto width = juce::jmax (0.0f, glyphs.getBoundingBox (0, glyphs.getNumGlyphs(), true).getWidth()
                                             - letterSpace (font));

    if ((justification & juce::Justification::horizontallyCentred) != 0)
        x -= width * 0.5f;
    else if ((justification & juce::Justification::right) != 0)
        x -= width;

    // The line was laid out with its baseline at 0, so moving all glyphs (count -1) by (x,
    // baseline) puts them exactly there.
    glyphs.moveRangeOfGlyphs (0, -1, x, baseline);
    glyphs.draw (g, juce::AffineTransform());
}

float drawTitleSpans (juce::Graphics& g, float x, float baseline, std::initializer_list<TitleSpan> spans, float size)
{
    const auto font = makeTrackedFont (size, 0, 0.42f);
    const auto gap = 0.41f * size;
    const auto t = letterSpace (font);
    auto remaining = spans.size();

    for (const auto& span : spans)
    {
        g.setColour (span.colour);
        drawTrackedText (g, span.text, font, x, baseline, juce::Justification::left);
        // Adding the trailing letter-space back spaces the next span like one more letter. The gap
        // goes only between spans, never after the last; at size 20 it is 8.2 px.
        x += getTrackedTextWidth (span.text, font) + t;

        if (--remaining > 0)
            x += gap;
    }

    // Returns the x just past the last span, so callers can keep drawing after the title.
    return x;
}

void drawLamp (juce::Graphics& g, juce::Point<float> centre, juce::Colour colour, float level)
{
    const auto c = centre;

    g.setColour (colour.withAlpha ((juce::uint8) 89));
    g.drawEllipse ({ c.x - 9.0f, c.y - 9.0f, 18.0f, 18.0f }, 1.0f);

    // The soft glow appears only for a positive level and grows with it.
    if (level > 0.0f)
    {
        g.setColour (colour.withAlpha (level * 0.18f));
        g.fillEllipse ({ c.x - 7.0f, c.y - 7.0f, 14.0f, 14.0f });
    }

    const auto l = juce::jlimit (0.0f, 1.0f, level);
    // The core never fades out entirely: level 0 keeps 35% of the colour's alpha and level 1 keeps
    // all of it.
    g.setColour (colour.withMultipliedAlpha (0.35f + 0.65f * l));
    g.fillEllipse ({ c.x - 4.5f, c.y - 4.5f, 9.0f, 9.0f });
}

void drawBrandLogo (juce::Graphics& g, float x, float y, float size,
                    juce::Colour peaksColour, juce::Colour waveColour, float thickness)
{
    const auto s = size / 96.0f;
    // Logo points are in a 96-unit design grid; grid point (2, 16) lands at (x, y), and every unit
    // scales by size / 96.
    const auto at = [=] (float u, float v) { return juce::Point<float> (x + (u - 2.0f) * s, y + (v - 16.0f) * s); };

    juce::Path peaks;
    peaks.startNewSubPath (at (6, 66));
    for (auto p : { at (24, 42), at (34, 52), at (52, 22), at (70, 50), at (78, 42), at (94, 62) })
        peaks.lineTo (p);

    juce::Path wave;
    // The wave starts where the peaks end, at (94, 62), so the two strokes join into one line.
    wave.startNewSubPath (at (94, 62));
    wave.cubicTo (at (70, 64), at (46, 60), at (40, 70));
    wave.cubicTo (at (34, 80), at (60, 82), at (52, 94));

    const juce::PathStrokeType stroke (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (peaksColour);
    g.strokePath (peaks, stroke);
    g.setColour (waveColour);
    g.strokePath (wave, stroke);
}

void drawBrandFooter (juce::Graphics& g, juce::Rectangle<float> bounds, const Palette& palette)
{
    // Everything is placed relative to 30 px above the bounds' bottom, at fixed x positions that
    // do not follow the bounds' x.
    const auto base = bounds.getY() + bounds.getHeight() - 30.0f;

    g.setColour (palette.accent.withAlpha ((juce::uint8) 53));
    // The 1 px rule leaves a 36 px margin at each side.
    g.fillRect (juce::Rectangle<float> (36.0f, base - 4.0f, bounds.getWidth() - 72.0f, 1.0f));

    drawBrandLogo (g, 40.0f, base + 3.0f, 22.0f, palette.text, brandAccentColour, 1.4f);

    const juce::String maker ("COPPER LANE");
    const auto fontA = makeTrackedFont (9.5f, 2, 0.28f);
    g.setColour (palette.text);
    drawTrackedText (g, maker, fontA, 70.0f, base + 17.0f, juce::Justification::left);

    // The second word starts after the first word's full width, with its trailing letter-space put
    // back. It adds 60% of an "A" as a word gap that scales with the font.
    const auto x2 = 70.0f + (getTrackedTextWidth (maker, fontA) + letterSpace (fontA))
                    + 0.6f * getTrackedTextWidth ("A", fontA);

    g.setColour (brandAccentColour);
    drawTrackedText (g, "AUDIO", makeTrackedFont (9.5f, 1, 0.28f), x2, base + 17.0f, juce::Justification::left);
}

void drawCard (juce::Graphics& g, juce::Rectangle<float> area, const Palette& palette,
               const juce::String& title, float cornerSize)
{
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 30));
    // Three layers, widest first, each 2 px smaller than the last with a matching corner and
    // shifted 3.5 px down; their overlap darkens the shadow nearest the card.
    for (int i = 3; i >= 1; --i)
    {
        const auto grow = 2.0f * (float) i;
        g.fillRoundedRectangle (area.translated (0.0f, 3.5f).expanded (grow), cornerSize + grow);
    }

    g.setGradientFill (juce::ColourGradient (white.withAlpha ((juce::uint8) 22), 0.0f, area.getY(),
                                             white.withAlpha ((juce::uint8) 10), 0.0f, area.getBottom(), false));
    g.fillRoundedRectangle (area, cornerSize);

    g.setColour (white.withAlpha ((juce::uint8) 28));
    g.drawRoundedRectangle (area.reduced (0.45f), cornerSize, 0.9f);

    g.setColour (white.withAlpha ((juce::uint8) 26));
    // A 1 px highlight runs along the top edge and stops one corner radius short at each end,
    // keeping it off the rounded corners.
    g.fillRect (juce::Rectangle<float> (area.getX() + cornerSize, area.getY() + 1.0f, area.getWidth() - 2.0f * cornerSize, 1.0f));

    if (title.isNotEmpty())
    {
        g.setColour (palette.text.withAlpha ((juce::uint8) 204));
        drawTrackedText (g, title, makeTrackedFont (9.69f, 3, 0.126f), area.getX() + 14.0f, area.getY() + 18.0f,
                         juce::Justification::left);
    }
}
