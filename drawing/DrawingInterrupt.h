#pragma once

#include <cstdint>
#include <functional>

namespace kx {

// A full picture of a large scene takes seconds in software OpenGL: a view
// on screen that drew it in one go would hold the program, so that a dialog
// opening over it stays blank and the keys typed into it are lost. While an
// interrupt is installed the drawings ask it between slices of primitives
// whether the user waits for the program (a key, a click, a window to
// paint); once it answers yes, every drawing stops where it is and the view
// draws its picture again later.
class DrawingInterrupt {
public:
    // userWaiting is asked once every kSlice primitives.
    explicit DrawingInterrupt(std::function<bool()> userWaiting);
    ~DrawingInterrupt();
    DrawingInterrupt(const DrawingInterrupt&) = delete;
    DrawingInterrupt& operator=(const DrawingInterrupt&) = delete;

    // Whether the draw stopped before it was whole.
    bool Interrupted() const;

    // About a millisecond of software drawing.
    static constexpr std::int64_t kSlice = 4096;
};

namespace drawing_interrupt {
struct State {
    const std::function<bool()>* userWaiting = nullptr;
    std::int64_t count = 0;
    bool stopped = false;
};
inline State state;
bool Ask();
} // namespace drawing_interrupt

// Called by the drawing loops once per primitive: false once the draw is to
// stop. Without an interrupt installed, always true.
inline bool KeepDrawing()
{
    auto& s = drawing_interrupt::state;
    if (!s.userWaiting)
        return true;
    if (s.stopped)
        return false;
    if (++s.count < DrawingInterrupt::kSlice)
        return true;
    return drawing_interrupt::Ask();
}

} // namespace kx
