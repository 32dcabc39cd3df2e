#pragma once

#include <functional>

#include <wx/textctrl.h>
#include <wx/weakref.h>

class wxListBox;
class wxPanel;

// An edit box that opens over a list-box item to rename it in place. The
// owner's pattern: when the user clicks the item that is already selected,
// make an editor with new and call BeginEdit with the selected index; the
// editor then lives on its own and deletes itself when it is done.
//
// Escape ends it and keeps the item as it was; Enter, Tab and the editor
// losing the focus accept the text: the item is replaced by the text at the
// same place, selected, with its item data kept, and an item that has data
// (a pointer to the project item of that row) is renamed through rename.
namespace kx {

class CLBEditorWnd : public wxTextCtrl {
public:
    using Rename = std::function<void(void* itemData, const wxString& name)>;

    explicit CLBEditorWnd(wxListBox* list, Rename rename = {});

    // Opens the editor over item index. False, and the editor deleted, when
    // there is no such item.
    bool BeginEdit(int index);
    // Ends the edit, accepting the text or not; only the first call counts.
    void EndEdit(bool accept);

private:
    void OnCharHook(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);

    int m_index = -1;
    wxWeakRef<wxListBox> m_list;
    Rename m_rename;
    bool m_ending = false;
    // Holds the edit above the list: the list draws into a window of its
    // own, which would cover a plain sibling.
    wxPanel* m_holder = nullptr;
};

} // namespace kx
