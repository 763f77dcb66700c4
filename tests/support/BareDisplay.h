#pragma once

namespace vandel::test
{
// A bare X server (Xvfb without a window manager) lacks the atoms a desktop's window manager
// interns, and JUCE's window creation then fails; this interns them and keeps the connection
// open so the server does not reset. Does nothing without a display.
void prepareBareDisplay();
} // namespace vandel::test
