/*
 * Tests the editor as it is seen and used: fixed layout, tooltip texts, status lines, meter texts
 * and bars, the timer's easing of the pulse, lamp and meters, the Relearn path to the engine, and
 * knob double-click. Pixel checks and screenshots cover the whole window. Most tests open an
 * EditorWindow on the message thread and reach internals through VandelEditorProbe. Expected pixel
 * colours are built with blend over a neighbouring sampled pixel, so only the colour and alpha of
 * the drawn layer are pinned. settleMeters writes display values and ticks until the smoothed
 * meters sit on them.
 */
#include "EditorTestSupport.h"

#include "BareDisplay.h"
#include "ProcessorDriver.h"
#include "VoiceFixture.h"
#include "editor/DrawingKit.h"

#include <cmath>

using namespace vandel::test;

namespace
{
    // over's own alpha is replaced, so alpha 0x80 lays it at about half strength on under, as a
    // translucent fill lands on that pixel.
    juce::Colour blend (juce::Colour under, juce::Colour over, int alpha)
    {
        return under.overlaidWith (over.withAlpha ((juce::uint8) alpha));
    }

    // Publishes live-move gains and holds in the engine's order and lets the meters settle.
    void settleMeters (VandelEditor& editor, VandelProcessor& processor, const float (&gains)[4], const float (&holds)[4])
    {
        // Writes straight into the processor's display, which the editor reads on each tick.
        auto& d = processor.display;
        // Index 0..3 is mud, honk, presence, air, the same order meterGain and meterPeak take.
        d.mudGainDb = gains[0];
        d.honkGainDb = gains[1];
        d.presenceGainDb = gains[2];
        d.airGainDb = gains[3];
        d.mudHoldDb = holds[0];
        d.honkHoldDb = holds[1];
        d.presenceHoldDb = holds[2];
        d.airHoldDb = holds[3];

        // Gains close half the remaining distance each tick (see TimerTick), so after 40 ticks
        // 0.5^40, about 9e-13, of the start remains, below float precision for these values.
        for (int i = 0; i < 40; ++i)
            VandelEditorProbe::tick (editor);
    }
}

TEST (EditorWindow, IsAFixedWindowWithTheLaidOutChildren)
{
    VandelProcessor processor;
    onMessageThread ([&]
    {
        EditorWindow window (processor);
        // ASSERT stops the test here if the cast failed, before the dereference below.
        ASSERT_NE (window.editor, nullptr);
        auto& e = *window.editor;

        EXPECT_TRUE (e.isOnDesktop());
        EXPECT_EQ (e.getWidth(), 920);
        EXPECT_EQ (e.getHeight(), 530);
        EXPECT_FALSE (e.isResizable());

        // Each child is listed with the bounds it must have in editor coordinates; knob 2 is the
        // large one at 180 by 140.
        const struct
        {
            juce::Component* child;
            juce::Rectangle<int> bounds;
        } cases[] {
            { &VandelEditorProbe::curve (e), { 44, 124, 650, 178 } },
            { &VandelEditorProbe::relearnButton (e), { 520, 504, 66, 20 } },
            { &VandelEditorProbe::statusArea (e), { 220, 500, 288, 28 } },
            { &VandelEditorProbe::knob (e, 0), { 54, 354, 120, 112 } },
            { &VandelEditorProbe::knob (e, 1), { 172, 354, 120, 112 } },
            { &VandelEditorProbe::knob (e, 2), { 286, 332, 180, 140 } },
            { &VandelEditorProbe::knob (e, 3), { 476, 354, 120, 112 } },
            { &VandelEditorProbe::knob (e, 4), { 720, 356, 100, 110 } },
        };

        for (const auto& c : cases)
        {
            EXPECT_EQ (c.child->getBounds(), c.bounds) << c.child->getName();
            EXPECT_TRUE (c.child->isVisible());
            // Each child must be a direct child, so its bounds are in the editor's own
            // coordinates.
            EXPECT_EQ (c.child->getParentComponent(), &e);
        }

        // The status text area matches the status component's bounds; its right edge at 220 + 288
        // = 508 is where the dot test lays out from.
        EXPECT_EQ (VandelEditorProbe::statusBounds (e), juce::Rectangle<float> (220, 500, 288, 28));
        EXPECT_EQ (VandelEditorProbe::metersPanel (e), juce::Rectangle<float> (716, 100, 168, 210));
        EXPECT_EQ (VandelEditorProbe::lampCentre (e), juce::Point<float> (864, 48));
    });
}

TEST (EditorWindow, TooltipsAreTheirTexts)
{
    VandelProcessor processor;
    onMessageThread ([&]
    {
        EditorWindow window (processor);
        auto& e = *window.editor;

        const struct
        {
            const char* what;
            juce::SettableTooltipClient& client;
            const char* text;
        } cases[] {
            { "Clarity", VandelEditorProbe::knob (e, 2).slider,
              "The main control: how much of the learned correction is applied. Vandel listens to the first ~30 s of "
              "singing, compares the voice with a balanced, clear vocal, and evens out the difference: less mud and honk, "
              "more presence and air if the voice is dull. It also brings the words back on lines sung darker than this "
              "singer's usual (a presence lift around 2.5 kHz)." },
            { "Mud", VandelEditorProbe::knob (e, 0).slider,
              "Mud that comes and goes: when the singer leans into the mic or sings low notes and the low mids swell, a dip "
              "in the low mids follows them down, and lets go as soon as the voice is back in balance." },
            { "Resonance", VandelEditorProbe::knob (e, 1).slider,
              "Honk and rings. When the 630 Hz..1.6 kHz stretch swells on a nasal, honky vowel, a broad dip follows it down "
              "and lets go when the voice is back in balance (a single strong sung note there is left alone). And up to four "
              "fixed rings (a mic or room resonance, found while learning) get narrow notches, drawn on the curve." },
            { "Air", VandelEditorProbe::knob (e, 3).slider,
              "A gentle high shelf (7 kHz and up) that lifts the open vowels and backs off at once on S's, T's and breaths, "
              "so the voice gets sheen without extra sibilance." },
            { "Output", VandelEditorProbe::knob (e, 4).slider,
              "Overall output level. Vandel never changes the level by itself; taking mud out makes it a little quieter, so "
              "set the level here or with the fader." },
            { "status", VandelEditorProbe::statusArea (e),
              "Vandel learns each voice from its first 30 seconds of singing. The light pulses while it is learning (only "
              "while it hears singing) and stays lit once the voice is learned. Press Relearn to learn a different voice." },
            { "Relearn", VandelEditorProbe::relearnButton (e),
              "Forget this voice and learn it again. Press it for a different singer, mic, mic position or room, or if "
              "Vandel first learned a scratch take. Not needed for new takes on the same setup or level changes. Otherwise "
              "the learned correction stays with the session." },
            { "curve", VandelEditorProbe::curve (e),
              "The correction Vandel applies to this voice (learned from the first ~30 s of singing, then set; the narrow "
              "notches are fixed rings), and in lilac what's moving right now: the mud and honk dips, the presence lift on "
              "lines sung darker than usual, and the air lift." },
        };

        // Texts compare exactly after UTF-8 decoding, so any change of wording or punctuation
        // fails.
        for (const auto& c : cases)
            EXPECT_EQ (c.client.getTooltip(), juce::String::fromUTF8 (c.text)) << c.what;
    });
}

TEST (EditorWindow, StatusTextsFollowTheSecondsLearned)
{
    const struct
    {
        float seconds;
        const char* line1;
        juce::Colour colour;
        const char* line2;
    } cases[] {
        { 0.0f, "WAITING FOR SINGING", dimTextColour, "play the vocal track" },
        { 12.7f, "LEARNING THE VOICE", clarityColour, "12 of 30 s of singing heard" },
        { 29.9f, "LEARNING THE VOICE", clarityColour, "29 of 30 s of singing heard" },
        { 30.0f, "VOICE LEARNED", accentColour, "" },
        { -3.0f, "WAITING FOR SINGING", dimTextColour, "play the vocal track" },
        { 45.0f, "VOICE LEARNED", accentColour, "" },
        { std::nanf (""), "WAITING FOR SINGING", dimTextColour, "play the vocal track" },
    };

    for (const auto& c : cases)
    {
        // getStatusLines needs no editor. -3 s and NaN fall back to the waiting texts, and 12.7 s
        // and 29.9 s show as 12 and 29: truncated, not rounded.
        const auto lines = VandelEditor::getStatusLines (c.seconds);
        EXPECT_EQ (lines.line1, c.line1) << c.seconds;
        EXPECT_EQ (lines.colour1, c.colour) << c.seconds;
        EXPECT_EQ (lines.line2, c.line2) << c.seconds;
    }
}

TEST (EditorWindow, StatusDotBrightnessOnThePixels)
{
    // The dot's centre lies 10 px left of line 1 and 3.5 px above the baseline 517.
    const struct
    {
        float seconds;
        // At 0 s the alpha is (0.25 + 0.75 * 0.15 / 0.85) * 255, about 0.382 of full; 0.15 is the
        // rest level TimerTick sees unlearned, over the learned level 0.85, which gives 255 at 30
        // s.
        int dotAlpha;
    } cases[] {
        { 0.0f, juce::roundToInt ((0.25f + 0.75f * (0.15f / 0.85f)) * 255.0f) },
        { 30.0f, 255 },
    };

    for (const auto& c : cases)
    {
        // A new processor per case means the editor's first tick reads the learned seconds set
        // here.
        VandelProcessor processor;
        processor.display.learnedSeconds = c.seconds;

        onMessageThread ([&]
        {
            EditorWindow window (processor);
            auto& e = *window.editor;
            const auto lines = VandelEditor::getStatusLines (c.seconds);
            const auto gap = lines.line2.isEmpty() ? 0.0f
                                                   : getTrackedTextWidth (lines.line2, makeTrackedFont (7.5f, 2, 0.0f)) + 14.0f;
            const auto w1 = getTrackedTextWidth (lines.line1, makeTrackedFont (9.12f, 3, 0.07f));
            const auto cx = juce::roundToInt (508.0f - gap - w1 - 10.0f);

            const auto image = snapshot (e);
            // The background is read 20 px left of the dot, clear of it, so the expectation holds
            // wherever the gradient sits.
            const auto background = image.getPixelAt (cx - 20, 513);
            // Row 513 is the dot's centre row, 3.5 px above the baseline 517; tolerance is 3 per
            // channel.
            EXPECT_TRUE (coloursNear (image.getPixelAt (cx, 513), blend (background, accentColour, c.dotAlpha), 3))
                << c.seconds << " s learned";
        });
    }
}

TEST (EditorWindow, MeterTextsAndBars)
{
    const struct
    {
        float value;
        const char* text;
    } texts[] { { -3.0f, "-3.0" }, { 3.0f, "+3.0" }, { 7.5f, "+7.5" }, { -0.04f, "0.0" }, { 0.04f, "0.0" }, { 0.0f, "0.0" } };

    // -0.04 and 0.04 both show as 0.0 with no sign, while positive values such as 3.0 carry a
    // plus.
    for (const auto& t : texts)
        EXPECT_EQ (VandelEditor::getMeterValueText (t.value), t.text) << t.value;

    VandelProcessor processor;
    onMessageThread ([&]
    {
        EditorWindow window (processor);
        auto& e = *window.editor;

        // Mud -3 dB, honk -0.04 with a hold of -2 dB, presence +3 dB, air +7.5 dB (beyond its 5 dB range).
        settleMeters (e, processor, { -3.0f, -0.04f, 3.0f, 7.5f }, { -3.0f, -2.0f, 3.0f, 7.5f });
        // After settling, mud shows exactly its -3 dB gain.
        EXPECT_FLOAT_EQ (VandelEditorProbe::meterGain (e, 0), -3.0f);
        // Honk's peak follows its -2 dB hold, not its near-zero gain.
        EXPECT_FLOAT_EQ (VandelEditorProbe::meterPeak (e, 1), -2.0f);

        const auto image = snapshot (e);
        writeScreenshot (image, "editor-meters");

        // Tracks run from y 134 to 276; a bar travels 138 px, from 136 down or from 274 up.
        const auto bar = [&] (int x, int y) { return image.getPixelAt (x, y); };
        // The honk column at x 780 has no bar at row 250, so that pixel gives the empty track's
        // colour.
        const auto emptyTrack = bar (780, 250);

        const struct
        {
            // Columns are mud at x 740, presence at 820 and air at 860. Mud's -3 dB covers 69 px,
            // half the 138 px travel, ending at 136 + 69 = 205. Presence's +3 dB ends at 274 - 69
            // = 205.
            int x, inside, outside;
            juce::Colour colour;
        } bars[] {
            { 740, 140, 210, mudColour },      // down to 205
            { 740, 200, 210, mudColour },
            { 820, 270, 200, presenceColour }, // up to 205
            { 820, 210, 200, presenceColour },
            { 860, 138, 130, airColour },      // the whole track
            { 860, 272, 130, airColour },
        };

        for (const auto& b : bars)
        {
            // A bar is its colour at alpha 0xd9 over the empty track, within 3 per channel.
            EXPECT_TRUE (coloursNear (bar (b.x, b.inside), blend (emptyTrack, b.colour, 0xd9), 3)) << b.x << ", " << b.inside;
            // Past the bar's end the pixel must be more than 12 off the bar colour, so a bar drawn
            // too long fails.
            EXPECT_FALSE (coloursNear (bar (b.x, b.outside), blend (emptyTrack, b.colour, 0xd9), 12)) << b.x << ", " << b.outside;
        }

        // The honk column has no bar, only its hold tick at 136 + 138 / 3 = 182 (half on rows 181 and 182).
        EXPECT_TRUE (coloursNear (bar (780, 160), bar (780, 170), 1));
        // The hold tick straddles rows 181 and 182; row 181 must be at least 0.2 brighter than the
        // empty track.
        const auto tickRow = bar (780, 181);
        EXPECT_GT (tickRow.getBrightness(), emptyTrack.getBrightness() + 0.2f);
    });
}

TEST (EditorWindow, TimerTick)
{
    VandelProcessor processor;
    onMessageThread ([&]
    {
        // The constructor's own tick uses factor 1: the dot is at its target at once.
        {
            std::unique_ptr<VandelEditor> e (dynamic_cast<VandelEditor*> (processor.createEditor()));
            // Unlearned and silent, the dot rests at 0.15.
            EXPECT_FLOAT_EQ (VandelEditorProbe::pulseLevel (*e), 0.15f);
        }
        processor.display.learnedSeconds = 30.0f;
        {
            std::unique_ptr<VandelEditor> e (dynamic_cast<VandelEditor*> (processor.createEditor()));
            // Learned, the dot rests at 0.85.
            EXPECT_FLOAT_EQ (VandelEditorProbe::pulseLevel (*e), 0.85f);
            processor.display.voiceHeard = true;
            VandelEditorProbe::tick (*e);
            // A learned voice keeps the phase at 0 even while singing is heard.
            EXPECT_FLOAT_EQ (VandelEditorProbe::pulsePhase (*e), 0.0f); // learned: no pulse while singing
        }

        processor.display.learnedSeconds = 10.0f;
        processor.display.voiceHeard = true;
        std::unique_ptr<VandelEditor> e (dynamic_cast<VandelEditor*> (processor.createEditor()));
        // The constructor's tick already advanced the phase one step, because the voice is still
        // learning and singing is heard.
        EXPECT_FLOAT_EQ (VandelEditorProbe::pulsePhase (*e), 0.10995574f);

        auto before = VandelEditorProbe::pulseLevel (*e);
        VandelEditorProbe::tick (*e);
        const auto phase = VandelEditorProbe::pulsePhase (*e);
        // One more tick doubles it, so each tick adds the same step.
        EXPECT_NEAR (phase, 2.0f * 0.10995574f, 1e-6f);
        // The level moves halfway per tick toward 0.5 + 0.38 * cos (phase).
        EXPECT_NEAR (VandelEditorProbe::pulseLevel (*e), before + (std::cos (phase) * 0.38f + 0.5f - before) * 0.5f, 1e-6f);

        for (int i = 0; i < 200; ++i)
        {
            VandelEditorProbe::tick (*e);
            const auto p = VandelEditorProbe::pulsePhase (*e);
            // Across 200 ticks the phase wraps within [0, 2π), and the level stays within 0.5 ±
            // 0.38, that is 0.12 to 0.88.
            ASSERT_GE (p, 0.0f);
            ASSERT_LT (p, juce::MathConstants<float>::twoPi);
            ASSERT_GE (VandelEditorProbe::pulseLevel (*e), 0.12f);
            ASSERT_LE (VandelEditorProbe::pulseLevel (*e), 0.88f);
        }

        // Singing stops: the phase goes back to 0 and the dot eases toward 0.15 by 15 % a tick.
        processor.display.voiceHeard = false;
        before = VandelEditorProbe::pulseLevel (*e);
        VandelEditorProbe::tick (*e);
        EXPECT_FLOAT_EQ (VandelEditorProbe::pulsePhase (*e), 0.0f);
        EXPECT_NEAR (VandelEditorProbe::pulseLevel (*e), before + (0.15f - before) * 0.15f, 1e-6f);

        // The lamp settles at 0.42 with silence, at 1.0 with singing at full scale.
        processor.display.inputLevel = 0.0f;
        // 200 ticks let the lamp's easing settle on the silent level.
        for (int i = 0; i < 200; ++i)
            VandelEditorProbe::tick (*e);
        EXPECT_NEAR (VandelEditorProbe::lampIntensity (*e), 0.42f, 1e-4f);

        processor.display.voiceHeard = true;
        processor.display.inputLevel = 1.0f;
        for (int i = 0; i < 200; ++i)
            VandelEditorProbe::tick (*e);
        EXPECT_NEAR (VandelEditorProbe::lampIntensity (*e), 1.0f, 1e-4f);

        // A constant gain is reached geometrically: half the remaining distance each tick.
        processor.display.mudGainDb = -4.0f;
        processor.display.airHoldDb = 2.5f;
        // Traced: -2, -3, -3.5 and -3.75 dB after ticks 1 to 4. The air hold of 2.5 dB shows in
        // full from the first tick, with no easing.
        for (int i = 1; i <= 4; ++i)
        {
            VandelEditorProbe::tick (*e);
            EXPECT_FLOAT_EQ (VandelEditorProbe::meterGain (*e, 0), -4.0f * (1.0f - std::pow (0.5f, (float) i)));
            EXPECT_FLOAT_EQ (VandelEditorProbe::meterPeak (*e, 3), 2.5f);
        }
    });
}

TEST (EditorWindow, RelearnHandsOverAClearedVoice)
{
    VandelProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    // 8 s of neutral voice at 48 kHz, in 512-sample blocks, must get past 1 s of learning.
    processSignal (processor, renderVoice (neutralVoice (48000.0, 8.0)).data(), 8 * 48000, 512);
    ASSERT_GT (processor.display.learnedSeconds.load(), 1.0f);
    {
        // profileSnapshot is only read under profileLock.
        const juce::SpinLock::ScopedLockType lock (processor.profileLock);
        ASSERT_GT (processor.profileSnapshot.learnedSec, 1.0f);
    }

    std::unique_ptr<EditorWindow> window;
    onMessageThread ([&]
    {
        window = std::make_unique<EditorWindow> (processor);
        // Three clicks in a row; afterwards the button must still show untoggled.
        for (int i = 0; i < 3; ++i)
            VandelEditorProbe::relearnButton (*window->editor).triggerClick();
    });
    // The clicks only take effect once the message loop runs.
    pumpMessages (50); // triggerClick posts the click

    onMessageThread ([&]
    {
        EXPECT_FALSE (VandelEditorProbe::relearnButton (*window->editor).getToggleState());
        window.reset();
    });

    // The request waits in an atomic flag for the engine, while the snapshot is already cleared
    // without any audio block.
    EXPECT_TRUE (processor.relearnRequested.load());
    {
        const juce::SpinLock::ScopedLockType lock (processor.profileLock);
        EXPECT_EQ (processor.profileSnapshot.learnedSec, 0.0f);
        // One entry of the tone array is checked as a sample that the profile was cleared.
        EXPECT_EQ (processor.profileSnapshot.tone[10], 0.0f);
    }

    // A save before the engine's next block already holds the cleared voice.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    VandelProcessor reopened;
    reopened.setStateInformation (saved.getData(), (int) saved.getSize());
    {
        const juce::SpinLock::ScopedLockType lock (reopened.profileLock);
        EXPECT_EQ (reopened.profileSnapshot.learnedSec, 0.0f);
    }

    // The engine takes the request at its next block.
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    // One block of silence is enough: the engine consumes the flag and clears both the display and
    // the active profile.
    processor.processBlock (block, midi);
    EXPECT_FALSE (processor.relearnRequested.load());
    EXPECT_EQ (processor.display.learnedSeconds.load(), 0.0f);
    EXPECT_EQ (processor.activeProfile.learnedSec, 0.0f);
}

TEST (EditorWindow, DoubleClickOnAKnobReturnsToTheDefault)
{
    VandelProcessor processor;
    setParameter (processor, "mud", 0.9f);

    onMessageThread ([&]
    {
        EditorWindow window (processor);
        auto& slider = VandelEditorProbe::knob (*window.editor, 0).slider;
        // The slider reads 0.9, the same value setParameter was given.
        EXPECT_NEAR (slider.getValue(), 0.9, 1e-6);

        const auto centre = slider.getLocalBounds().getCentre().toFloat();
        const auto now = juce::Time::getCurrentTime();
        // A left-button event with click count 2 at the slider's centre, aimed at the slider
        // itself.
        const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), centre,
                                      juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                      &slider, &slider, now, centre, now, 2, false);
        // The handler is called directly rather than through real pointer input.
        slider.mouseDoubleClick (event);
    });

    // After the double click, mud's raw value reads 0.5, its default.
    EXPECT_NEAR (processor.apvts.getRawParameterValue ("mud")->load(), 0.5f, 1e-6f);
}

TEST (EditorWindow, WholeWindowPixels)
{
    VandelProcessor processor;
    onMessageThread ([&]
    {
        EditorWindow window (processor);
        const auto image = snapshot (*window.editor);

        // Background gradient: backgroundColour at the top, backgroundDeepColour.darker (0.4) = 0xff0e1312 at the bottom.
        EXPECT_EQ (backgroundDeepColour.darker (0.4f), juce::Colour (0xff0e1312));
        // The top row matches backgroundColour.
        EXPECT_TRUE (coloursNear (image.getPixelAt (4, 0), backgroundColour));
        // The bottom row 529 matches the darkened deep colour checked above.
        EXPECT_TRUE (coloursNear (image.getPixelAt (4, 529), juce::Colour (0xff0e1312)));

        // The title rule at y 84, across the window.
        for (const auto x : { 0, 460, 919 })
            EXPECT_TRUE (coloursNear (image.getPixelAt (x, 84), blend (image.getPixelAt (x, 86), accentColour, 0x59))) << x;

        // A card's top highlight: one row at area.y + 1, from area.x + corner.
        EXPECT_TRUE (coloursNear (image.getPixelAt (300, 101), blend (image.getPixelAt (300, 103), white, 26), 3));

        // The footer hairline at y 496 from x 36, 848 wide.
        EXPECT_TRUE (coloursNear (image.getPixelAt (100, 496), blend (image.getPixelAt (100, 498), accentColour, 53)));
        // x 34 and 886 lie just outside the hairline, which spans 36 to 884, so they match the row
        // two below.
        EXPECT_TRUE (coloursNear (image.getPixelAt (34, 496), image.getPixelAt (34, 498), 1));
        EXPECT_TRUE (coloursNear (image.getPixelAt (886, 496), image.getPixelAt (886, 498), 1));
    });
}

TEST (EditorWindow, Screenshots)
{
    VandelProcessor processor;
    processor.prepareToPlay (48000.0, 512);

    onMessageThread ([&]
    {
        EditorWindow window (processor);
        // Taken before any audio, with nothing learned.
        writeScreenshot (snapshot (*window.editor), "editor-1-nothing-learned");
    });

    auto settings = neutralVoice (48000.0, 48.0);
    // A resonance at 2801 Hz gives the learner a ring to find, which ringFreqHz[0] confirms below.
    settings.resonanceHz = 2801.0;
    settings.breathDbfs = -45.0;
    settings.sibilants = true;
    const auto take = renderVoice (settings);
    // 12 s is under the 30 s that learning needs, so the second screenshot shows learning in
    // progress.
    const int learningPart = 12 * 48000;

    processSignal (processor, take.data(), learningPart, 512);

    onMessageThread ([&]
    {
        EditorWindow window (processor);
        writeScreenshot (snapshot (*window.editor), "editor-2-learning");
    });

    // The remaining 36 s of the 48 s take complete learning.
    processSignal (processor, take.data() + learningPart, (int) take.size() - learningPart, 512);
    ASSERT_GE (processor.display.learnedSeconds.load(), 30.0f);
    ASSERT_GT (processor.display.ringFreqHz[0].load(), 0.0f);

    // Live moves active: a darker, muddier line after learning, with the knobs up.
    setParameter (processor, "mud", 1.0f);
    setParameter (processor, "air", 1.0f);
    // A darker line at -10 dBFS with no lead-in, 2 s of it processed, gives the live moves
    // something to follow.
    auto dark = darkVoice (48000.0, 3.0);
    dark.levelDbfs = -10.0;
    dark.leadInSeconds = 0.0;
    const auto line = renderVoice (dark);
    processSignal (processor, line.data(), 2 * 48000, 512);

    std::unique_ptr<EditorWindow> window;
    onMessageThread ([&]
    {
        window = std::make_unique<EditorWindow> (processor);
        window->editor->toFront (true);
        // Ten ticks let the smoothed meters move toward the new values before the shot.
        for (int i = 0; i < 10; ++i)
            VandelEditorProbe::tick (*window->editor);
        // The pointer rests on the curve's centre so its tooltip is in the last screenshot.
        const auto over = window->editor->localPointToGlobal (VandelEditorProbe::curve (*window->editor).getBounds().getCentre());
        movePointerTo (over.x, over.y);
    });

    pumpMessages (1500); // the tooltip window shows its tip after 600 ms of rest

    onMessageThread ([&]
    {
        writeScreenshot (snapshot (*window->editor), "editor-3-learned-with-tooltip");
        // The window is destroyed on the message thread, where it was made.
        window.reset();
    });
}
