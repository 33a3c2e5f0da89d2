#pragma once

// Xvfb runs without a window manager, so the window-manager atoms that the framework only
// looks up (never creates) do not exist, and it then sets a window property under atom 0,
// which the X server rejects as a fatal error. Creating those atoms first, on a connection
// kept open for the whole run so that the server does not reset, lets windows open there.
// Returns false when there is no display.
bool createWindowManagerAtoms();
