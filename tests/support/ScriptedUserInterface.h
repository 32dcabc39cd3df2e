#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "common/UserInterface.h"

namespace kxtest {

// A user interface for tests: answers message boxes from a queue of scripted
// buttons (the style's default button when the queue is empty; the check box
// then keeps its state), records every box shown, and reports the screen
// metrics it is given (none until setScreen). Installs itself on
// construction and reinstalls the headless default on destruction.
class ScriptedUserInterface : public kx::UserInterface {
public:
    struct Shown {
        std::string text;
        std::string caption;
        unsigned style = 0;
        bool withCheckBox = false;
        bool checkedOnEntry = false;
        std::string checkText;
        int answer = 0;
    };

    ScriptedUserInterface();
    ~ScriptedUserInterface() override;
    ScriptedUserInterface(const ScriptedUserInterface&) = delete;
    ScriptedUserInterface& operator=(const ScriptedUserInterface&) = delete;

    // The next box is closed with button; a box with a check box leaves it
    // in state checked.
    void answer(int button, bool checked = false);
    void setScreen(kx::ScreenMetrics metrics) { screen_ = metrics; }

    // Every box shown so far, oldest first.
    std::vector<Shown> shown() const;
    // Answers not used yet.
    std::size_t pending() const;

    int ShowMessage(const std::string& text, const std::string& caption, unsigned style) override;
    int MessageBoxWithDontShowAgain(const std::string& text, const std::string& caption,
                                    unsigned style, bool& checked,
                                    const std::string& checkText) override;
    kx::ScreenMetrics GetScreenMetrics() override { return screen_; }
    // Records the wait instead of sleeping.
    void Wait(std::uint32_t milliseconds) override;
    // Every wait asked for so far, oldest first.
    std::vector<std::uint32_t> waits() const;

private:
    int Record(const std::string& text, const std::string& caption, unsigned style,
               bool withCheckBox, bool& checked, const std::string& checkText);

    struct Answer {
        int button;
        bool checked;
    };
    std::deque<Answer> answers_;
    std::vector<Shown> shown_;
    std::vector<std::uint32_t> waits_;
    kx::ScreenMetrics screen_;
    mutable std::mutex mutex_; // workers may show messages too
};

} // namespace kxtest
