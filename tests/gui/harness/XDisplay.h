#pragma once

// A connection of a test's own to the X server the program under test uses,
// closed when it goes: for what wxUIActionSimulator and wx cannot ask.

#include <memory>

#include <X11/Xlib.h>

namespace kxtest {

struct XDisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using XDisplay = std::unique_ptr<Display, XDisplayCloser>;

// Null where no X server answers.
inline XDisplay OpenXDisplay()
{
    return XDisplay(XOpenDisplay(nullptr));
}

} // namespace kxtest
