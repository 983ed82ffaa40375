#pragma once

namespace platform
{

// Whether a window can be shown: on Linux a display is named (X11, Wayland,
// or a Qt platform given); on Windows there is always the desktop.
bool canShowWindows();

// Windows starts a windowed program without a console; one started from a
// command prompt (headless, --help) writes to that prompt's console, unless
// its output is redirected. Nothing to do elsewhere.
void attachParentConsole();

} // namespace platform
