#pragma once

// Xvfb runs without a window manager, so the window-manager atoms that the framework only
// looks up (never creates) do not exist, and it then sets a window property under atom 0,
// which the X server rejects as a fatal error. Creating those atoms first, on a connection
// kept open for the whole run so that the server keeps them, lets windows open there.
// Linking this file creates them before main whenever DISPLAY is set; calling it again is free.
// Returns false when there is no display.
bool createWindowManagerAtoms();
