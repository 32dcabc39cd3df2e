// The defaults form of the project sheet on screen, opened through the
// dialog interface on the default project as the default set opens it: the
// parts and the geometry file are not the user's to change there.
#include <gtest/gtest.h>

#include <map>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/xrc/xmlres.h>

#include "../ProjectObjectFixture.h"
#include "harness/GuiTest.h"
#include "kernel/ProjectHost.h"
#include "model/KxProject.h"

namespace {

using namespace kx;

// Opens the project sheet through EditProject with the default project and checks which controls
// the user can reach. SetUp runs the base fixture first, then loads the sheet's template, shows an
// owner frame as the top window and has a project built, since TheDefaultProject exists only after
// that. The test notes each control's state while the sheet is modal and judges the notes once it
// has closed. TearDown removes the frame before the base fixture goes.
class ProjectSheetDefaults : public kxtest::ProjectObject {
protected:
    void SetUp() override
    {
        ProjectObject::SetUp();
        ASSERT_TRUE(wxXmlResource::Get()->Load(KX_SOURCE_DIR "/resources/kernel/xrc/DlgProjectSheet.xrc"));
        owner = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(0, 0), wxSize(500, 400));
        wxTheApp->SetTopWindow(owner);
        ASSERT_TRUE(kxtest::ShowAndWait(owner));
        // The first project builds the default project.
        ASSERT_TRUE(CallBool(29));
        ASSERT_NE(TheDefaultProject, nullptr);
    }
    void TearDown() override
    {
        owner->Destroy();
        // Destroy only queues a frame for deletion, so events must run until it is gone. The
        // result is not looked at: running out the 2000 ms does not fail the test.
        kxtest::WaitFor([] { return wxTheApp->GetTopWindow() == nullptr; }, 2000);
        ProjectObject::TearDown();
    }

    wxFrame* owner = nullptr;
};

TEST_F(ProjectSheetDefaults, ThePartsAndTheGeometryFileAreDisabled)
{
    const int parts = TheDefaultProject->GetPartCount();
    // Filled inside the script and read after the sheet has closed. A name never entered reads as
    // false, so a name expected to be disabled below must also stand in the script's list.
    std::map<std::string, bool> enabled;
    const int result = kxtest::RunModal(
        [&] { return WindowProjectDialogs().EditProject(*TheDefaultProject, nullptr, true) ? wxID_OK : wxID_CANCEL; },
        [&](wxDialog& sheet) {
            for (const char* name : {"IDC_PART_LIST", "IDC_BROWSE", "IDC_RELOAD", "IDC_ADD_PART", "IDC_REMOVE_PART",
                                     "IDC_COPY_PART", "IDC_FLIP_NORMALS", "IDC_SKIP_BACKFACES"}) {
                wxWindow* control = sheet.FindWindow(XRCID(name));
                ASSERT_NE(control, nullptr) << name;
                enabled[name] = control->IsEnabled();
            }
            kxtest::Click(sheet.FindWindow(wxID_OK));
            EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
        });
    EXPECT_EQ(result, wxID_OK) << "the page's check passes without a project object";
    for (const char* name : {"IDC_PART_LIST", "IDC_BROWSE", "IDC_RELOAD", "IDC_ADD_PART", "IDC_REMOVE_PART",
                             "IDC_COPY_PART"})
        EXPECT_FALSE(enabled[name]) << name;
    EXPECT_TRUE(enabled["IDC_FLIP_NORMALS"]);
    EXPECT_TRUE(enabled["IDC_SKIP_BACKFACES"]);
    EXPECT_EQ(TheDefaultProject->GetPartCount(), parts);
}

} // namespace
