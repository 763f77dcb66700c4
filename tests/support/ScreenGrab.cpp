/*
 * Copies an area of the root window into a JUCE RGB image, through an X connection that is opened
 * and closed on each call.
 */
#include "ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vandel::test
{
juce::Image grabScreen (juce::Rectangle<int> area)
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    juce::Image result;
    const auto screen = DefaultScreen (display);
    // The screen's size is the bounds that the area has to fit inside.
    const juce::Rectangle<int> screenArea (DisplayWidth (display, screen), DisplayHeight (display, screen));
    XSync (display, False);

    // Xlib's default handler ends the process on the error an area outside the screen raises.
    if (! area.isEmpty() && screenArea.contains (area))
        if (auto* shot = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                    (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
        {
            // A software image keeps its pixels in memory, where BitmapData writes them directly.
            result = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false, juce::SoftwareImageType());
            const juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const auto p = XGetPixel (shot, x, y);
                    // The shifts take the masks to be 0xff0000, 0x00ff00 and 0x0000ff, so pixel
                    // 0x336699 gives red 0x33, green 0x66 and blue 0x99.
                    pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((p & shot->red_mask) >> 16),
                                                               (juce::uint8) ((p & shot->green_mask) >> 8),
                                                               (juce::uint8) (p & shot->blue_mask)));
                }

            // XGetImage allocated the image, and XDestroyImage frees it.
            XDestroyImage (shot);
        }

    // The connection closes on every path that opened it; a null image is returned when the area
    // did not fit the screen.
    XCloseDisplay (display);
    return result;
}
} // namespace vandel::test
