// The cutter list of a 3D operation's sheet, in the program with the kernel
// built beside it: a cutter's name tells its shape and size at its end, so
// the chosen name shows whole, whichever cutter of the library is chosen.
#include <gtest/gtest.h>

#include "ModalAnswers.h"
#include "ProgramWithKernel.h"
#include "TreeClicks.h"

#include <wx/choice.h>
#include <wx/treectrl.h>
#include <wx/xrc/xmlres.h>

#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "common/MessageTarget.h"

namespace {

using kxtest::ProgramWithKernel;

constexpr int kValueName = 70;
// The drop-down arrow and the control's inner margins beside the text.
constexpr int kRoomBesideText = 30;

TEST_F(ProgramWithKernel, TheOperationSheetsCutterListShowsEveryCuttersNameWhole)
{
    std::string name;
    app->project.GetProjectValueString(0, 0, kValueName, &name);
    main->SendMessage(kx::WM_APP + 3, 0, 0);
    std::vector<std::pair<wxString, int>> cut; // names wider than the room, and the room
    unsigned count = 0;
    const int result = kxtest::RunModal(
        [&] {
            kxtest::DoubleClickItemAndWait(*main->LeftPane()->GetTreeView()->Tree(), name);
            return 0;
        },
        [&](wxDialog& sheet) {
            auto* cutters = dynamic_cast<wxChoice*>(sheet.FindWindow(XRCID("IDC_CUTTER")));
            ASSERT_NE(cutters, nullptr);
            count = cutters->GetCount();
            const int room = cutters->GetSize().x - kRoomBesideText;
            for (unsigned i = 0; i < count; ++i) {
                const wxString item = cutters->GetString(i);
                if (cutters->GetTextExtent(item).x > room)
                    cut.emplace_back(item, room);
            }
            kxtest::Click(sheet.FindWindow(wxID_CANCEL));
            EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
        });
    EXPECT_NE(result, kxtest::kLeftRunning);
    EXPECT_GT(count, 1u) << "the shipped cutter library";
    for (const auto& [item, room] : cut)
        ADD_FAILURE() << "\"" << item << "\" is cut short in " << room << " pixels";
}

} // namespace
