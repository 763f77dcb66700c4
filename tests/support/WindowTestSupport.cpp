/*
 * Helpers for window tests that run on their own thread while the real message loop runs on the
 * main thread. callSync posts a call to that loop and blocks until it has run, which also means
 * messages queued before it have been handled. Snapshots and screenshots let the tests check and
 * save what was painted.
 */
#include "WindowTestSupport.h"

#include <juce_events/juce_events.h>

namespace vandel::test
{
juce::Image snapshot (juce::Component& c)
{
    // Covers the whole component, children included, at scale 1.
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

void onMessageThread (const std::function<void()>& fn)
{
    juce::MessageManager::callSync (fn);
}

void pumpMessages (int milliseconds)
{
    // The sleep lets timers and paints run on the main thread; the empty call returns only once
    // the loop has reached it.
    juce::Thread::sleep (milliseconds);
    onMessageThread ([] {});
}

juce::File writeScreenshot (const juce::Image& image, const juce::String& name)
{
    const juce::File dir (VANDEL_SCREENSHOT_DIR);
    dir.createDirectory();
    const auto file = dir.getChildFile (name + ".png");
    // Deleting first means a failed write leaves no stale image. The file is returned even if it
    // could not be opened.
    file.deleteFile();

    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (out.openedOk())
        png.writeImageToStream (image, out);

    return file;
}

::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // The tolerance is inclusive: 2 accepts 0x80 against 0x82.
    const auto near = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };

    if (near (actual.getAlpha(), expected.getAlpha()) && near (actual.getRed(), expected.getRed())
        && near (actual.getGreen(), expected.getGreen()) && near (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "got 0x" << actual.toDisplayString (true) << ", expected 0x"
                                         << expected.toDisplayString (true) << " within " << tolerance;
}
} // namespace vandel::test
