// Process-wide preparations that must happen before main() starts the framework.
#include <X11/Xlib.h>

#include <cstdlib>
#include <filesystem>
#include <stdlib.h>
#include <string>

namespace
{
// Opening the editor makes a preset folder under the home folder: keep the user's untouched.
struct HomeSandbox
{
    HomeSandbox()
    {
        char pattern[] = "/tmp/tarsine-editor-test-XXXXXX";
        if (::mkdtemp (pattern) == nullptr)
            std::abort();
        home = pattern;
        ::setenv ("HOME", pattern, 1);
        ::unsetenv ("XDG_CONFIG_HOME");
    }

    ~HomeSandbox()
    {
        std::error_code ignored;
        std::filesystem::remove_all (home, ignored);
    }

    std::string home;
};

// A bare X server without a window manager has not interned the window-manager atoms, and the
// framework only looks them up: make them exist before it does, and keep this connection open
// so that the server keeps them.
struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        if (std::getenv ("DISPLAY") == nullptr || (display = XOpenDisplay (nullptr)) == nullptr)
            return;

        const char* names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR",
                                "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_DIALOG",
                                "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_NAME", "_NET_WM_ICON", "_NET_WM_PID",
                                "_NET_FRAME_EXTENTS", "_NET_ACTIVE_WINDOW", "_MOTIF_WM_HINTS", "UTF8_STRING" };

        for (auto* name : names)
            XInternAtom (display, name, False);

        XSync (display, False);
    }

    Display* display = nullptr;
};

__attribute__ ((init_priority (101))) HomeSandbox homeSandbox;
__attribute__ ((init_priority (102))) WindowManagerAtoms windowManagerAtoms;
} // namespace
