// The part sheet on screen through the dialog interface: its defaults form on
// the default part, as the default set opens it, with the button that
// restores the defaults; and a refused rotation that keeps the sheet open.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "../ProjectObjectFixture.h"
#include "common/Texts.h"
#include "harness/GuiTest.h"
#include "kernel/Project.h"
#include "kernel/ProjectHost.h"
#include "model/DefaultProject.h"
#include "model/KxProject.h"
#include "model/Part.h"

namespace {

using namespace kx;

// The tests share a parentless owner frame that serves as the application's top window, and a new
// project set up by the base fixture. The messages in ui and the project in object also come from
// that base.
class PartSheetWindow : public kxtest::ProjectObject {
protected:
    void SetUp() override
    {
        ProjectObject::SetUp();
        // Both resources must be loaded before a sheet opens, because the tests find their
        // controls through XRCID names.
        for (const char* file : {"DlgPartSheet.xrc", "DlgSetSegment.xrc"})
            ASSERT_TRUE(wxXmlResource::Get()->Load(std::string(KX_SOURCE_DIR "/resources/kernel/xrc/") + file));
        owner = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(0, 0), wxSize(500, 400));
        wxTheApp->SetTopWindow(owner);
        ASSERT_TRUE(kxtest::ShowAndWait(owner));
        NewProjectOnRamp();
        ASSERT_NE(TheDefaultProject, nullptr);
    }
    void TearDown() override
    {
        // Destroy on a frame only queues its deletion, so events must run until the application
        // has no top window left. Otherwise the next test could start with this frame still alive.
        // The result of the wait is ignored, so running out of time is no failure by itself.
        owner->Destroy();
        kxtest::WaitFor([] { return wxTheApp->GetTopWindow() == nullptr; }, 2000);
        ProjectObject::TearDown();
    }
    // Compares whole texts, so a message that merely contains the string does not count. The list
    // is searched from its start, so a message stays found however many follow it.
    bool Shown(unsigned id) const
    {
        for (const auto& box : ui.shown())
            if (box.text == LoadStr(id))
                return true;
        return false;
    }

    wxFrame* owner = nullptr;
};

TEST_F(PartSheetWindow, TheDefaultsFormRestoresTheDefaults)
{
    Part* defaults = GetDefaultPart(&TheDefaultProject);
    // A name unlike the built-in "part" lets the checks below tell a restored field from an
    // untouched one.
    defaults->SetName("my defaults");
    wxString title, restoredName, titleAfter;
    // Starts as true, so the final check passes only if EditPart itself sets it to false.
    bool modified = true;
    // The first callable opens the sheet and blocks until it closes, while the second drives it
    // meanwhile. A failed ASSERT in the second leaves only that lambda, not the test.
    const int result = kxtest::RunModal(
        [&] {
            return WindowProjectDialogs().EditPart(*defaults, nullptr, true, 0, modified) ? wxID_OK : wxID_CANCEL;
        },
        [&](wxDialog& sheet) {
            title = sheet.GetTitle();
            // The restore button has the plain number 14 as its id, not an XRCID name. The test
            // below relies on the same number to show that an ordinary part has no such button.
            auto* restore = dynamic_cast<wxButton*>(sheet.FindWindow(14));
            ASSERT_NE(restore, nullptr);
            EXPECT_EQ(restore->GetLabel(), wxString::FromUTF8(LoadStr(134)));
            EXPECT_EQ(kxtest::BookOf(&sheet)->GetSelection(), 0) << "General first";
            kxtest::Click(restore);
            // The click is handled by the event loop, so the name and title are read only after
            // message 650 has been recorded.
            ASSERT_TRUE(kxtest::WaitFor([&] { return Shown(650); }));
            auto* name = dynamic_cast<wxTextCtrl*>(sheet.FindWindow(XRCID("IDC_PART_NAME")));
            ASSERT_NE(name, nullptr);
            restoredName = name->GetValue();
            titleAfter = sheet.GetTitle();
            kxtest::Click(sheet.FindWindow(wxID_CANCEL));
            EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
        });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(title, "Default Part Parameters - 'my defaults'");
    EXPECT_EQ(restoredName, "part");
    EXPECT_EQ(titleAfter, "Default Part Parameters - 'part'");
    EXPECT_EQ(defaults->GetName(), "my defaults") << "the name waits for OK";
    EXPECT_FALSE(modified);
}

// A valid change on one page is combined with a refused value on another, to show that OK writes
// neither of them.
TEST_F(PartSheetWindow, ARefusedRotationKeepsTheSheetOpenAndThePartAsItWas)
{
    CProject* project = static_cast<CProject*>(object);
    // The sheet edits this very part, so the same pointer shows after closing whether anything was
    // written.
    Part* part = project->ModelProject()->GetPart(0);
    bool modified = true;
    bool stillOpen = false;
    bool noRestore = false;
    const int result = kxtest::RunModal(
        [&] { return WindowProjectDialogs().EditPart(*part, project, false, 0, modified) ? wxID_OK : wxID_CANCEL; },
        [&](wxDialog& sheet) {
            noRestore = sheet.FindWindow(14) == nullptr;
            wxBookCtrlBase* book = kxtest::BookOf(&sheet);
            kxtest::ClickTab(book, 3);
            ASSERT_TRUE(kxtest::WaitFor([&] { return book->GetSelection() == 3; }));
            kxtest::Click(sheet.FindWindow(XRCID("IDC_SEGMENT_CUSTOM")));
            ASSERT_TRUE(kxtest::WaitFor(
                [&] { return dynamic_cast<wxRadioButton*>(sheet.FindWindow(XRCID("IDC_SEGMENT_CUSTOM")))->GetValue(); }));
            kxtest::ClickTab(book, 1);
            ASSERT_TRUE(kxtest::WaitFor([&] { return book->GetSelection() == 1; }));
            auto* rotation = dynamic_cast<wxTextCtrl*>(sheet.FindWindow(XRCID("IDC_ROTATION_X")));
            ASSERT_NE(rotation, nullptr);
            kxtest::Click(rotation);
            // Simulated keys go to whichever window has the focus, so typing earlier could miss
            // the field.
            ASSERT_TRUE(kxtest::WaitFor([&] { return rotation->HasFocus(); }));
            // Selects the old content so that the typed digits replace it. Without this, "45"
            // would be inserted into whatever the field already held.
            kxtest::PressKey('A', wxMOD_CONTROL);
            wxUIActionSimulator().Text("45");
            ASSERT_TRUE(kxtest::WaitFor([&] { return rotation->GetValue() == "45"; })) << rotation->GetValue();
            kxtest::Click(sheet.FindWindow(wxID_OK));
            ASSERT_TRUE(kxtest::WaitFor([&] { return Shown(442); }));
            // Read only after the refusal message, when OK has been handled. Before that the sheet
            // would be modal in either case.
            stillOpen = sheet.IsModal();
            kxtest::Click(sheet.FindWindow(wxID_CANCEL));
            EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
        });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(noRestore);
    EXPECT_EQ(part->GetRotationX(), 0.0);
    // The custom segment button was chosen on page 3 before the refusal, so this fails if OK
    // stores one page before it has checked another.
    EXPECT_NE(part->GetSegmentMethod(), 1);
    EXPECT_FALSE(modified);
}

TEST_F(PartSheetWindow, TranslateRowsOfXAndYAreChosenApart)
{
    CProject* project = static_cast<CProject*>(object);
    Part* part = project->ModelProject()->GetPart(0);
    bool modified = false;
    kxtest::RunModal(
        [&] { return WindowProjectDialogs().EditPart(*part, project, false, 0, modified) ? wxID_OK : wxID_CANCEL; },
        [&](wxDialog& sheet) {
            wxBookCtrlBase* book = kxtest::BookOf(&sheet);
            kxtest::ClickTab(book, 5);
            ASSERT_TRUE(kxtest::WaitFor([&] { return book->GetSelection() == 5; }));
            auto radio = [&](const char* name) { return dynamic_cast<wxRadioButton*>(sheet.FindWindow(XRCID(name))); };
            // Both buttons are checked here because the waits below dereference the lookup without
            // a test of their own.
            ASSERT_TRUE(radio("IDC_X_ROW2") && radio("IDC_Y_ROW3"));
            kxtest::Click(radio("IDC_X_ROW2"));
            ASSERT_TRUE(kxtest::WaitFor([&] { return radio("IDC_X_ROW2")->GetValue(); }));
            kxtest::Click(radio("IDC_Y_ROW3"));
            ASSERT_TRUE(kxtest::WaitFor([&] { return radio("IDC_Y_ROW3")->GetValue(); }));
            // Radio buttons in one group clear each other. If X and Y shared a group, the click on
            // the Y row would have cleared the X row.
            EXPECT_TRUE(radio("IDC_X_ROW2")->GetValue()) << "X keeps its row";
            kxtest::Click(sheet.FindWindow(wxID_OK));
            EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
        });
    EXPECT_TRUE(modified);
    // The stored method is not the row number: row 2 of X gives 3, while row 3 of Y gives 0.
    EXPECT_EQ(part->GetTranslationMethodX(), 3) << "row 2: centre";
    EXPECT_EQ(part->GetTranslationMethodY(), 0) << "row 3: None";
}

} // namespace
