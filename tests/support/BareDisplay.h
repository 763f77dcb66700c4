#pragma once

namespace vandel::test
{
// A bare X server (Xvfb without a window manager) lacks the atoms a desktop's window manager
// interns, and JUCE's window creation then fails; this interns them and keeps the connection
// open so the server does not reset. Does nothing without a display.
void prepareBareDisplay();

// A bare X server has no input either. JUCE reads the events queued on its connection only when new
// data arrives there, and its own XSync calls leave events queued that then pile up; moving the pointer
// onto its windows brings such data. Does nothing without a display.
void movePointerTo (int x, int y);
} // namespace vandel::test
