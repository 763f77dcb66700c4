/*
 * Tests the Knob component: the slider's square bounds for each size, its rotary settings, the
 * label and value texts compared pixel by pixel against texts drawn directly with the kit, the
 * accent property, resets by double- or alt-click, drag distance, host changes and an unknown
 * parameter id. The mouse tests put the knob on the desktop through KnobWindow and feed events to
 * its peer with timestamps from nextEventTime, so the test, not the clock, decides which clicks
 * pair. Component work runs inside onMessageThread; one case changes a parameter off that thread
 * and then pumps messages.
 */
#include "EditorTestSupport.h"
#include "editor/DrawingKit.h"
#include "editor/Knob.h"
#include "editor/VandelLookAndFeel.h"

using namespace vandel::test;

namespace
{
// A knob on the desktop as a window of its own, so that mouse events reach it through its peer.
struct KnobWindow
{
    // The id doubles as the label, and every window uses the mud colour.
    KnobWindow (VandelProcessor& processor, const juce::String& id, Knob::Size size, int width, int height)
        : knob (processor.apvts, id, id, size, mudColour)
    {
        knob.setLookAndFeel (&lookAndFeel);
        knob.setBounds (0, 0, width, height);
        // Making the knob its own desktop window gives it a peer, and events from the peer arrive
        // in the knob's own coordinates.
        knob.addToDesktop (0);
        knob.setTopLeftPosition (60, 60);
        knob.setVisible (true);
    }

    // Removed from the desktop before the look-and-feel is detached, and both happen before the
    // members are destroyed.
    ~KnobWindow()
    {
        knob.removeFromDesktop();
        knob.setLookAndFeel (nullptr);
    }

    // A mouse state at a time of the caller's choosing, as the window system would report it: the
    // keyboard modifiers reach events through JUCE's current modifiers, as a peer sets them.
    void mouse (juce::Point<float> at, juce::ModifierKeys mods, juce::int64 time)
    {
        // Set only for the length of one event and then cleared, so later events and other cases
        // see no held keys.
        juce::ModifierKeys::currentModifiers = mods;
        knob.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                          juce::MouseInputSource::defaultPressure,
                                          juce::MouseInputSource::defaultOrientation, time);
        juce::ModifierKeys::currentModifiers = {};
    }

    void click (juce::Point<float> at, juce::ModifierKeys extra, juce::int64 time)
    {
        // A press and, 20 ms later, a release at the same point; two such clicks 100 ms apart make
        // a double-click in the reset test.
        mouse (at, extra.withFlags (juce::ModifierKeys::leftButtonModifier), time);
        mouse (at, extra, time + 20);
    }

    // The slider's bounds are in the knob's coordinates, which are also the peer's, so the centre
    // can be passed straight to mouse.
    juce::Point<float> dialCentre() const { return knob.slider.getBounds().toFloat().getCentre(); }

    // Declared before knob, so it is built first and destroyed after the knob.
    VandelLookAndFeel lookAndFeel;
    Knob knob;
};

// A fresh stretch of event time for each case, so that clicks of one case never pair with another's.
juce::int64 nextEventTime()
{
    // Seeded from the clock on first use; each call then moves 5000 ms on, so successive cases'
    // clicks lie far apart.
    static juce::int64 time = juce::Time::currentTimeMillis();
    return time += 5000;
}

float unitsOf (juce::RangedAudioParameter& p)
{
    // The value in the parameter's own units, the units the slider shows; for example mud at 0.5
    // normalised gives its default of 0.5 in the reset test.
    return p.convertFrom0to1 (p.getValue());
}

// The label is expected in upper case; each text has its own height and baseline, and both share
// one horizontal centre.
struct Texts
{
    juce::String label;
    juce::Colour labelColour;
    float labelHeight, labelBaseline;
    juce::String value;
    float valueHeight, valueBaseline;
    float centreX;
};

// The knob's two texts as they should look, drawn straight with the kit.
juce::Image expectedTexts (int width, int height, const Texts& t)
{
    // The background is black, as in paintedTexts, so the two images differ only in their texts.
    return paintImage (width, height, black, [&] (juce::Graphics& g)
    {
        g.setColour (t.labelColour);
        drawTrackedText (g, t.label, makeTrackedFont (t.labelHeight, 3, 0.056f), t.centreX, t.labelBaseline,
                         juce::Justification::horizontallyCentred);
        // The value text is always the text colour at alpha 224, whatever the knob's colour.
        g.setColour (textColour.withAlpha ((juce::uint8) 224));
        drawTrackedText (g, t.value, makeTrackedFont (t.valueHeight, 2, 0.0f), t.centreX, t.valueBaseline,
                         juce::Justification::horizontallyCentred);
    });
}

juce::Image paintedTexts (Knob& knob)
{
    // Calls the knob's own paint, not its children's, so the dial is left out and only the two
    // texts appear.
    return paintImage (knob.getWidth(), knob.getHeight(), black, [&] (juce::Graphics& g) { knob.paint (g); });
}
} // namespace

TEST (Knob, SliderIsASquareCentredBetweenTheStrips)
{
    using S = Knob::Size;
    struct Case { S size; int width, height; juce::Rectangle<int> slider; const char* what; };
    // x is (width − side) / 2: for medium, (120 − 62) / 2 = 29, and for large, (180 − 92) / 2 =
    // 44; a square taller than the knob gives a negative y.
    const Case cases[] {
        { S::medium, 120, 112, { 29, 26, 62, 62 }, "medium" },
        { S::large, 180, 140, { 44, 25, 92, 92 }, "large" },
        { S::small, 100, 110, { 19, 24, 62, 62 }, "small: y 24.5 rounds to the even 24" },
        { S::small, 101, 110, { 20, 24, 62, 62 }, "x 19.5 rounds up to 20" },
        { S::small, 103, 110, { 20, 24, 62, 62 }, "x 20.5 rounds down to 20" },
        { S::medium, 120, 10, { 29, -21, 62, 62 }, "shorter than the top strip: centred on the bottom edge" },
        { S::large, 180, 0, { 44, -46, 92, 92 }, "no height at all" },
    };

    VandelProcessor processor;
    onMessageThread ([&]
    {
        for (const auto& c : cases)
        {
            Knob knob (processor.apvts, "mud", "Mud", c.size, mudColour);
            knob.setSize (c.width, c.height);
            // Only geometry is checked, so this knob needs no look-and-feel.
            EXPECT_EQ (knob.slider.getBounds(), c.slider) << c.what;
        }
    });
}

TEST (Knob, DialIsARotaryWithoutTextBoxSweeping288Degrees)
{
    VandelProcessor processor;
    onMessageThread ([&]
    {
        Knob knob (processor.apvts, "mud", "Mud", Knob::Size::medium, mudColour);
        // The drag test expects equal changes for the same distance right and up, so one style
        // serves both directions.
        EXPECT_EQ (knob.slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knob.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_FALSE (knob.slider.getVelocityBasedMode());

        // The single-precision products 1.2f·π and 2.8f·π, bit for bit; 1.2π worked out in double
        // precision and then rounded comes out one float step lower.
        const auto rotary = knob.slider.getRotaryParameters();
        // Start and end differ by 1.6π, the 288 degrees of sweep.
        EXPECT_EQ (rotary.startAngleRadians, 3.7699115f);
        EXPECT_EQ (rotary.endAngleRadians, 8.796459f);
        // The dial stops at either end of its sweep instead of wrapping past it.
        EXPECT_TRUE (rotary.stopAtEnd);
    });
}

TEST (Knob, PaintsTheUpperCaseLabelAboveAndTheValueTextBelowTheDial)
{
    using S = Knob::Size;
    struct Case { const char* id; const char* label; S size; juce::Colour colour; int width, height; Texts texts; };
    // The label takes the knob's colour for mud and air, but the plain text colour with the accent
    // and clarity colours; every value text is the parameter's default, since this test builds a
    // fresh processor.
    const Case cases[] {
        { "mud", "Mud", S::medium, mudColour, 120, 112, { "MUD", mudColour, 10.83f, 19.18f, "50%", 10.64f, 101.82f, 60.0f } },
        { "clarity", "Clarity", S::large, clarityColour, 180, 140,
          { "CLARITY", textColour, 11.97f, 18.98f, "80%", 11.76f, 130.02f, 90.0f } },
        { "output", "Output", S::small, accentColour, 100, 110,
          { "OUTPUT", textColour, 10.83f, 17.18f, "0.0 dB", 10.64f, 99.82f, 50.0f } },
        { "air", "Air", S::small, airColour, 100, 110, { "AIR", airColour, 10.83f, 17.18f, "40%", 10.64f, 99.82f, 50.0f } },
        { "resonance", "Resonance", S::medium, accentColour, 120, 112,
          { "RESONANCE", textColour, 10.83f, 19.18f, "60%", 10.64f, 101.82f, 60.0f } },
        { "clarity", "Clarity", S::large, accentColour, 180, 140,
          { "CLARITY", textColour, 11.97f, 18.98f, "80%", 11.76f, 130.02f, 90.0f } },
    };

    VandelProcessor processor;
    onMessageThread ([&]
    {
        for (const auto& c : cases)
        {
            // The colour is in the trace because clarity appears twice with different colours.
            SCOPED_TRACE (c.texts.label + " " + c.colour.toDisplayString (true));
            Knob knob (processor.apvts, c.id, c.label, c.size, c.colour);
            knob.setSize (c.width, c.height);
            EXPECT_TRUE (imagesNear (paintedTexts (knob), expectedTexts (c.width, c.height, c.texts)));
        }
    });
}

TEST (Knob, AccentPropertyHoldsTheColourAsANonNegativeInteger)
{
    struct Case { juce::Colour colour; juce::int64 value; };
    // The last case shows the value is the colour's ARGB word read as unsigned: 0x00000001 gives
    // 1, and colours with a high alpha stay positive.
    const Case cases[] { { mudColour, 4292387971LL }, { accentColour, 4288533444LL }, { juce::Colour (0x00000001), 1 } };

    VandelProcessor processor;
    onMessageThread ([&]
    {
        for (const auto& c : cases)
        {
            Knob knob (processor.apvts, "mud", "Mud", Knob::Size::medium, c.colour);
            const auto& accent = knob.slider.getProperties()["accent"];
            // Held as int64, since an ARGB above 0x7FFFFFFF would not fit a non-negative int.
            EXPECT_TRUE (accent.isInt64());
            EXPECT_EQ ((juce::int64) accent, c.value);
        }
    });
}

TEST (Knob, DoubleClickOrAltClickReturnsToTheDefault)
{
    // moved is a normalised value; defaultValue is in the parameter's own units, as unitsOf
    // returns.
    struct Case { const char* id; Knob::Size size; float moved, defaultValue; };
    const Case cases[] { { "clarity", Knob::Size::large, 0.1f, 0.8f }, { "mud", Knob::Size::medium, 0.9f, 0.5f },
                         { "resonance", Knob::Size::medium, 0.1f, 0.6f }, { "air", Knob::Size::medium, 0.9f, 0.4f },
                         { "output", Knob::Size::small, 0.1f, 0.0f } };

    VandelProcessor processor;
    for (const auto& c : cases)
    {
        auto& param = *processor.apvts.getParameter (c.id);

        // No modifiers means a double-click; alt means a single alt-click.
        for (auto mods : { juce::ModifierKeys(), juce::ModifierKeys (juce::ModifierKeys::altModifier) })
        {
            onMessageThread ([&]
            {
                SCOPED_TRACE (juce::String (c.id) + (mods.isAltDown() ? " alt-click" : " double-click"));
                KnobWindow window (processor, c.id, c.size, 120, 112);
                param.setValueNotifyingHost (c.moved);
                // The slider must already show the value set on this thread before the click; an
                // ASSERT here leaves only this lambda.
                ASSERT_NEAR (window.knob.slider.getValue(), unitsOf (param), 1.0e-4);
                // The knob starts more than 0.1 from the default, so a reset can be seen.
                ASSERT_GT (std::abs (unitsOf (param) - c.defaultValue), 0.1f);

                // One fresh time per case; the double-click's second click follows 100 ms after
                // the first.
                const auto time = nextEventTime();
                window.click (window.dialCentre(), mods, time);
                if (! mods.isAltDown())
                    window.click (window.dialCentre(), mods, time + 100);

                EXPECT_NEAR (unitsOf (param), c.defaultValue, 1.0e-4f);
            });
        }
    }
}

TEST (Knob, DragDistanceForTheFullRange)
{
    struct Case { const char* id; Knob::Size size; float dx, dy, change; };
    // change is normalised: 55 px gives 0.25 for medium, so the full range is about 220 px;
    // small's 44 px down gives −0.2, also 220 px; large needs 70 px for 0.25, or 280 px.
    const Case cases[] { { "mud", Knob::Size::medium, 0.0f, -55.0f, 0.25f }, { "mud", Knob::Size::medium, 55.0f, 0.0f, 0.25f },
                         { "air", Knob::Size::small, 0.0f, 44.0f, -0.2f }, { "clarity", Knob::Size::large, 0.0f, -70.0f, 0.25f } };

    VandelProcessor processor;
    for (const auto& c : cases)
    {
        auto& param = *processor.apvts.getParameter (c.id);

        onMessageThread ([&]
        {
            SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.dx) + ", " + juce::String (c.dy));
            // Every size uses a 180×140 window here.
            KnobWindow window (processor, c.id, c.size, 180, 140);
            // Starting from the middle leaves room for ±0.25 within the range.
            param.setValueNotifyingHost (0.5f);

            const auto from = window.dialCentre();
            const auto down = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
            auto time = nextEventTime();
            window.mouse (from, down, time);
            // Five moves 20 ms apart, each a fifth further along, then a release at the end with
            // no button held.
            for (int step = 1; step <= 5; ++step)
                window.mouse (from + juce::Point<float> (c.dx, c.dy) * ((float) step / 5.0f), down, time += 20);
            window.mouse (from + juce::Point<float> (c.dx, c.dy), {}, time + 20);

            // Compared in normalised units, the units of change.
            EXPECT_NEAR (param.getValue(), 0.5f + c.change, 1.0e-3f);
        });
    }
}

TEST (Knob, HostChangeOfTheParameterUpdatesTheValueText)
{
    struct Case { const char* id; Knob::Size size; float value; Texts texts; };
    // Normalised 0.25 on mud reads "25%" and 0.75 on output reads "+6.0 dB".
    const Case cases[] {
        { "mud", Knob::Size::medium, 0.25f, { "MUD", mudColour, 10.83f, 19.18f, "25%", 10.64f, 101.82f, 60.0f } },
        { "output", Knob::Size::medium, 0.75f, { "OUTPUT", mudColour, 10.83f, 19.18f, "+6.0 dB", 10.64f, 101.82f, 60.0f } },
    };

    VandelProcessor processor;
    for (const auto& c : cases)
    {
        // Created and destroyed on the message thread and kept alive between the two lambdas.
        std::unique_ptr<Knob> knob;
        onMessageThread ([&]
        {
            knob = std::make_unique<Knob> (processor.apvts, c.id, c.id, c.size, mudColour);
            knob->setSize (120, 112);
        });

        // From this thread, as a host's automation would arrive; the attachment passes it on asynchronously.
        processor.apvts.getParameter (c.id)->setValueNotifyingHost (c.value);
        // Gives the message thread time to deliver the asynchronous update before checking.
        pumpMessages (50);

        onMessageThread ([&]
        {
            SCOPED_TRACE (c.id);
            EXPECT_NEAR (knob->slider.getValue(), processor.apvts.getParameter (c.id)->convertFrom0to1 (c.value), 1.0e-4);
            EXPECT_TRUE (imagesNear (paintedTexts (*knob), expectedTexts (120, 112, c.texts)));
            // Reset inside the lambda so the knob is destroyed on the message thread.
            knob.reset();
        });
    }
}

TEST (Knob, UnknownParameterStillBuildsPaintsAndResizes)
{
    VandelProcessor processor;
    onMessageThread ([&]
    {
        VandelLookAndFeel lookAndFeel;
        // No parameter has this id, yet the knob must still build, paint and resize.
        Knob knob (processor.apvts, "no-such-parameter", "Ghost", Knob::Size::medium, mudColour);
        knob.setLookAndFeel (&lookAndFeel);
        knob.setSize (120, 112);
        // The same geometry as a medium knob with a real parameter.
        EXPECT_EQ (knob.slider.getBounds(), juce::Rectangle<int> (29, 26, 62, 62));

        knob.slider.setValue (3.0);
        const auto image = snapshot (knob);
        // The top 22 rows hold the label, so they cannot be one colour.
        EXPECT_FALSE (isUniform (image, { 0, 0, 120, 22 }, image.getPixelAt (0, 0))) << "the label";
        // With no parameter, the slider's value of 3.0 produces no value text in the bottom 20
        // rows.
        EXPECT_TRUE (isUniform (image, { 0, 92, 120, 20 }, image.getPixelAt (0, 92))) << "no value text";

        // Smaller than the strips, where the slider square lies partly outside the knob; the
        // snapshot must still paint.
        knob.setSize (40, 10);
        snapshot (knob);
        knob.setLookAndFeel (nullptr);
    });
}
