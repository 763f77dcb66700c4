#include "BareDisplay.h"

#include <X11/Xlib.h>

#include <initializer_list>

namespace vandel::test
{
namespace
{
Display* keptDisplay()
{
    static Display* const display = XOpenDisplay (nullptr);
    return display;
}
} // namespace

void prepareBareDisplay()
{
    auto* display = keptDisplay();

    if (display == nullptr)
        return;

    for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                        "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                        "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_FRAME_EXTENTS",
                        "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_NET_WM_MOVERESIZE", "_NET_WM_STATE_FULLSCREEN" })
        XInternAtom (display, name, False);

    XSync (display, False);
}

void movePointerTo (int x, int y)
{
    if (auto* display = keptDisplay())
    {
        XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, x, y);
        XSync (display, False);
    }
}
} // namespace vandel::test
