/*
 * Routes messages and questions to whichever implementation is installed and supplies the answers
 * used when nobody can reply. The free functions look the implementation up on each call through
 * one atomic pointer, where null stands for the headless object, so callers need no set-up first.
 * Headless runs answer with the default button and batch runs with the safe one; both write the
 * text to standard error. The check box flags go to the registry store and do not depend on the
 * installed implementation.
 */
#include "common/UserInterface.h"

#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>

#include "common/RegistryHelpers.h"
#include "common/Texts.h"

namespace kx {

void UserInterface::Wait(std::uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

namespace {

HeadlessUserInterface& Headless()
{
    // Allocated once and never deleted, so the reference stays valid even for messages shown while
    // static objects are being destroyed.
    static auto* headless = new HeadlessUserInterface;
    return *headless;
}

std::atomic<UserInterface*>& Installed()
{
    static std::atomic<UserInterface*> installed{nullptr};
    return installed;
}

const std::string kCheckboxKey = std::string(kKernelProfileKey) + "\\Checkbox";

} // namespace

int DefaultButton(unsigned style)
{
    // The row is the button set's value, 0 to 5, and 0 marks an absent button, since real button
    // values start at 1.
    static const int kSets[][3] = {
        {kButtonOk, 0, 0},                          // kMsgOk
        {kButtonOk, kButtonCancel, 0},              // kMsgOkCancel
        {kButtonAbort, kButtonRetry, kButtonIgnore}, // kMsgAbortRetryIgnore
        {kButtonYes, kButtonNo, kButtonCancel},     // kMsgYesNoCancel
        {kButtonYes, kButtonNo, 0},                 // kMsgYesNo
        {kButtonRetry, kButtonCancel, 0},           // kMsgRetryCancel
    };
    const unsigned set = style & kMsgButtonsMask;
    // The mask lets through 0 to 15 but the table has six rows, so values from 6 up must stop
    // here.
    if (set >= std::size(kSets))
        return kButtonOk;
    const unsigned which = (style & kMsgDefaultMask) == kMsgDefaultButton2   ? 1
                           : (style & kMsgDefaultMask) == kMsgDefaultButton3 ? 2
                                                                             : 0;
    const int button = kSets[set][which];
    // For kMsgYesNo | kMsgDefaultButton3 the row is 4 and the column 2, which holds 0, so the
    // answer falls back to kButtonYes.
    return button != 0 ? button : kSets[set][0];
}

namespace {

void WriteToStandardError(const std::string& text, const std::string& caption)
{
    std::cerr << (caption.empty() ? std::string() : caption + ": ") << text << '\n';
}

} // namespace

int SafeButton(unsigned style)
{
    switch (style & kMsgButtonsMask) {
    case kMsgOkCancel:
    case kMsgYesNoCancel:
    case kMsgRetryCancel:
        return kButtonCancel;
    case kMsgYesNo:
        return kButtonNo;
    case kMsgAbortRetryIgnore:
        return kButtonAbort;
    default:
        return kButtonOk;
    }
}

int HeadlessUserInterface::ShowMessage(const std::string& text, const std::string& caption,
                                       unsigned style)
{
    WriteToStandardError(text, caption);
    return DefaultButton(style);
}

int BatchUserInterface::ShowMessage(const std::string& text, const std::string& caption, unsigned style)
{
    WriteToStandardError(text, caption);
    return SafeButton(style);
}

void BatchUserInterface::KeepMessage(const std::string& text, const std::string& caption)
{
    WriteToStandardError(text, caption);
}

int HeadlessUserInterface::MessageBoxWithDontShowAgain(const std::string& text,
                                                       const std::string& caption, unsigned style,
                                                       bool& /*checked*/,
                                                       const std::string& /*checkText*/)
{
    // A virtual call: in a batch run it reaches the override in BatchUserInterface, so these
    // questions get the safe answer too.
    return ShowMessage(text, caption, style);
}

ScreenMetrics HeadlessUserInterface::GetScreenMetrics()
{
    return {};
}

void SetUserInterface(UserInterface* ui)
{
    Installed().store(ui);
    if (ui)
        SetRegistryNoticeHandler([](const std::string& text) {
            // The interface is looked up when a notice arrives, not captured here, so the notice
            // goes to the one installed at that moment.
            kx::ShowMessage(text, LoadStr(288), kMsgOk | kMsgIconWarning);
        });
    else
        SetRegistryNoticeHandler({});
}

UserInterface& CurrentUserInterface()
{
    UserInterface* ui = Installed().load();
    return ui ? *ui : Headless();
}

bool AskText(const std::string& prompt, const std::string& caption, std::string& text)
{
    return CurrentUserInterface().AskText(prompt, caption, text);
}

int ShowMessage(const std::string& text, const std::string& caption, unsigned style)
{
    return CurrentUserInterface().ShowMessage(text, caption, style);
}

int MessageBoxWithDontShowAgain(const std::string& text, const std::string& caption,
                                unsigned style, bool& checked, const std::string& checkText)
{
    return CurrentUserInterface().MessageBoxWithDontShowAgain(text, caption, style, checked, checkText);
}

bool GetCheckboxFlag(const std::string& name)
{
    int value = 0;
    // A failed read counts as a flag that is not set.
    return ReadRegistryDword(HKEY_CURRENT_USER, kCheckboxKey, name, value) == kRegValueDone && value == 1;
}

int SetCheckboxFlag(const std::string& name, int value)
{
    return WriteRegistryDword(HKEY_CURRENT_USER, kCheckboxKey, name, value);
}

} // namespace kx
