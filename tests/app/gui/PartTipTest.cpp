// A part that cannot be machined shows a red dot in the program's tree; the
// pointer resting on it tells why, in the words the calculation would use.
#include <gtest/gtest.h>

#include "ProgramWithKernel.h"

#include <wx/tooltip.h>
#include <wx/treectrl.h>

#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "common/MessageTarget.h"

namespace {

using kxtest::ProgramWithKernel;

constexpr int kValueScaleX = 1010;

// The tooltip the tree shows with the pointer on the state image of the
// item labelled label.
wxString TipOnDot(wxTreeCtrl& tree, const wxString& label)
{
    wxTreeItemId item;
    for (wxTreeItemId at = tree.GetRootItem(); at.IsOk(); at = tree.GetNextVisible(at))
        if (tree.GetItemText(at) == label)
            item = at;
    if (!item.IsOk())
        return "no item " + label;
    wxRect text;
    tree.GetBoundingRect(item, text, true);
    // The dot sits left of the item's icon, which sits left of its text.
    const wxPoint dot(text.x - 16 - 10, text.y + text.height / 2);
    int flags = 0;
    if (tree.HitTest(dot, flags) != item || !(flags & wxTREE_HITTEST_ONITEMSTATEICON))
        return "no dot there";
    // Away first, so the tree sees the pointer come onto the item.
    kxtest::MoveToAndWait(&tree, wxPoint(text.GetRight() + 40, tree.GetClientSize().y - 4));
    kxtest::MoveToAndWait(&tree, dot);
    kxtest::MoveToAndWait(&tree, dot + wxPoint(1, 0));
    wxToolTip* tip = tree.GetToolTip();
    return tip ? tip->GetTip() : wxString();
}

TEST_F(ProgramWithKernel, ARedPartsDotTellsWhyItCannotBeMachined)
{
    wxTreeCtrl& tree = *main->LeftPane()->GetTreeView()->Tree();
    std::string part;
    app->project.GetProjectValueString(0, 0, 1001, &part);
    const wxString label = wxString::FromUTF8(part);
    EXPECT_EQ(TipOnDot(tree, label), "") << "a green part says nothing";

    // Scaled far beyond the machine's table.
    ASSERT_EQ(app->project.SetProjectValueDouble(0, 0, kValueScaleX, 100.0), 0);
    main->SendMessage(kx::WM_APP + 3, 0, 0);
    const wxString why = TipOnDot(tree, label);
    EXPECT_NE(why.find("working area"), wxString::npos) << why;

    ASSERT_EQ(app->project.SetProjectValueDouble(0, 0, kValueScaleX, 1.0), 0);
    main->SendMessage(kx::WM_APP + 3, 0, 0);
    EXPECT_EQ(TipOnDot(tree, label), "") << "green again";
}

} // namespace
