#pragma once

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
// (ToolBase*) as client data.
void FillComboBox(const Library_ToolBase& library, wxItemContainer& control);

} // namespace kx
