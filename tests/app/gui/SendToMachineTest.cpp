// Sending to the machine from the program's menu with the kernel built
// beside it, the output device a pseudo-terminal: the NC file dialog sends
// the file dropped on its name or chosen with Browse byte for byte, and
// nothing after Cancel in the file chooser or in the dialog itself; Cancel
// in the toolpaths dialog sends nothing.
#include <gtest/gtest.h>

#include "ModalAnswers.h"
#include "ProgramWithKernel.h"

#include <fstream>

#include <wx/dnd.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "common/RegistryHelpers.h"
#include "support/PtyPair.h"

namespace {

using namespace kx;

// Ids given to RunCommand: 32825 opens the dialog titled "Send NC Program File To Machine", 32879
// the one titled "Send Toolpaths To Machine".
constexpr int kSendNCProgram = 32825;
constexpr int kSendToolpaths = 32879;

// The program with its NC output going to a pseudo-terminal.
class SendToMachine : public kxtest::ProgramWithKernel {
protected:
    // The device name has to be in the profile before the base SetUp runs, so that whatever it
    // starts finds the pseudo-terminal there. If the pair could not be opened, the assertion
    // leaves SetUp first and googletest skips the test body.
    void SetUp() override
    {
        ASSERT_FALSE(pty.path().empty());
        KernelProfile().WriteString("Preferences General", "NCOutputDevice", pty.path());
        ProgramWithKernel::SetUp();
    }
    // Made with the fixture, so its path is known before SetUp. Each test has a fixture of its own
    // and so starts with a line that carries no bytes of another test.
    kxtest::PtyPair pty;
};

// Gives the first text control that WindowsOf lists in the dialog, or null when there is none. It
// relies on the file name being that first one.
wxTextCtrl* NameBox(wxDialog& dialog)
{
    for (wxWindow* w : kxtest::WindowsOf(&dialog))
        if (auto* text = dynamic_cast<wxTextCtrl*>(w))
            return text;
    return nullptr;
}

TEST_F(SendToMachine, TheFileDroppedOnTheNameIsSentByteForByte)
{
    // Text with CR LF line ends, followed by each byte value from 0 to 255: 19 + 256 = 275 bytes.
    // A conversion of line ends, a stop at the zero byte or a terminal that acts on control
    // characters would change what arrives.
    std::string bytes = "%\r\nG21\r\nG0 X1.000\r\n";
    for (int c = 0; c < 256; ++c)
        bytes += static_cast<char>(c);
    const std::filesystem::path file = dir / "dropped.nc";
    // The temporary stream is closed at the end of this statement, so the whole file is on disk
    // before the dialog opens it.
    std::ofstream(file, std::ios::binary) << bytes;

    // Each flag starts as the opposite of what is expected, so a handler that stops early cannot
    // pass for a good result.
    bool sendAtFirst = true, noticeAtFirst = true, sendAfterDrop = false, noticeAfterDrop = false;
    wxString dropped;
    // The handler must be in place before RunCommand, which shows the dialog. A failed ASSERT in
    // it leaves only the lambda, so the values are copied out and checked after the command has
    // returned.
    kxtest::WhenModalTitled dialog("Send NC Program File To Machine", [&](wxDialog& d) {
        wxTextCtrl* name = NameBox(d);
        ASSERT_NE(name, nullptr);
        wxWindow* notice = d.FindWindow(XRCID("IDC_SEND_NOTICE"));
        ASSERT_NE(notice, nullptr);
        sendAtFirst = d.FindWindow(wxID_OK)->IsEnabled();
        noticeAtFirst = notice->IsShown();
        // What the desktop's drop does: the name's drop target gets the files.
        auto* target = dynamic_cast<wxFileDropTarget*>(name->GetDropTarget());
        ASSERT_NE(target, nullptr);
        wxArrayString files;
        files.Add(wxString::FromUTF8(file.string()));
        target->OnDropFiles(10, 10, files);
        // Waits because Send may be enabled by a later event and not within OnDropFiles itself.
        ASSERT_TRUE(kxtest::WaitFor([&] { return d.FindWindow(wxID_OK)->IsEnabled(); }));
        dropped = name->GetValue();
        sendAfterDrop = d.FindWindow(wxID_OK)->IsEnabled();
        noticeAfterDrop = notice->IsShown();
        kxtest::Click(d.FindWindow(wxID_OK));
    });
    main->RunCommand(kSendNCProgram);
    ASSERT_TRUE(dialog.ran);
    EXPECT_FALSE(sendAtFirst);
    EXPECT_FALSE(noticeAtFirst);
    EXPECT_TRUE(sendAfterDrop);
    EXPECT_TRUE(noticeAfterDrop);
    EXPECT_EQ(dropped.utf8_string(), file.string());
    EXPECT_EQ(pty.Drain(), bytes);
}

TEST_F(SendToMachine, BrowseNamesTheFileAndOnlySendSendsIt)
{
    const std::string bytes = "%\r\nG21\r\nG0 Z5.000\r\nM30\r\n";
    const std::filesystem::path file = dir / "browsed.nc";
    std::ofstream(file, std::ios::binary) << bytes;

    struct Case {
        const char* name;
        bool choose;      // else Cancel in the file chooser
        int button;       // that ends the send dialog
        bool sent;
    };
    // The case that sends comes last, so its bytes cannot turn up in the two cases that expect an
    // empty line.
    const Case cases[] = {
        {"Browse, Cancel in the chooser", false, wxID_CANCEL, false},
        {"Browse, then Cancel in the dialog", true, wxID_CANCEL, false},
        {"Browse, then Send", true, wxID_OK, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wxString before, after, chooserTitle;
        bool sendEnabled = false, chooserSeen = false;
        kxtest::WhenModalTitled dialog("Send NC Program File To Machine", [&](wxDialog& d) {
            wxWindow* browse = d.FindWindow(XRCID("IDC_SEND_BROWSE"));
            ASSERT_NE(browse, nullptr);
            // The box need not be empty when the dialog opens, so a cancelled chooser is judged by
            // whether the name is still this one.
            before = NameBox(d)->GetValue();
            if (c.choose) {
                // The answer has to exist before the press that opens the chooser. Its title is
                // copied while it is alive, and a title that is not empty shows that the chooser
                // did appear.
                kxtest::FileDialogAnswer answer(file.string());
                kxtest::Press(browse);
                chooserTitle = answer.title;
                chooserSeen = !chooserTitle.empty();
            } else {
                kxtest::FileDialogCancel cancel;
                kxtest::Press(browse);
                chooserSeen = cancel.seen;
            }
            after = NameBox(d)->GetValue();
            sendEnabled = d.FindWindow(wxID_OK)->IsEnabled();
            kxtest::Click(d.FindWindow(c.button));
        });
        main->RunCommand(kSendNCProgram);
        ASSERT_TRUE(dialog.ran);
        EXPECT_TRUE(chooserSeen);
        if (c.choose) {
            EXPECT_EQ(chooserTitle, "Send NC-Program To Machine (" + wxString::FromUTF8(pty.path()) + ")");
        }
        EXPECT_EQ(after, c.choose ? wxString::FromUTF8(file.string()) : before);
        // Holds for all three cases: after a cancelled chooser Send is enabled only if the box
        // already held a name.
        EXPECT_EQ(sendEnabled, !after.empty()) << "Send needs a name";
        EXPECT_EQ(pty.Drain(), c.sent ? bytes : "");
    }
}

TEST_F(SendToMachine, CancelInTheToolpathsDialogSendsNothing)
{
    wxString notice;
    kxtest::WhenModalTitled dialog("Send Toolpaths To Machine", [&](wxDialog& d) {
        auto* text = dynamic_cast<wxStaticText*>(d.FindWindow(XRCID("IDC_SEND_NOTICE")));
        ASSERT_NE(text, nullptr);
        notice = text->GetLabel();
        EXPECT_FALSE(d.FindWindow(XRCID("IDC_SEND_PICTURE_VIEW"))->IsShown()) << "no Velmar machine";
        kxtest::Click(d.FindWindow(wxID_CANCEL));
    });
    main->RunCommand(kSendToolpaths);
    ASSERT_TRUE(dialog.ran);
    EXPECT_EQ(notice, "Make sure your machine is ready to receive the toolpaths");
    // RunCommand has returned by now, so bytes sent while the dialog closed would be found here
    // too.
    EXPECT_EQ(pty.Drain(), "");
}

} // namespace
