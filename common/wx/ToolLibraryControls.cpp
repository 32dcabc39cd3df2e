/*
 * Copies a tool library's entry names into list and combo controls, index for index, and widens a
 * control to fit its names.
 */
#include "common/wx/ToolLibraryControls.h"

#include <algorithm>

#include <wx/ctrlsub.h>
#include <wx/gdicmn.h>
#include <wx/listbox.h>

#include "files/File_ToolBase.h"
#include "model/Library_ToolBase.h"
#include "model/ToolBase.h"

namespace kx {

namespace {

wxString EntryName(const Library_ToolBase& library, int index)
{
    return wxString::FromUTF8(library.GetEntry(index)->GetTool()->GetName());
}

} // namespace

void FillListBox(const Library_ToolBase& library, wxListBox& list)
{
    // Read before Clear, which drops the selection.
    const int selected = list.GetSelection();
    list.Clear();
    const int count = library.GetCount();
    for (int i = 0; i < count; ++i)
        list.Append(EntryName(library, i));
    // With item 5 selected and 3 entries left, item 2 becomes selected.
    if (selected != wxNOT_FOUND && count > 0)
        list.SetSelection(std::min(selected, count - 1));
}

void FillComboBox(const Library_ToolBase& library, wxItemContainer& control)
{
    control.Clear();
    // The pointer is untyped client data, which the control does not delete.
    for (int i = 0; i < library.GetCount(); ++i)
        control.Append(EntryName(library, i), static_cast<void*>(library.GetEntry(i)->GetTool()));
    if (auto* window = dynamic_cast<wxControlWithItems*>(&control))
        WidenToLongestItem(*window);
}

void WidenToLongestItem(wxControlWithItems& control)
{
    // The cached best size may predate the new items.
    control.InvalidateBestSize();
    const int wanted = std::min(control.GetBestSize().x, wxGetDisplaySize().x * 2 / 3);
    const wxSize least = control.GetMinSize();
    // The minimum width only grows; the height stays.
    if (wanted > least.x)
        control.SetMinSize(wxSize(wanted, least.y));
}

} // namespace kx
