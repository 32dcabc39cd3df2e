// Every dialog and pane template of the program builds without a complaint
// from the toolkit, which the program would show the user in a message box
// each time the window opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <wx/object.h>
#include <wx/string.h>

#include "app/KxTreeView.h"
#include "app/NCFileListView.h"
#include "harness/GuiTest.h"

namespace {

TEST(ProgramTemplates, EveryWindowBuildsWithoutALoggedError)
{
    // The controls the templates name as their own classes, under the
    // names the templates give (read here, so that they are linked in).
    EXPECT_EQ(wxString(wxCLASSINFO(kx::app::CKxTreeCtrl)->GetClassName()), "kx::app::CKxTreeCtrl");
    EXPECT_EQ(wxString(wxCLASSINFO(kx::app::CNCProgramListCtrl)->GetClassName()), "kx::app::CNCProgramListCtrl");
    int built = 0;
    EXPECT_EQ(kxtest::TemplateComplaints(KX_SOURCE_DIR "/resources/app/xrc", built), std::vector<std::string>{});
    EXPECT_EQ(built, 4);
}

} // namespace
