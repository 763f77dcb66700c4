#pragma once

namespace vandel::test
{
// A bare X server (Xvfb without a window manager) lacks the atoms a desktop's window manager
// interns, and JUCE's window creation then fails; this interns them and keeps the connection
// open so the server does not reset. Does nothing without a display.
void prepareBareDisplay();

// Moves the X pointer, as a user's mouse would; false without a display. A bare server has no
// input either: JUCE reads the events queued on its connection only when new data arrives, so a
// pointer move over its windows also keeps that queue from piling up.
bool movePointerTo (int screenX, int screenY);
} // namespace vandel::test
