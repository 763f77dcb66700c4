/*
 * Both functions share one X connection, which is opened on first use and never closed; that open
 * connection is what keeps a bare server from resetting.
 */
#include "BareDisplay.h"

#include <X11/Xlib.h>

#include <initializer_list>

namespace vandel::test
{
namespace
{
    Display* testDisplay()
    {
        // The display is opened once, on the first call from either function. It is null when no
        // display is reachable, and it then stays null.
        static Display* const display = XOpenDisplay (nullptr);
        return display;
    }
}

void prepareBareDisplay()
{
    auto* display = testDisplay();

    if (display == nullptr)
        return;

    // With False, XInternAtom creates each atom that the server does not have yet.
    for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                        "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                        "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_FRAME_EXTENTS",
                        "_NET_WORKAREA", "_MOTIF_WM_HINTS", "_NET_WM_MOVERESIZE", "_NET_WM_STATE_FULLSCREEN" })
        XInternAtom (display, name, False);

    // XSync returns once the server has handled the requests, so the atoms exist before any window
    // is created.
    XSync (display, False);
}

bool movePointerTo (int screenX, int screenY)
{
    auto* display = testDisplay();

    if (display == nullptr)
        return false;

    XWarpPointer (display, None, DefaultRootWindow (display), 0, 0, 0, 0, screenX, screenY);
    // The warp has reached the server by the time this returns true.
    XSync (display, False);
    return true;
}
} // namespace vandel::test
