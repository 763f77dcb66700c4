/*
 * Publishes a stepped set of display values into a processor and builds its editor. The tests read
 * editor internals through VandelEditorProbe and compare pictures exactly with samePixels. One
 * test repaints only the regions a tick reports, on top of the previous frame, and expects the
 * fresh full snapshot. One paints a single editor at several scales and expects what a new editor
 * paints at each. One compares the curve's backdrop drawn in the window's layer with the curve
 * drawing it itself.
 */
#include "EditorTestSupport.h"

using namespace vandel::test;

namespace
{
    // A learned voice with rings and all four live moves; step moves every value a tick shows.
    void publish (DisplayValues& d, int step)
    {
        // Every moving value is linear in step, so step 0 is the baseline and each later step
        // shifts all of them together.
        const auto s = (float) step;

        for (int i = 0; i < kNumEqBands; ++i)
            d.staticGainDb[i] = (float) ((i * 7) % 5) - 2.0f + 0.3f * s;

        const float rings[kMaxRings] { 420.0f, 1250.0f, 3100.0f, 6800.0f };
        // Ring frequencies and their -4 to -7 dB gains ignore step, so the rings stay put while
        // the live moves change.
        for (int i = 0; i < kMaxRings; ++i)
        {
            d.ringFreqHz[i] = rings[i];
            d.ringGainDb[i] = -4.0f - (float) i;
        }

        d.mudGainDb = -3.2f + 0.4f * s;
        d.honkGainDb = -2.1f;
        d.presenceGainDb = 2.4f - 0.5f * s;
        d.airGainDb = 3.0f;
        d.mudHoldDb = -4.0f + 0.2f * s;
        d.airHoldDb = 3.4f;
        // Learned time runs from 20 s at step 0 to 32 s at step 3.
        d.learnedSeconds = 20.0f + 4.0f * s;
        d.voiceHeard = true;
        d.inputLevel = 0.3f + 0.2f * s;
    }

    ::testing::AssertionResult samePixels (const juce::Image& actual, const juce::Image& expected)
    {
        // A size mismatch is reported before any pixel is read, because the loop indexes both
        // images with the first one's bounds.
        if (actual.getBounds() != expected.getBounds())
            return ::testing::AssertionFailure() << "sizes " << actual.getBounds().toString().toStdString()
                                                 << " and " << expected.getBounds().toString().toStdString();

        const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (expected, juce::Image::BitmapData::readOnly);
        int differing = 0;
        juce::Rectangle<int> where;

        // The first differing pixel seeds a 1x1 rectangle and each later one is unioned in;
        // differences at (3, 4) and (10, 2) give the box (3, 2, 8, 3).
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (a.getPixelColour (x, y) != b.getPixelColour (x, y))
                    where = differing++ == 0 ? juce::Rectangle<int> (x, y, 1, 1) : where.getUnion ({ x, y, 1, 1 });

        // There is no tolerance: one channel off by one fails.
        if (differing == 0)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << differing << " pixels differ within " << where.toString().toStdString();
    }
}

// What the window shows after a tick, repainting only its regions over the last frame, is the full picture.
TEST (EditorRepaint, TickRegionsOverTheLastFrameGiveTheFullPicture)
{
    VandelProcessor processor;
    publish (processor.display, 0);

    onMessageThread ([&]
    {
        std::unique_ptr<VandelEditor> e (dynamic_cast<VandelEditor*> (processor.createEditor()));
        // The snapshot is converted to ARGB so a Graphics can paint into it and its pixels can be
        // compared with later snapshots.
        auto frame = snapshot (*e).convertedToFormat (juce::Image::ARGB);

        for (int step = 1; step <= 3; ++step)
        {
            publish (processor.display, step);
            VandelEditorProbe::tick (*e);

            {
                juce::Graphics g (frame);
                // Only the reported regions are repainted, so anything the tick changed outside
                // them stays stale and shows up as differing pixels.
                g.reduceClipRegion (VandelEditorProbe::tickRegions (*e));
                e->paintEntireComponent (g, true);
            }

            // frame carries over to the next step, so a missed region keeps failing until a later
            // region covers it.
            EXPECT_TRUE (samePixels (frame, snapshot (*e))) << "after tick " << step;
        }
    });
}

// The same editor painted at one scale and then at others gives what a fresh editor gives at each.
TEST (EditorRepaint, PaintingAtAnotherScaleGivesThatScalesPicture)
{
    VandelProcessor processor;
    publish (processor.display, 1);

    onMessageThread ([&]
    {
        std::unique_ptr<VandelEditor> e (dynamic_cast<VandelEditor*> (processor.createEditor()));

        // Ending at 1.0 again checks that painting at 2.0 and 1.5 left nothing behind that alters
        // the 1.0 picture.
        for (const auto scale : { 1.0f, 2.0f, 1.5f, 1.0f })
        {
            const auto painted = e->createComponentSnapshot (e->getLocalBounds(), true, scale);
            std::unique_ptr<VandelEditor> fresh (dynamic_cast<VandelEditor*> (processor.createEditor()));
            EXPECT_TRUE (samePixels (painted, fresh->createComponentSnapshot (fresh->getLocalBounds(), true, scale)))
                << "at scale " << scale;
        }
    });
}

// The curve's backdrop drawn once into the window's layer gives the pixels the curve gives drawing it itself.
TEST (EditorRepaint, CurveBackdropInTheLayerGivesTheCurvesOwnPixels)
{
    VandelProcessor processor;
    publish (processor.display, 2);

    onMessageThread ([&]
    {
        std::unique_ptr<VandelEditor> inLayer (dynamic_cast<VandelEditor*> (processor.createEditor()));
        std::unique_ptr<VandelEditor> ownBackdrop (dynamic_cast<VandelEditor*> (processor.createEditor()));
        // The default editor must draw the backdrop below; otherwise both editors would draw it
        // the same way.
        ASSERT_TRUE (VandelEditorProbe::curve (*inLayer).isBackdropDrawnBelow());
        VandelEditorProbe::curve (*ownBackdrop).setBackdropDrawnBelow (false);

        for (const auto scale : { 1.0f, 1.5f, 2.0f })
            EXPECT_TRUE (samePixels (inLayer->createComponentSnapshot (inLayer->getLocalBounds(), true, scale),
                                     ownBackdrop->createComponentSnapshot (ownBackdrop->getLocalBounds(), true, scale)))
                << "at scale " << scale;
    });
}
