/*
 * Keeps the installed question in file storage, with the shared state pointing at it. Ask restarts
 * the slice count and latches the answer; the destructor clears the pointer before it empties the
 * function behind it.
 */
#include "drawing/DrawingInterrupt.h"

#include <utility>

namespace kx {

namespace drawing_interrupt {

bool Ask()
{
    state.count = 0;
    state.stopped = (*state.userWaiting)();
    return !state.stopped;
}

} // namespace drawing_interrupt

namespace {
std::function<bool()> installed;
}

DrawingInterrupt::DrawingInterrupt(std::function<bool()> userWaiting)
{
    installed = std::move(userWaiting);
    drawing_interrupt::state = {installed ? &installed : nullptr, 0, false};
}

DrawingInterrupt::~DrawingInterrupt()
{
    drawing_interrupt::state = {};
    installed = nullptr;
}

bool DrawingInterrupt::Interrupted() const { return drawing_interrupt::state.stopped; }

} // namespace kx
