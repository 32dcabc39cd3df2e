#pragma once

// A window manager on a window test's X server, started by the test: where
// a desktop's frames and focus matter.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness/XDisplay.h"

namespace kxtest {

// A window manager on the test's display for as long as it lives, as on a
// desktop: the frame it puts round a window takes room the window asked
// for only when the window does not allow for it.
class WindowManager {
public:
    WindowManager()
    {
        char name[] = "openbox";
        char option[] = "--sm-disable";
        char* argv[] = {name, option, nullptr};
        if (posix_spawnp(&pid_, name, nullptr, nullptr, argv, environ) != 0)
            pid_ = -1;
    }
    ~WindowManager()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Once it has taken charge of the screen.
    bool Managing() const
    {
        auto display = OpenXDisplay();
        if (pid_ <= 0 || !display)
            return false;
        const Atom check = XInternAtom(display.get(), "_NET_SUPPORTING_WM_CHECK", True);
        if (check == None)
            return false;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(display.get(), DefaultRootWindow(display.get()), check, 0, 1, False,
                                              XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                           count == 1;
        if (data)
            XFree(data);
        return found;
    }

private:
    pid_t pid_ = -1;
};

} // namespace kxtest
