#pragma once

#include <cstdint>

// The main window as the kernel reaches it: window messages by number, sent
// (the caller waits for the answer) or posted (handled later on the
// user-interface thread). Both deliverables run in one process, so the
// kernel finds the main window's target through the window itself
// (common/wx/MessageTargetLink.h).
namespace kx {

inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_COMMAND = 0x0111;
inline constexpr std::uint32_t WM_USER = 0x0400;
inline constexpr std::uint32_t WM_APP = 0x8000;
// To the main window: a simulation has paused (wParam 1), and the window is
// open for viewing until it goes on (wParam 0).
inline constexpr std::uint32_t kMsgSimulationPaused = WM_APP + 11;

// The commands keep the system's numbers; wx takes ids below 32767 only, so
// each command is known to wx (in either deliverable's menus) by its number
// less this offset.
inline constexpr int kWxCommandOffset = 30000;
constexpr int WxIdOf(int command) { return command - kWxCommandOffset; }
constexpr int CommandOfWxId(int id) { return id + kWxCommandOffset; }

class IMessageTarget {
public:
    // Handles the message now and answers its result.
    virtual std::int64_t SendMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) = 0;
    // Handles the message once the current event is done.
    virtual void PostMessage(std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) = 0;

protected:
    ~IMessageTarget() = default;
};

} // namespace kx
