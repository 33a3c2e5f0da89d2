#include "tests/support/WindowManagerAtoms.h"

#include <chrono>
#include <cstdlib>
#include <thread>
#include <X11/Xlib.h>

bool createWindowManagerAtoms()
{
    static Display* const display = [] {
        // A virtual display that many test processes reach at once on a loaded machine can turn a
        // connection away for a moment: keep trying for a generous while before giving up, or the
        // window tests would skip themselves as if there were no display.
        auto* d = XOpenDisplay (nullptr);
        const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (d == nullptr && std::chrono::steady_clock::now() < giveUpAt)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            d = XOpenDisplay (nullptr);
        }
        if (d == nullptr)
            return d;

        const char* names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
                                "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
                                "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_NAME", "_NET_WM_ICON", "_NET_WM_PID",
                                "_NET_FRAME_EXTENTS", "_NET_ACTIVE_WINDOW", "_MOTIF_WM_HINTS", "UTF8_STRING" };
        for (auto* name : names)
            XInternAtom (d, name, False);

        XSync (d, False);
        return d;
    }();
    return display != nullptr;
}

namespace
{
// The framework looks the atoms up once, when it first talks to the display, which happens as
// soon as any component exists: so they are made before any test or static object needs them.
struct WindowManagerAtomsFirst
{
    WindowManagerAtomsFirst()
    {
        if (std::getenv ("DISPLAY") != nullptr)
            createWindowManagerAtoms();
    }
};

__attribute__ ((init_priority (102))) WindowManagerAtomsFirst windowManagerAtomsFirst;
} // namespace
