/*
 * Small helpers for GUI tests: painting components, saving PNGs and running code on the JUCE
 * message thread.
 */
#include "GuiTestSupport.h"

namespace vandel::test
{
juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

juce::File writeScreenshot (const juce::Image& image, const juce::String& name)
{
    const juce::File dir (VANDEL_SCREENSHOT_DIR);
    dir.createDirectory();
    const auto file = dir.getChildFile (name + ".png");
    // FileOutputStream appends to an existing file, so deleting it first keeps a smaller PNG from
    // leaving an older file's tail behind.
    file.deleteFile();

    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (out.openedOk())
        png.writeImageToStream (image, out);

    return file;
}

void onMessageThread (const std::function<void()>& fn)
{
    juce::MessageManager::callSync (fn);
}

void pumpMessages (int milliseconds)
{
    juce::Thread::sleep (milliseconds);
    // callSync returns only after the message thread has run the empty call, so the loop has
    // caught up with what was queued before it.
    onMessageThread ([] {});
}
} // namespace vandel::test
