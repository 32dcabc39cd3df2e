#include "wizard/script/KxScriptEngine.h"

#include <chrono>

// The interrupt flag stands apart from the engines' factory, so that the
// VBScript interpreter's own sources build without the rest of the kernel.
namespace kx::KxScript {

namespace {

// One script runs at a time, on the program's one thread.
struct InterruptState {
    int depth = 0;
    bool stop = false;
    bool pumping = false;
    std::chrono::steady_clock::time_point lastPump;
    std::function<void(bool)> pump;
};

InterruptState& Interrupt()
{
    static InterruptState state;
    return state;
}

} // namespace

void ScriptInterrupt::RequestStop()
{
    if (Interrupt().depth > 0)
        Interrupt().stop = true;
}

bool ScriptInterrupt::Interrupted()
{
    InterruptState& state = Interrupt();
    if (state.stop || !state.pump || state.pumping)
        return state.stop;
    const auto now = std::chrono::steady_clock::now();
    if (now - state.lastPump >= std::chrono::milliseconds(50)) {
        state.pumping = true;
        state.pump(false);
        state.pumping = false;
        state.lastPump = std::chrono::steady_clock::now();
    }
    return state.stop;
}

bool ScriptInterrupt::Stopping()
{
    return Interrupt().stop;
}

bool ScriptInterrupt::Running()
{
    return Interrupt().depth > 0;
}

void ScriptInterrupt::SetPump(std::function<void(bool ended)> pump)
{
    Interrupt().pump = std::move(pump);
}

ScriptRunScope::ScriptRunScope()
{
    InterruptState& state = Interrupt();
    if (state.depth++ == 0) {
        state.stop = false;
        state.lastPump = std::chrono::steady_clock::now();
    }
}

ScriptRunScope::~ScriptRunScope()
{
    InterruptState& state = Interrupt();
    if (--state.depth == 0) {
        state.stop = false;
        if (state.pump)
            state.pump(true);
    }
}

} // namespace kx::KxScript
