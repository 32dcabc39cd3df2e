#pragma once

class wxControlWithItems;
class wxItemContainer;
class wxListBox;

// The tool libraries shown in the dialogs' controls, one item per entry in
// library order.
namespace kx {

class Library_ToolBase;

// Refills list with the entry names and keeps the selected index, moved to
// the last item when the list got shorter; no selection stays none.
void FillListBox(const Library_ToolBase& library, wxListBox& list);

// Refills control with the entry names, each item carrying its entry's tool
// (ToolBase*) as client data; a control that is a window is widened to its
// longest name.
void FillComboBox(const Library_ToolBase& library, wxItemContainer& control);

// Makes control at least as wide as its longest item, up to two thirds of the
// screen: a tool's name tells its shape and size at its end, so a name cut
// short leaves two cutters of one shape looking alike.
void WidenToLongestItem(wxControlWithItems& control);

} // namespace kx
