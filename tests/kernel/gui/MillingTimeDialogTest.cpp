// The machining-time dialog on screen: its template loads and its figures
// land in their fields.
#include <gtest/gtest.h>

#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "dialogs/operation/DlgCreateMillingTime.h"
#include "harness/GuiTest.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Part.h"
#include "support/ScriptedUserInterface.h"

namespace {

using namespace kx;

// A control that is absent, or that is not a static text, yields a marker string, so the
// comparison at the end fails with a readable value instead of the helper dereferencing null.
wxString Label(wxDialog& dialog, const char* name)
{
    auto* text = dynamic_cast<wxStaticText*>(dialog.FindWindow(XRCID(name)));
    return text ? text->GetLabel() : wxString("<missing>");
}

TEST(MillingTimeDialog, ShowsTheFiguresOfAPartWithoutToolpaths)
{
    ASSERT_TRUE(wxXmlResource::Get()->Load(KX_SOURCE_DIR "/resources/kernel/xrc/DlgCreateMillingTime.xrc"));
    kxtest::ScriptedUserInterface ui;
    MillingMachine machine;
    Cutter cutter;
    KxProject project("", "part", "operation", &machine, &cutter, false, nullptr);
    CDlgCreateMillingTime dialog(project.GetPart(0), 0, false, nullptr);
    EXPECT_FALSE(dialog.GetFlag());
    // The texts are copied while the dialog is modal and compared only after it has ended. Their
    // order is that of the id list in the script, so the expected vector has to change along with
    // that list.
    std::vector<wxString> labels;
    const int result = kxtest::RunModal([&] { return dialog.DoModal(); },
                                        [&](wxDialog& shown) {
                                            for (const char* name : {"IDC_OPERATION_COUNT", "IDC_TOOLPATH_LENGTH",
                                                                     "IDC_THEORETICAL_TIME", "IDC_REAL_TIME"})
                                                labels.push_back(Label(shown, name));
                                            // The code given here is what DoModal returns, so the
                                            // script ends the dialog itself and no button has to
                                            // be clicked.
                                            shown.EndModal(wxID_OK);
                                        });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(labels, (std::vector<wxString>{"0", "0 mm", "0 seconds.", "0 seconds."}));
}

} // namespace
