#include "WindowManagerAtoms.h"
#include <cstdlib>
#include <X11/Xlib.h>

bool createWindowManagerAtoms()
{
    static Display* const display = [] {
        auto* d = XOpenDisplay (nullptr);
        if (d == nullptr)
            return d;
        const char* names[] = { "WM_PROTOCOLS",          "WM_TAKE_FOCUS",        "WM_DELETE_WINDOW",
                                "_NET_WM_PING",          "WM_CHANGE_STATE",      "WM_STATE",
                                "_NET_WM_WINDOW_TYPE",   "_NET_WM_STATE",        "_NET_WM_STATE_HIDDEN",
                                "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO" };
        for (auto* name : names)
            XInternAtom (d, name, False);
        XSync (d, False);
        return d;
    }();
    return display != nullptr;
}

namespace
{
// The framework looks the atoms up once, when it first talks to the display, so they must
// exist before any test of this binary touches it.
const bool atomsCreatedAtStart = std::getenv ("DISPLAY") != nullptr && createWindowManagerAtoms();
} // namespace
