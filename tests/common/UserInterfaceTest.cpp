/*
 * Checks how messages reach the installed user interface and which button each kind of interface
 * answers with. With none installed the style's default button is the answer, the batch interface
 * picks the button that does not go on, and the scripted one replays queued answers and records
 * what it was shown. The installed interface is shared by the whole process, so a test that
 * installs a local object has to take it out before that object goes away.
 */
#include "common/UserInterface.h"

#include <gtest/gtest.h>

#include "platform/Registry.h"
#include "support/ScopedRegistry.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace kx {
namespace {

TEST(UserInterface, DefaultButtonFollowsTheStyle)
{
    struct Case {
        unsigned style;
        int button;
    };
    // The default flag counts positions within the style's own buttons, so the second one is
    // Cancel, No or Retry depending on the style. Icon flags must not disturb the choice.
    const Case cases[] = {
        {kMsgOk, kButtonOk},
        {kMsgOkCancel | kMsgIconQuestion, kButtonOk},
        {kMsgOkCancel | kMsgDefaultButton2, kButtonCancel},
        {kMsgYesNo | kMsgDefaultButton2, kButtonNo},
        {kMsgYesNoCancel | kMsgDefaultButton3, kButtonCancel},
        {kMsgAbortRetryIgnore | kMsgDefaultButton2, kButtonRetry},
        {kMsgRetryCancel, kButtonRetry},
        {kMsgYesNo | kMsgDefaultButton3, kButtonYes}, // no third button
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultButton(c.style), c.button) << std::hex << c.style;
}

TEST(UserInterface, HeadlessAnswersWithTheDefaultButton)
{
    // Null selects the headless behaviour, which writes its messages to stderr; the capture has to
    // start before the first message.
    SetUserInterface(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessage("Save changes?", "Question", kMsgYesNoCancel | kMsgDefaultButton2), kButtonNo);
    // Starts as true, so the check below would notice an answer that cleared the box.
    bool checked = true;
    EXPECT_EQ(MessageBoxWithDontShowAgain("Note", "Info", kMsgOk, checked, "Don't show"), kButtonOk);
    EXPECT_TRUE(checked);
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_NE(output.find("Save changes?"), std::string::npos);
    // A width of 0 stands for having no screen.
    EXPECT_EQ(CurrentUserInterface().GetScreenMetrics().width, 0);
}

TEST(UserInterface, TheBatchRunTakesTheSafeAnswerAndWritesEveryMessage)
{
    struct Case {
        unsigned style;
        int button;
    };
    // Whatever the default: a question never goes on with what nobody asked for.
    const Case cases[] = {
        {kMsgOk | kMsgIconWarning, kButtonOk},
        {kMsgOkCancel, kButtonCancel},
        {kMsgYesNo, kButtonNo},
        {kMsgYesNo | kMsgDefaultButton2, kButtonNo},
        {kMsgYesNoCancel, kButtonCancel},
        {kMsgRetryCancel, kButtonCancel},
        {kMsgAbortRetryIgnore | kMsgDefaultButton3, kButtonAbort},
    };
    BatchUserInterface batch;
    // Only the address is handed over and batch lives on this stack, so it is taken out again
    // below.
    SetUserInterface(&batch);
    testing::internal::CaptureStderr();
    for (const auto& c : cases)
        EXPECT_EQ(ShowMessage("Proceed anyway?", "Warning", c.style), c.button) << std::hex << c.style;
    bool checked = false;
    EXPECT_EQ(MessageBoxWithDontShowAgain("Use the found file?", "Geometry Error", kMsgYesNo, checked, "All"),
              kButtonNo);
    CurrentUserInterface().KeepMessage("The feedrate should be larger than 0.", "Validation Of Part 'Top'");
    const std::string output = testing::internal::GetCapturedStderr();
    // Also needed for the last check, which wants the behaviour without the batch interface.
    SetUserInterface(nullptr);
    EXPECT_NE(output.find("Warning: Proceed anyway?\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Geometry Error: Use the found file?\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Validation Of Part 'Top': The feedrate should be larger than 0.\n"), std::string::npos)
        << output;

    // Elsewhere a kept message stays with its caller.
    testing::internal::CaptureStderr();
    CurrentUserInterface().KeepMessage("kept", "Caption");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(UserInterface, ScriptedAnswersAndRecordsWhatWasShown)
{
    // Receives messages from its construction on; no call to SetUserInterface is needed here.
    kxtest::ScriptedUserInterface ui;
    // Answers are used up in the order they were queued; the second one also ticks the check box.
    ui.answer(kButtonCancel);
    ui.answer(kButtonOk, true);
    EXPECT_EQ(ShowMessage("first", "c1", kMsgOkCancel), kButtonCancel);
    bool checked = false;
    EXPECT_EQ(MessageBoxWithDontShowAgain("second", "c2", kMsgOkCancel, checked, "Don't show this message again."),
              kButtonOk);
    EXPECT_TRUE(checked);
    EXPECT_EQ(ShowMessage("third", "c3", kMsgYesNo), kButtonYes); // queue empty: default
    const auto shown = ui.shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].text, "second");
    EXPECT_TRUE(shown[1].withCheckBox);
    // The record keeps the box as it was passed in, although the answer then set it to true.
    EXPECT_FALSE(shown[1].checkedOnEntry);
    EXPECT_EQ(shown[1].checkText, "Don't show this message again.");
    EXPECT_EQ(ui.pending(), 0u);
}

TEST(UserInterface, RegistryNoticesReachTheInstalledInterface)
{
    kxtest::ScopedRegistry registry;
    // Created before the registry is read again, so the notice finds it installed.
    kxtest::ScriptedUserInterface ui;
    kxtest::WriteFileBytes(registry.currentUserFile(), "not a registry file\n");
    // The broken content is written first, since reload is what makes the registry look at the
    // file again.
    registry.reload();
    RegKey key;
    // An unreadable file acts like one without the key, and the user is told once.
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software", key), RegError::NotFound);
    const auto shown = ui.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("HKEY_CURRENT_USER.reg"), std::string::npos) << shown[0].text;
    EXPECT_EQ(shown[0].caption, "Error");
}

} // namespace
} // namespace kx
