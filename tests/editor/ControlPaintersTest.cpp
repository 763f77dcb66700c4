/*
 * Paints the editor's knob, pill button, button text and tooltip into small images over black,
 * inside onMessageThread, and checks them pixel by pixel. Exact colours are compared with
 * blendOver of the expected layers. Antialiased shapes such as the knob's dot, its value arc and
 * the button's lamp are checked through Ink, a coverage-weighted centroid with the radius of a
 * disc of equal area. Each test walks a table of cases, and SCOPED_TRACE or a streamed label names
 * the failing one. The tooltip tests derive the box size from layoutTooltipText plus 24 and 14 px
 * of padding.
 */
#include "EditorTestSupport.h"
#include "editor/ControlPainters.h"
#include "editor/DrawingKit.h"
#include "editor/VandelLookAndFeel.h"

#include <cmath>
#include <optional>

using namespace vandel::test;

namespace
{
const juce::Colour red { 0xffff0000 };
constexpr float startAngle = 1.2f * juce::MathConstants<float>::pi;
constexpr float endAngle = 2.8f * juce::MathConstants<float>::pi;

// Ink over an area of pixels, each weighted by how much of the shape it holds (0..1).
struct Ink
{
    double weight = 0, x = 0, y = 0;

    // The weighted mean of the pixel centres; it divides by zero when no ink was found, so callers
    // assert a positive weight first.
    juce::Point<double> centre() const { return { x / weight, y / weight }; }
    // Treats the total weight as a disc's area: a weight of 18.11 gives a radius of 2.401, since
    // pi × 2.401² ≈ 18.11.
    double radius() const { return std::sqrt (weight / juce::MathConstants<double>::pi); }
};

template <typename Weight>
Ink measureInk (const juce::Image& image, juce::Rectangle<int> area, Weight&& weightOf)
{
    Ink ink;

    for (int py = area.getY(); py < area.getBottom(); ++py)
    {
        for (int px = area.getX(); px < area.getRight(); ++px)
        {
            // Samples at pixel centres, so a disc centred on x 13 reports 13 and not 12.5.
            const juce::Point<float> p { (float) px + 0.5f, (float) py + 0.5f };
            const double w = weightOf (p, image.getPixelAt (px, py));
            ink.weight += w;
            ink.x += w * p.x;
            ink.y += w * p.y;
        }
    }

    return ink;
}

// Red ink at a distance from a centre: white and black add none, so only the red accent counts.
Ink redInk (const juce::Image& image, juce::Point<float> centre, float minDistance, float maxDistance)
{
    return measureInk (image, image.getBounds(), [&] (juce::Point<float> p, juce::Colour c)
    {
        const auto d = p.getDistanceFrom (centre);
        // Red minus green, floored at 0 and scaled to 0..1: black and white give 0 and opaque red
        // gives 1. The ring includes minDistance and excludes maxDistance.
        return d >= minDistance && d < maxDistance ? juce::jmax (0, c.getRed() - c.getGreen()) / 255.0 : 0.0;
    });
}

juce::Image paintKnob (juce::Rectangle<float> bounds, float pos, float opacity = 1.0f)
{
    // The image reaches 4 px past the bounds' right and bottom edges, with its top-left at the
    // origin like the bounds.
    return paintImage ((int) bounds.getRight() + 4, (int) bounds.getBottom() + 4, black, [&] (juce::Graphics& g)
    {
        drawKnob (g, bounds, pos, startAngle, endAngle, red, { juce::Colours::transparentBlack, juce::Colours::transparentBlack },
                  opacity);
    });
}

juce::Image paintPill (bool on, bool highlighted, bool down, bool lamp, float cornerSize = -1.0f)
{
    return paintImage (66, 20, black, [&] (juce::Graphics& g)
    {
        drawPillButton (g, { 0.0f, 0.0f, 66.0f, 20.0f }, on, highlighted, down, accentColour, cornerSize, lamp);
    });
}

// A 66 × 20 button like Relearn.
struct Relearn
{
    // Sets the noLamp property only when a value is given, and sets it whatever that value holds,
    // void included.
    explicit Relearn (std::optional<juce::var> noLamp, bool on = false)
    {
        button.setSize (66, 20);
        button.setToggleState (on, juce::dontSendNotification);
        if (noLamp)
            button.getProperties().set ("noLamp", *noLamp);
    }

    juce::TextButton button { "Relearn" };
};
} // namespace

TEST (KnobPainter, DotSitsOnThePointerAtTheValueAngle)
{
    struct Case { juce::Rectangle<float> bounds; float pos, distance, radius; };
    const Case cases[] {
        { { 0.0f, 0.0f, 62.0f, 62.0f }, 0.0f, 13.485f, 2.401f },
        { { 0.0f, 0.0f, 62.0f, 62.0f }, 0.5f, 13.485f, 2.401f },
        { { 0.0f, 0.0f, 62.0f, 62.0f }, 1.0f, 13.485f, 2.401f },
        { { 10.0f, 20.0f, 100.0f, 62.0f }, 0.25f, 13.485f, 2.401f }, // the shorter side sets the size, centred
        { { 0.0f, 0.0f, 30.0f, 30.0f }, 0.5f, 5.823f, 2.0f },        // a small knob keeps a 2 px dot
    };

    onMessageThread ([&]
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.bounds.toString() + " at " + juce::String (c.pos));
            const auto image = paintKnob (c.bounds, c.pos);
            const auto centre = c.bounds.getCentre();
            // Angles run clockwise from straight up, so x follows sin and y follows minus cos. At
            // pos 0.5 the angle is 2π, and the 62 px knob centred on (31, 31) expects the dot at
            // (31, 17.515).
            const auto angle = startAngle + c.pos * (endAngle - startAngle);

            // The ring's outer limit, d + r + 1.5 (17.386 for the 62 px knob), takes the whole dot
            // but stops short of the value arc at radius 25.32.
            const auto dot = redInk (image, centre, 0.0f, c.distance + c.radius + 1.5f);
            ASSERT_GT (dot.weight, 0.0);
            EXPECT_NEAR (dot.centre().x, centre.x + std::sin (angle) * c.distance, 0.05);
            EXPECT_NEAR (dot.centre().y, centre.y - std::cos (angle) * c.distance, 0.05);
            EXPECT_NEAR (dot.radius(), c.radius, 0.05) << "dot radius";
        }
    });
}

TEST (KnobPainter, ValueArcRunsFromTheStartToTheValueOnlyAboveHalfAPercent)
{
    const juce::Rectangle<float> bounds { 0.0f, 0.0f, 62.0f, 62.0f };
    const auto centre = bounds.getCentre();

    struct Case { float pos; bool arc; };
    const Case cases[] { { 0.0f, false }, { 0.005f, false }, { 0.006f, true }, { 0.5f, true }, { 1.0f, true } };

    onMessageThread ([&]
    {
        for (const auto& c : cases)
        {
            const auto image = paintKnob (bounds, c.pos);
            // Over half a pixel of red ink in the ring 22..40 counts as an arc, so a faint
            // antialiased edge alone does not. 0.005 and 0.006 sit on either side of the
            // threshold.
            EXPECT_EQ (redInk (image, centre, 22.0f, 40.0f).weight > 0.5, c.arc) << c.pos;
        }

        // Half way the arc ends at the top: ink 30 degrees before it, none 30 degrees after.
        const auto half = paintKnob (bounds, 0.5f);
        const auto at = [&] (float degrees)
        {
            const auto a = juce::degreesToRadians (degrees);
            // Samples on the arc's centre line at radius 25.32; negative degrees lie left of the
            // top, inside the half-way arc.
            return half.getPixelAt ((int) (centre.x + std::sin (a) * 25.32f), (int) (centre.y - std::cos (a) * 25.32f));
        };
        EXPECT_GT (at (-30.0f).getRed(), 128);
        EXPECT_EQ (at (30.0f).getRed(), 0);

        // Straight above the centre the full arc crosses at radius 1.16 r, 1.6 px wide.
        const auto full = paintKnob (bounds, 1.0f);
        // Two columns, 30 and 31, from the top down 12 rows, cross the arc straight above the
        // centre. Their total weight over 2 is the stroke's width per column.
        const auto top = measureInk (full, { 30, 0, 2, 12 }, [] (juce::Point<float>, juce::Colour c)
        {
            return juce::jmax (0, c.getRed() - c.getGreen()) / 255.0;
        });
        EXPECT_NEAR (top.centre().y, centre.y - 25.32, 0.1) << "arc radius";
        EXPECT_NEAR (top.weight / 2.0, 1.6, 0.1) << "arc width";
    });
}

TEST (KnobPainter, OpacityScalesTheAlphaOfWhatItDraws)
{
    onMessageThread ([&]
    {
        const auto image = paintKnob ({ 0.0f, 0.0f, 62.0f, 62.0f }, 0.5f, 0.5f);
        // Pixel (30, 17) lies wholly inside the dot at pos 0.5, whose centre is (31, 17.515) and
        // radius 2.4. Opacity 0.5 must give red at alpha 128 over black, with no tolerance.
        EXPECT_TRUE (coloursNear (image.getPixelAt (30, 17), blendOver (black, { red.withAlpha ((juce::uint8) 128) }), 0));
    });
}

TEST (LookAndFeel, RotarySliderTakesItsColourFromTheAccentProperty)
{
    struct Case { std::optional<juce::var> accent; juce::Colour dot; const char* what; };
    const Case cases[] {
        { std::nullopt, accentColour, "no property" },
        { juce::var ((juce::int64) 4292387971LL), mudColour, "the mud knob's ARGB as a 64-bit integer" },
        { juce::var ((int) mudColour.getARGB()), mudColour, "the same bits as a negative 32-bit integer" },
        { juce::var (4292387971.0), mudColour, "as a double, as it reads back from text" },
        { juce::var ((juce::int64) 0x1ffd8a483LL), mudColour, "only the low 32 bits count" },
    };

    onMessageThread ([&]
    {
        VandelLookAndFeel lookAndFeel;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            juce::Slider slider;
            if (c.accent)
                slider.getProperties().set ("accent", *c.accent);

            const auto image = paintImage (62, 62, black, [&] (juce::Graphics& g)
            {
                // Slider position 0 puts the dot at the start angle, 1.2π: sin ≈ -0.588 and cos ≈
                // -0.809 place it near (23.07, 41.91). That is why pixel (22, 41) lies inside it.
                lookAndFeel.drawRotarySlider (g, 0, 0, 62, 62, 0.0f, startAngle, endAngle, slider);
            });

            // The dot at the start angle covers this pixel whole, opaque over everything else.
            EXPECT_EQ (image.getPixelAt (22, 41), c.dot);
            // The body shades from alpha 42 at its top to 7 at its bottom.
            EXPECT_TRUE (coloursNear (image.getPixelAt (30, 13), blendOver (black, { white.withAlpha ((juce::uint8) 40) })));
            EXPECT_TRUE (coloursNear (image.getPixelAt (30, 48), blendOver (black, { white.withAlpha ((juce::uint8) 9) })));
        }
    });
}

TEST (PillButton, FillOverlayOutlineAndLamp)
{
    const auto off = white.withAlpha ((juce::uint8) 13);
    const auto hover = white.withAlpha ((juce::uint8) 8);
    const auto pressed = white.withAlpha ((juce::uint8) 15);
    const auto outline = [] (int alpha) { return white.withAlpha ((juce::uint8) alpha); };
    const auto onFill = accentColour.withAlpha ((juce::uint8) 41);

    struct Case
    {
        bool on, highlighted, down, lamp;
        std::initializer_list<juce::Colour> fill;
        juce::Colour outline;
        std::optional<juce::Colour> lampColour;
        const char* what;
    };
    const Case cases[] {
        { false, false, false, false, { off }, outline (46), std::nullopt, "Relearn at rest" },
        { false, true, false, false, { off, hover }, outline (66), std::nullopt, "Relearn under the mouse" },
        { false, false, true, false, { off, pressed }, outline (46), std::nullopt, "Relearn pressed" },
        { false, true, true, false, { off, pressed }, outline (66), std::nullopt, "pressed wins over hover" },
        { false, false, false, true, { off }, outline (46), white.withAlpha ((juce::uint8) 36), "lamp off" },
        { true, false, false, true, { onFill }, accentColour, accentColour, "toggled on" },
    };

    onMessageThread ([&]
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const auto image = paintPill (c.on, c.highlighted, c.down, c.lamp);
            // Fill layers are stacked over black in order; a pressed overlay replaces the hover
            // one rather than adding to it.
            const auto fill = blendOver (black, c.fill);

            EXPECT_TRUE (coloursNear (image.getPixelAt (33, 10), fill, 0)) << "fill";
            EXPECT_TRUE (coloursNear (image.getPixelAt (33, 1), blendOver (fill, { c.outline }))) << "outline";
            EXPECT_EQ (image.getPixelAt (33, 0), black) << "inner pill, 1 px in";
            EXPECT_EQ (image.getPixelAt (1, 1), black) << "rounded off, corner 9";

            // Lamp: 6 px across, centred 12 px in from the inner left edge and half way down.
            const juce::Rectangle<int> lampArea { 8, 5, 11, 11 };
            // The 11 × 11 area around the lamp's 6 px disc, centred on (13, 10), leaves a margin
            // on every side for antialiasing.
            if (! c.lampColour)
            {
                EXPECT_TRUE (isUniform (image, lampArea, fill)) << "no lamp";
                continue;
            }

            const auto lit = blendOver (fill, { *c.lampColour });
            // Pixel (12, 9) lies wholly inside the lamp, so it must match the lamp colour over the
            // fill exactly.
            EXPECT_EQ (image.getPixelAt (12, 9), lit);

            const auto lamp = measureInk (image, lampArea, [&] (juce::Point<float>, juce::Colour p)
            {
                // Scales each pixel's green level between the fill and the full lamp colour, so
                // each pixel weighs by how much of it the lamp covers.
                return (p.getGreen() - fill.getGreen()) / (double) (lit.getGreen() - fill.getGreen());
            });
            EXPECT_NEAR (lamp.centre().x, 13.0, 0.05);
            EXPECT_NEAR (lamp.centre().y, 10.0, 0.05);
            EXPECT_NEAR (lamp.radius(), 3.0, 0.05);
        }

        const auto square = paintPill (false, false, false, false, 0.0f);
        // With corner size 0 the corner pixel (1, 1) is no longer rounded off and carries the
        // outline over the off fill.
        EXPECT_TRUE (coloursNear (square.getPixelAt (1, 1), blendOver (black, { off, outline (46) }))) << "corner 0";
    });
}

TEST (LookAndFeel, NoLampPropertySuppressesTheLampWhateverItHolds)
{
    struct Case { std::optional<juce::var> noLamp; bool lamp; };
    // Only an absent property keeps the lamp; true, false and void all suppress it.
    const Case cases[] { { std::nullopt, true }, { juce::var (true), false }, { juce::var (false), false }, { juce::var(), false } };

    onMessageThread ([&]
    {
        VandelLookAndFeel lookAndFeel;
        const auto fill = blendOver (black, { white.withAlpha ((juce::uint8) 13) });

        for (const auto& c : cases)
        {
            Relearn relearn (c.noLamp);
            const auto image = paintImage (66, 20, black, [&] (juce::Graphics& g)
            {
                lookAndFeel.drawButtonBackground (g, relearn.button, red, false, false);
            });
            // Pixel (12, 9) is the lamp's centre pixel: it differs from the plain off fill exactly
            // when a lamp is drawn.
            EXPECT_EQ (image.getPixelAt (12, 9) != fill, c.lamp) << (c.noLamp ? c.noLamp->toString() : "absent");
            EXPECT_EQ (image.getPixelAt (33, 10), fill) << "the background colour argument is not used";
        }
    });
}

// Where a text drawn on black puts its ink: the first and last columns and rows with ink of at least a
// quarter strength, and the strongest pixel.
struct TextInk
{
    int left = -1, right = -1, top = -1, bottom = -1;
    juce::Colour strongest;
};

TextInk measureTextInk (const juce::Image& image)
{
    TextInk ink;
    int best = -1;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // A pixel's level is its brightest channel; 64 is a quarter of 255, and fainter pixels
            // move no edge but can still be the strongest.
            const auto level = juce::jmax (p.getRed(), p.getGreen(), p.getBlue());

            if (level > best)
            {
                best = level;
                ink.strongest = p;
            }

            if (level < 64)
                continue;

            // Edges start at -1 and take the first inked column or row, so an image with no ink
            // leaves all four at -1.
            ink.left = ink.left < 0 ? x : juce::jmin (ink.left, x);
            ink.right = juce::jmax (ink.right, x);
            ink.top = ink.top < 0 ? y : juce::jmin (ink.top, y);
            ink.bottom = juce::jmax (ink.bottom, y);
        }

    return ink;
}

TEST (LookAndFeel, ButtonTextIsCentredRightOfTheLampInUpperCase)
{
    // "RELEARN" in Readex Pro Medium at 9.69 px, tracked 0.07: 40 columns of ink, centred on x 33 without
    // the lamp and on 40 (half the 14 px indent further) with it; rows 7 to 12, on the baseline 13.06.
    struct Case { bool noLamp, on; int left, right; juce::Colour colour; };
    const Case cases[] { { true, false, 13, 52, dimTextColour }, { true, true, 13, 52, brightTextColour },
                         { false, false, 20, 59, dimTextColour }, { false, true, 20, 59, brightTextColour } };

    onMessageThread ([&]
    {
        VandelLookAndFeel lookAndFeel;

        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.noLamp ? "no lamp" : "lamp") + (c.on ? ", on" : ", off"));
            juce::Image drawn[3];
            const char* const texts[] { "Relearn", "RELEARN", "relearn" };

            for (int i = 0; i < 3; ++i)
            {
                // Lamp cases leave the property unset; no-lamp cases set it to true.
                Relearn relearn (c.noLamp ? std::optional<juce::var> (true) : std::nullopt, c.on);
                relearn.button.setButtonText (texts[i]);
                drawn[i] = paintImage (66, 20, black, [&] (juce::Graphics& g) { lookAndFeel.drawButtonText (g, relearn.button, false, false); });
            }

            // Mixed, upper and lower case input must all paint the same pixels, so the text is
            // drawn upper-cased.
            EXPECT_TRUE (imagesNear (drawn[1], drawn[0], 0)) << "drawn in upper case";
            EXPECT_TRUE (imagesNear (drawn[2], drawn[0], 0)) << "drawn in upper case";

            const auto ink = measureTextInk (drawn[0]);
            EXPECT_EQ (ink.left, c.left);
            EXPECT_EQ (ink.right, c.right);
            EXPECT_EQ (ink.top, 7);
            EXPECT_EQ (ink.bottom, 12);
            EXPECT_TRUE (coloursNear (ink.strongest, c.colour, 0));
        }
    });
}

TEST (LookAndFeel, TooltipSitsBesideTheMouseAwayFromTheNearerEdges)
{
    onMessageThread ([&]
    {
        VandelLookAndFeel lookAndFeel;
        const juce::String tip ("Short tip");
        const auto layout = layoutTooltipText (tip, 340.0f);
        // The box is the laid-out text plus 12 px each side and 7 px above and below, as
        // drawTooltip lays it out further down.
        const auto w = (int) std::ceil (layout.getWidth() + 24.0f);
        const auto h = (int) std::ceil (layout.getHeight() + 14.0f);
        ASSERT_LT (w, 120);
        ASSERT_LT (h, 60);

        const juce::Rectangle<int> screen { 0, 0, 1000, 800 }, offset { 100, 50, 301, 201 }, small { 0, 0, 120, 60 };

        struct Case { juce::Rectangle<int> parent; juce::Point<int> mouse; juce::Point<int> expected; const char* what; };
        // The box goes 24 px right and 6 px below the mouse in the parent's first half, and w + 12
        // left and h + 6 above past its middle. It is then pushed inside the parent. A mouse at
        // (-50, -50) gives (-26, -44), pushed to (0, 0).
        const Case cases[] {
            { screen, { 100, 100 }, { 124, 106 }, "upper left: right of and below the mouse" },
            { screen, { 900, 100 }, { 900 - w - 12, 106 }, "upper right: left of the mouse" },
            { screen, { 100, 700 }, { 124, 700 - h - 6 }, "lower left: above the mouse" },
            { screen, { 900, 700 }, { 900 - w - 12, 700 - h - 6 }, "lower right" },
            { screen, { 500, 400 }, { 524, 406 }, "on the middle counts as the first half" },
            { screen, { 501, 401 }, { 501 - w - 12, 401 - h - 6 }, "one past the middle" },
            { offset, { 250, 150 }, { 274, 156 }, "the parent's own middle, width 301 halves to 150" },
            { offset, { 251, 151 }, { 251 - w - 12, 151 - h - 6 }, "past the parent's middle" },
            { small, { 50, 20 }, { 120 - w, 26 }, "pushed back from the right edge" },
            { small, { 70, 40 }, { 0, 40 - h - 6 }, "pushed back from the left edge" },
            { screen, { -50, -50 }, { 0, 0 }, "a mouse outside the parent" },
        };

        for (const auto& c : cases)
            EXPECT_EQ (lookAndFeel.getTooltipBounds (tip, c.mouse, c.parent), (juce::Rectangle<int> (c.expected.x, c.expected.y, w, h)))
                << c.what;
    });
}

TEST (LookAndFeel, LongTooltipWrapsAt340AndIsCutToTheParent)
{
    onMessageThread ([&]
    {
        VandelLookAndFeel lookAndFeel;
        // Four copies of the sentence, trimmed of the last space, need at least three lines at 340
        // px.
        const auto tip = juce::String::repeatedString ("Lifts the words out of the mix without adding harshness. ", 4).trim();

        const auto layout = layoutTooltipText (tip, 340.0f);
        ASSERT_GE (layout.getNumLines(), 3);
        EXPECT_LE (layout.getWidth(), 340.0f);
        // Over 300 px shows that the lines fill close to the 340 px limit before wrapping.
        EXPECT_GT (layout.getWidth(), 300.0f);

        const auto& run = *layout.getLine (0).runs.getFirst();
        EXPECT_FLOAT_EQ (run.font.getHeight(), 11.0f);
        EXPECT_EQ (run.font.getTypefacePtr().get(), getEmbeddedTypeface (2).get());
        EXPECT_EQ (run.colour, textColour);
        // Line origins are one line height plus 2 px apart.
        EXPECT_NEAR (layout.getLine (1).lineOrigin.y - layout.getLine (0).lineOrigin.y,
                     layout.getLine (0).getLineBoundsY().getLength() + 2.0f, 0.01f) << "2 px between lines";

        const auto w = (int) std::ceil (layout.getWidth() + 24.0f);
        const auto h = (int) std::ceil (layout.getHeight() + 14.0f);
        // A mouse at (10, 10) lies in the first half, so the box sits at 10 + 24 and 10 + 6.
        EXPECT_EQ (lookAndFeel.getTooltipBounds (tip, { 10, 10 }, { 0, 0, 1000, 800 }), juce::Rectangle<int> (34, 16, w, h));

        // This parent is narrower than the wrapped box and 10 px shorter, so the bounds come back
        // as the parent itself.
        const juce::Rectangle<int> parent { 10, 20, 200, h - 10 };
        EXPECT_EQ (lookAndFeel.getTooltipBounds (tip, { 300, 30 }, parent), parent);
    });
}

TEST (LookAndFeel, TooltipWindowIsARoundedTintedBoxWithTheText)
{
    onMessageThread ([&]
    {
        VandelLookAndFeel lookAndFeel;
        const juce::String tip ("Short tip");
        const auto bounds = lookAndFeel.getTooltipBounds (tip, { 10, 10 }, { 0, 0, 1000, 800 });
        const auto w = bounds.getWidth(), h = bounds.getHeight();

        const auto image = paintImage (w, h, black, [&] (juce::Graphics& g) { lookAndFeel.drawTooltip (g, tip, w, h); });
        // The background is drawn at alpha 242 over black; the accent outline at alpha 115 is
        // checked on the top and left edges.
        const auto fill = blendOver (black, { tooltipBackgroundColour.withAlpha ((juce::uint8) 242) });

        EXPECT_TRUE (coloursNear (image.getPixelAt (w / 2, 3), fill, 0)) << "background";
        EXPECT_TRUE (coloursNear (image.getPixelAt (w / 2, 0), blendOver (fill, { accentColour.withAlpha ((juce::uint8) 115) })))
            << "outline";
        EXPECT_TRUE (coloursNear (image.getPixelAt (0, h / 2), blendOver (fill, { accentColour.withAlpha ((juce::uint8) 115) })))
            << "outline";
        EXPECT_LT (image.getPixelAt (2, 0).getGreen(), 8) << "rounded off, corner 6";

        // Inside the box, the laid-out text in the area 12 px in and 7 px down.
        const auto text = paintImage (w, h, fill, [&] (juce::Graphics& g)
        {
            layoutTooltipText (tip, 340.0f).draw (g, juce::Rectangle<int> (12, 7, w - 24, h - 14).toFloat());
        });
        // Insetting 4 px at the sides and 2 px at top and bottom leaves out the outline and
        // rounded corners. What remains must match the text drawn alone on the fill.
        const juce::Rectangle<int> inside { 4, 2, w - 8, h - 4 };
        EXPECT_TRUE (imagesNear (image.getClippedImage (inside), text.getClippedImage (inside)));
        EXPECT_FALSE (isUniform (image, { 12, 7, w - 24, h - 14 }, fill)) << "the text";
    });
}
