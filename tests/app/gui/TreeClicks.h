#pragma once

// A double click on a tree item as a user opens its sheet, in the running
// program's tree.
#include <gtest/gtest.h>

#include <string>

#include <wx/treectrl.h>
#include <wx/uiaction.h>

#include "harness/GuiTest.h"

namespace kxtest {

// Double-clicks the label of the last visible item labelled label, with
// Ctrl held when ctrl, and waits until the dialogs it opened are closed
// again; how many it opened.
inline int DoubleClickItemAndWait(wxTreeCtrl& tree, const std::string& label, bool ctrl = false)
{
    wxTreeItemId item;
    for (wxTreeItemId at = tree.GetRootItem(); at.IsOk(); at = tree.GetNextVisible(at))
        if (tree.GetItemText(at).ToStdString(wxConvUTF8) == label)
            item = at;
    if (!item.IsOk()) {
        ADD_FAILURE() << "no item " << label;
        return 0;
    }
    wxRect rect;
    tree.GetBoundingRect(item, rect, true);
    const int before = ModalDialogsEntered();
    MoveToAndWait(&tree, wxPoint(rect.x + 4, rect.y + rect.height / 2));
    wxUIActionSimulator input;
    if (ctrl)
        input.KeyDown(WXK_CONTROL);
    input.MouseDblClick();
    if (ctrl)
        input.KeyUp(WXK_CONTROL);
    EXPECT_TRUE(WaitFor([&] { return ModalDialogsEntered() > before; }));
    EXPECT_TRUE(WaitFor([&] { return ActiveModalDialog() == nullptr; }));
    return ModalDialogsEntered() - before;
}

} // namespace kxtest
