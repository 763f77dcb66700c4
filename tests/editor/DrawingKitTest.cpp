/*
 * Checks the editor's drawing helpers: the embedded typefaces chosen by weight index, fonts and
 * text with extra letter spacing, multi-colour title spans, the lamp, the card and the brand
 * footer. Each test paints on the message thread into a small image, usually over black, and
 * checks pixels against colours built with blendOver or against an image drawn directly with JUCE.
 * Font checks compare widths and glyph positions with an untracked font of the same face and
 * height. One death test runs in a process of its own so it can watch the first request for a
 * face.
 */
#include "EditorTestSupport.h"
#include "editor/DrawingKit.h"

#include <climits>
#include <set>

using namespace vandel::test;

namespace
{
float stringWidth (const juce::Font& font, const juce::String& text)
{
    // The width as JUCE lays the text out, extra kerning included, so a tracked font measures
    // wider than its plain twin.
    return juce::GlyphArrangement::getStringWidth (font, text);
}

juce::Font plainFont (int weight, float height)
{
    // The untracked reference: the same embedded face and height, with no extra kerning.
    return juce::Font (juce::FontOptions (getEmbeddedTypeface (weight)).withHeight (height));
}

// One line of tracked text in the text colour, on black.
juce::Image paintText (const juce::String& text, const juce::Font& font, float x, float baseline, int justification)
{
    // A 300 × 60 image; callers pick x and the baseline so the text fits.
    return paintImage (300, 60, black, [&] (juce::Graphics& g)
    {
        g.setColour (textColour);
        drawTrackedText (g, text, font, x, baseline, justification);
    });
}

// Asks for one face in a process where none has been asked for, and reports what JUCE then knows.
[[noreturn]] void reportFirstTypefaceCall()
{
    // Listing the family's styles before and after the first getEmbeddedTypeface call shows
    // whether that one call registered every style.
    juce::String before, after, returned;
    onMessageThread ([&]
    {
        before = juce::Font::findAllTypefaceStyles ("Readex Pro").joinIntoString (",");
        const auto face = getEmbeddedTypeface (1);
        after = juce::Font::findAllTypefaceStyles ("Readex Pro").joinIntoString (",");
        returned = face != nullptr ? face->getStyle() : "none";
    });
    // std::endl flushes the line before std::_Exit ends the process without running destructors or
    // exit handlers; the death test matches this line.
    std::cerr << "before [" << before << "] after [" << after << "] returned " << returned << std::endl;
    std::_Exit (0);
}
} // namespace

// A process of its own, so that no earlier test has made the faces.
TEST (EmbeddedTypefacesDeathTest, FirstCallCreatesAllFourFaces)
{
    // The threadsafe style re-executes the test binary for the child, so no face has been made
    // there yet.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // Expects no styles before, all four after, and weight 1 returning the Light face.
    EXPECT_EXIT (reportFirstTypefaceCall(), ::testing::ExitedWithCode (0),
                 "before \\[\\] after \\[ExtraLight,Light,Regular,Medium\\] returned Light");
}

TEST (EmbeddedTypefaces, WeightIndexSelectsOneSharedFace)
{
    struct Case { int weight; const char* style; int face; };
    // Indices 0 to 3 pick the four styles; anything else, including 7, −1 and INT_MIN, falls back
    // to Medium, face 3.
    const Case cases[] { { 0, "ExtraLight", 0 }, { 1, "Light", 1 }, { 2, "Regular", 2 }, { 3, "Medium", 3 },
                         { 7, "Medium", 3 }, { -1, "Medium", 3 }, { INT_MIN, "Medium", 3 } };

    onMessageThread ([&]
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.weight);
            const auto face = getEmbeddedTypeface (c.weight);
            ASSERT_NE (face, nullptr);
            EXPECT_EQ (face->getName(), "Readex Pro");
            EXPECT_EQ (face->getStyle(), c.style);
            // Pointer equality shows repeated calls hand out the very same typeface object.
            EXPECT_EQ (face.get(), getEmbeddedTypeface (c.face).get()) << "every call hands out the same face";
        }
    });
}

TEST (EmbeddedTypefaces, TheFourFacesSetTheSameTextAtDifferentWidths)
{
    onMessageThread ([&]
    {
        std::set<float> widths;
        for (int weight = 0; weight < 4; ++weight)
            widths.insert (stringWidth (plainFont (weight, 20.0f), "Clarity Resonance"));

        // The set folds equal widths together, so four entries mean each weight sets the text at
        // its own width.
        EXPECT_EQ (widths.size(), 4u);
    });
}

TEST (TrackedFont, EveryGlyphAdvanceGrowsByTheLetterSpace)
{
    struct Case { float height; int weight; float tracking; const char* text; };
    const Case cases[] { { 9.5f, 2, 0.28f, "COPPER LANE" }, { 11.0f, 2, 0.0f, "Relearn" },
                         { 30.0f, 0, 0.42f, "VANDEL" }, { 9.69f, 3, 0.07f, "RELEARN" } };

    onMessageThread ([&]
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.text);
            const auto tracked = makeTrackedFont (c.height, c.weight, c.tracking);
            const auto plain = plainFont (c.weight, c.height);
            // Extra space per glyph in pixels, e.g. 0.28 · 9.5 = 2.66.
            const auto letterSpace = c.tracking * c.height;

            EXPECT_EQ (tracked.getTypefacePtr().get(), getEmbeddedTypeface (c.weight).get());
            EXPECT_FLOAT_EQ (tracked.getHeight(), c.height);
            EXPECT_FLOAT_EQ (tracked.getExtraKerningFactor(), c.tracking);

            const juce::String text (c.text);
            // Every glyph gains the letter space, the last one included, e.g. the 11 glyphs of
            // "COPPER LANE" add 29.26 px.
            EXPECT_NEAR (stringWidth (tracked, text), stringWidth (plain, text) + (float) text.length() * letterSpace, 1.0e-3f);

            juce::GlyphArrangement trackedGlyphs, plainGlyphs;
            trackedGlyphs.addLineOfText (tracked, text, 0.0f, 0.0f);
            plainGlyphs.addLineOfText (plain, text, 0.0f, 0.0f);
            ASSERT_EQ (trackedGlyphs.getNumGlyphs(), plainGlyphs.getNumGlyphs());

            for (int i = 0; i < trackedGlyphs.getNumGlyphs(); ++i)
                EXPECT_NEAR (trackedGlyphs.getGlyph (i).getLeft(), plainGlyphs.getGlyph (i).getLeft() + (float) i * letterSpace, 1.0e-3f);
        }
    });
}

TEST (TrackedText, AlignmentLeavesOutTheTrailingLetterSpace)
{
    const juce::String word ("TONE");
    constexpr float x = 150.0f, baseline = 40.0f;

    onMessageThread ([&]
    {
        const auto font = makeTrackedFont (24.0f, 2, 0.3f);
        // The width without the space after the last glyph: 0.3 · 24 = 7.2 px less.
        const auto trimmedWidth = stringWidth (font, word) - 0.3f * 24.0f;

        // Drawn straight through JUCE at the start each alignment should give.
        const auto reference = [&] (float start)
        {
            return paintImage (300, 60, black, [&] (juce::Graphics& g)
            {
                juce::GlyphArrangement glyphs;
                glyphs.addLineOfText (font, word, start, baseline);
                g.setColour (textColour);
                glyphs.draw (g);
            });
        };

        struct Case { int justification; float start; };
        // Justification flags: 0 starts at x like left (1); 3, with both left and right bits,
        // aligns right like 2; 6, with right and centred bits, centres like 4. Right and centre
        // use the trimmed width.
        const Case cases[] { { 0, x }, { 1, x }, { 2, x - trimmedWidth }, { 3, x - trimmedWidth },
                             { 4, x - trimmedWidth * 0.5f }, { 6, x - trimmedWidth * 0.5f } };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.justification);
            EXPECT_TRUE (imagesNear (paintText (word, font, x, baseline, c.justification), reference (c.start)));
        }
    });
}

TEST (TrackedText, RightAlignedWordEndsWithItsLastGlyphAtX)
{
    constexpr float x = 150.0f, baseline = 40.0f;

    onMessageThread ([&]
    {
        // The last glyph of a right-aligned tracked word sits where the same letter, untracked, would end at x.
        const auto lastLetter = paintText ("E", plainFont (2, 24.0f), x, baseline, juce::Justification::right);
        const auto word = paintText ("TONE", makeTrackedFont (24.0f, 2, 0.3f), x, baseline, juce::Justification::right);

        // The column where the untracked "E" begins when it ends at x, less 1 px for antialiasing.
        const auto from = (int) (x - stringWidth (plainFont (2, 24.0f), "E")) - 1;
        const juce::Rectangle<int> tail (from, 0, 300 - from, 60);
        EXPECT_TRUE (imagesNear (word.getClippedImage (tail), lastLetter.getClippedImage (tail)));
        // Makes sure the compared tail holds ink, so the match is not two blank areas.
        EXPECT_FALSE (isUniform (word, tail, black));
    });
}

TEST (TrackedText, EmptyTextDrawsNothingAndMeasuresZero)
{
    onMessageThread ([&]
    {
        const auto font = makeTrackedFont (24.0f, 2, 0.3f);
        // Empty text measures 0, not one letter space.
        EXPECT_EQ (getTrackedTextWidth ({}, font), 0.0f);

        for (int justification : { 1, 2, 4 })
        {
            // Left, right and centred drawing of empty text must leave the image all black.
            const auto image = paintText ({}, font, 150.0f, 40.0f, justification);
            EXPECT_TRUE (isUniform (image, image.getBounds(), black)) << justification;
        }
    });
}

TEST (TitleSpans, EachSpanAdvancesByItsTrackedWidthWithGapsBetween)
{
    constexpr float size = 30.0f, x = 10.0f;

    onMessageThread ([&]
    {
        const auto font = makeTrackedFont (size, 0, 0.42f);
        // At size 30 the letter space is 12.6 px and the gap between spans is 12.3 px.
        const auto t = 0.42f * size, gap = 0.41f * size;
        const auto w = [&] (const char* s) { return stringWidth (font, s); };

        struct Case { std::initializer_list<TitleSpan> spans; float end; };
        // The returned end is x plus each span's tracked width plus a gap between spans; an empty
        // span still advances by one letter space t.
        const Case cases[] { { { { "VANDEL", textColour } }, x + w ("VANDEL") },
                             { { { "VAN", textColour }, { "DEL", accentColour } }, x + w ("VAN") + gap + w ("DEL") },
                             { { { "", textColour } }, x + t },
                             { { { "", textColour }, { "A", textColour } }, x + t + gap + w ("A") } };

        juce::Image image (juce::Image::ARGB, 400, 60, true, juce::SoftwareImageType());
        juce::Graphics g (image);

        for (const auto& c : cases)
            EXPECT_NEAR (drawTitleSpans (g, x, 40.0f, c.spans, size), c.end, 1.0e-3f);
    });
}

TEST (Lamp, RingGlowAndCoreFollowTheLevel)
{
    // A centre on a pixel centre puts pixel (20, 20) wholly inside the core.
    const juce::Point<float> centre { 20.5f, 20.5f };
    const juce::Colour fadedMud = mudColour.withAlpha ((juce::uint8) 200);

    struct Case { juce::Colour colour; float level; int glowAlpha; int coreAlpha; };
    // Levels at or below 0 paint alike and 2 gives full strength; 0.5 gives glow alpha 23 and core
    // alpha 172. A colour with alpha 200 scales the core (89 becomes 70, 255 becomes 200) but not
    // the glow.
    const Case cases[] { { accentColour, 0.0f, 0, 89 },   { accentColour, -1.0f, 0, 89 },
                         { accentColour, 2.0f, 92, 255 }, { accentColour, 0.5f, 23, 172 },
                         { fadedMud, 0.0f, 0, 70 },       { fadedMud, 2.0f, 92, 200 } };

    onMessageThread ([&]
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.level) + " " + c.colour.toDisplayString (true));
            const auto image = paintImage (41, 41, black, [&] (juce::Graphics& g) { drawLamp (g, centre, c.colour, c.level); });

            // The expected colours stack as the lamp does: glow over black, then core over the
            // glow.
            const auto glow = c.glowAlpha > 0 ? blendOver (black, { c.colour.withAlpha ((juce::uint8) c.glowAlpha) }) : black;
            const auto core = blendOver (glow, { c.colour.withAlpha ((juce::uint8) c.coreAlpha) });

            EXPECT_TRUE (coloursNear (image.getPixelAt (20, 20), core, 0)) << "core";
            EXPECT_TRUE (coloursNear (image.getPixelAt (26, 20), glow, 0)) << "glow, between core and ring";

            // The 1 px ring is antialiased over two pixels; across it its alpha adds up to 89.
            float ringAlpha = 0.0f;
            for (int x = 28; x <= 31; ++x)
                ringAlpha += 255.0f * image.getPixelAt (x, 20).getRed() / c.colour.getRed();
            EXPECT_NEAR (ringAlpha, 89.0f, 3.0f) << "ring";
            // Pixel 31 lies past the ring and must stay black.
            EXPECT_EQ (image.getPixelAt (31, 20), black) << "nothing beyond the ring";
        }
    });
}

TEST (Card, ShadowSheenBorderAndTopHighlight)
{
    const juce::Colour grey { 0xff606060 };
    const auto shade = black.withAlpha ((juce::uint8) 30);
    // The sheen alpha falls linearly from 22 at the card's top (y 20) to 10 at its bottom (y 120),
    // e.g. y 70.5 gives about 16.
    const auto sheen = [] (float y) { return white.withAlpha ((juce::uint8) juce::roundToInt (22.0f - 12.0f * (y - 20.0f) / 100.0f)); };
    const auto highlight = white.withAlpha ((juce::uint8) 26);
    const auto border = white.withAlpha ((juce::uint8) 25); // alpha 28 over the 0.9 of a pixel the line covers

    // On black the black shadow vanishes and the face shows alone; on grey the shadow shows outside the card.
    struct Case { juce::Colour background; int x, y; juce::Colour expected; int tolerance; const char* what; };
    const Case cases[] {
        { black, 31, 21, blendOver (black, { sheen (21.5f), highlight }), 2, "highlight, left end" },
        { black, 120, 21, blendOver (black, { sheen (21.5f), highlight }), 2, "highlight" },
        { black, 208, 21, blendOver (black, { sheen (21.5f), highlight }), 2, "highlight, right end" },
        { black, 29, 21, blendOver (black, { sheen (21.5f) }), 2, "left of the highlight" },
        { black, 210, 21, blendOver (black, { sheen (21.5f) }), 2, "right of the highlight" },
        { black, 120, 22, blendOver (black, { sheen (22.5f) }), 2, "sheen under the highlight" },
        { black, 120, 118, blendOver (black, { sheen (118.5f) }), 2, "sheen at the bottom" },
        { black, 120, 20, blendOver (black, { sheen (20.5f), border }), 2, "top border" },
        { black, 20, 70, blendOver (black, { sheen (70.5f), border }), 2, "left border" },
        { black, 21, 70, blendOver (black, { sheen (70.5f) }), 2, "inside the left border" },
        { black, 219, 70, blendOver (black, { sheen (70.5f), border }), 2, "right border" },
        { grey, 19, 70, blendOver (grey, { shade, shade, shade }), 0, "three shadow passes" },
        { grey, 17, 70, blendOver (grey, { shade, shade }), 0, "two shadow passes" },
        { grey, 15, 70, blendOver (grey, { shade }), 0, "one shadow pass" },
        { grey, 13, 70, grey, 0, "beyond the shadow" },
        { grey, 120, 124, blendOver (grey, { shade, shade, shade }), 0, "shadow below, 3.5 down" },
        { grey, 120, 126, blendOver (grey, { shade, shade }), 0, "shadow below, two passes" },
        { grey, 120, 128, blendOver (grey, { shade }), 0, "shadow below, one pass" },
        { grey, 120, 130, grey, 0, "below the shadow" },
    };

    onMessageThread ([&]
    {
        const auto palette = editorPalette();
        const auto paintCard = [&] (juce::Colour background, juce::Rectangle<float> area, const juce::String& title, float corner)
        {
            return paintImage (240, 140, background, [&] (juce::Graphics& g) { drawCard (g, area, palette, title, corner); });
        };

        const juce::Rectangle<float> area { 20.0f, 20.0f, 200.0f, 100.0f };
        // No title and a 10 px corner radius, on both backgrounds.
        const auto onBlack = paintCard (black, area, {}, 10.0f);
        const auto onGrey = paintCard (grey, area, {}, 10.0f);

        for (const auto& c : cases)
            EXPECT_TRUE (coloursNear ((c.background == black ? onBlack : onGrey).getPixelAt (c.x, c.y), c.expected, c.tolerance))
                << c.what;

        // Without a title, rows 26 to 39 from x 34 hold nothing but the face.
        for (int y = 26; y < 40; ++y)
            EXPECT_TRUE (isUniform (onBlack, { 34, y, 100, 1 }, onBlack.getPixelAt (34, y))) << "no title text, row " << y;

        const auto titled = paintCard (black, area, "VOICE", 10.0f);
        // A title puts ink in that band.
        EXPECT_FALSE (isUniform (titled, { 34, 30, 100, 8 }, titled.getPixelAt (34, 30)));

        // A zero-size card at (100, 100) still casts three overlapping shadow passes at (99, 103).
        const auto empty = paintCard (grey, { 100.0f, 100.0f, 0.0f, 0.0f }, {}, 0.0f);
        EXPECT_TRUE (coloursNear (empty.getPixelAt (99, 103), blendOver (grey, { shade, shade, shade }), 0))
            << "a card of no size still casts its three shadows";
    });
}

TEST (BrandFooter, HairlineSitsThirtyFourAboveTheBottom)
{
    struct Case { int width, height, y; };
    // The hairline row is height − 34, e.g. 530 − 34 = 496.
    const Case cases[] { { 920, 530, 496 }, { 600, 400, 366 } };

    onMessageThread ([&]
    {
        const auto palette = editorPalette();
        const auto hairline = blendOver (black, { accentColour.withAlpha ((juce::uint8) 53) });

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.width);
            const auto image = paintImage (c.width, c.height, black, [&] (juce::Graphics& g)
            {
                drawBrandFooter (g, { 0.0f, 0.0f, (float) c.width, (float) c.height }, palette);
            });

            // The hairline spans x 36 to width − 37, so it leaves 36 px at each side.
            const auto right = c.width - 36 - 1;
            EXPECT_TRUE (isUniform (image, { 36, c.y, c.width - 72, 1 }, hairline)) << "from x 36, width - 72 wide";
            EXPECT_EQ (image.getPixelAt (35, c.y), black);
            EXPECT_EQ (image.getPixelAt (right + 1, c.y), black);
            // Rows just above and below are black over the middle, so the hairline is one pixel
            // tall.
            EXPECT_TRUE (isUniform (image, { 200, c.y - 1, c.width - 400, 1 }, black));
            EXPECT_TRUE (isUniform (image, { 200, c.y + 1, c.width - 400, 1 }, black));
        }
    });
}
