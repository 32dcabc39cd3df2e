/*
 * Stands in for the user in tests: both kinds of message box go through Record, which takes the
 * next scripted answer and keeps a record of the box. One mutex guards the answers, the boxes
 * shown and the waits, and the getters return copies made under it, so a test can look while
 * worker threads ask.
 */
#include "support/ScriptedUserInterface.h"

namespace kxtest {

ScriptedUserInterface::ScriptedUserInterface()
{
    kx::SetUserInterface(this);
}

ScriptedUserInterface::~ScriptedUserInterface()
{
    kx::SetUserInterface(nullptr);
}

void ScriptedUserInterface::answer(int button, bool checked)
{
    std::lock_guard guard(mutex_);
    answers_.push_back({button, checked});
}

std::vector<ScriptedUserInterface::Shown> ScriptedUserInterface::shown() const
{
    std::lock_guard guard(mutex_);
    return shown_;
}

std::size_t ScriptedUserInterface::pending() const
{
    std::lock_guard guard(mutex_);
    return answers_.size();
}

int ScriptedUserInterface::ShowMessage(const std::string& text, const std::string& caption,
                                       unsigned style)
{
    bool unused = false;
    return Record(text, caption, style, false, unused, {});
}

int ScriptedUserInterface::MessageBoxWithDontShowAgain(const std::string& text,
                                                       const std::string& caption, unsigned style,
                                                       bool& checked, const std::string& checkText)
{
    return Record(text, caption, style, true, checked, checkText);
}

int ScriptedUserInterface::Record(const std::string& text, const std::string& caption,
                                  unsigned style, bool withCheckBox, bool& checked,
                                  const std::string& checkText)
{
    std::lock_guard guard(mutex_);
    // Filled in before checked is changed, so it keeps the caller's state on entry. The default
    // button stands as the answer unless a scripted one replaces it.
    Shown shown{text, caption, style, withCheckBox, checked, checkText, kx::DefaultButton(style)};
    if (!answers_.empty()) {
        shown.answer = answers_.front().button;
        // A box without a check box still uses up the whole scripted answer; its checked part is
        // then ignored.
        if (withCheckBox)
            checked = answers_.front().checked;
        answers_.pop_front();
    }
    shown_.push_back(shown);
    return shown.answer;
}

void ScriptedUserInterface::Wait(std::uint32_t milliseconds)
{
    std::lock_guard<std::mutex> lock(mutex_);
    waits_.push_back(milliseconds);
}

std::vector<std::uint32_t> ScriptedUserInterface::waits() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return waits_;
}

} // namespace kxtest
