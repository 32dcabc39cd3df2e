#include "common/wx/LBEditorWnd.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/toplevel.h>

namespace kx {
namespace {

// The rectangle of a visible item in the list's client coordinates; the list
// reports items only by position.
wxRect ItemRect(wxListBox* list, int index)
{
    const wxSize size = list->GetClientSize();
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < size.y; ++y) {
        if (list->HitTest(wxPoint(2, y)) == index) {
            if (top < 0)
                top = y;
            bottom = y;
        } else if (top >= 0) {
            break;
        }
    }
    if (top < 0)
        return wxRect(0, 0, size.x, list->GetCharHeight() + 4);
    return wxRect(0, top, size.x, bottom - top + 1);
}

} // namespace

CLBEditorWnd::CLBEditorWnd(wxListBox* list, Rename rename)
    : m_list(list), m_rename(std::move(rename))
{
}

bool CLBEditorWnd::BeginEdit(int index)
{
    if (!m_list || index < 0 || index >= static_cast<int>(m_list->GetCount())) {
        delete this;
        return false;
    }
    m_index = index;
    m_list->EnsureVisible(index);
    wxRect item = ItemRect(m_list, index);
    item.Inflate(1);

    wxWindow* parent = m_list->GetParent();
    const wxPoint topLeft = parent->ScreenToClient(m_list->ClientToScreen(item.GetTopLeft()));
    m_holder = new wxPanel(parent, wxID_ANY, topLeft, item.GetSize(), wxBORDER_NONE);
    Create(m_holder, 1, m_list->GetString(index), wxPoint(0, 0), wxDefaultSize,
           wxTE_PROCESS_ENTER | wxTE_PROCESS_TAB);
    SetFont(m_list->GetFont());
    // The desktop may not make an edit box as low as a list row: the holder
    // grows around the item's middle then.
    const int height = std::max(item.height, GetBestSize().y);
    m_holder->SetSize(topLeft.x, topLeft.y + (item.height - height) / 2, item.width, height);
    SetSize(0, 0, item.width, height);
    m_holder->Raise();

    Bind(wxEVT_CHAR_HOOK, &CLBEditorWnd::OnCharHook, this);
    Bind(wxEVT_KILL_FOCUS, &CLBEditorWnd::OnKillFocus, this);
    SetFocus();
    // The whole text selected leaves the caret at its end, in view.
    SelectAll();
    return true;
}

void CLBEditorWnd::EndEdit(bool accept)
{
    if (m_ending)
        return;
    m_ending = true;
    // The window that holds it all is going: nothing left to update.
    wxWindow* top = wxGetTopLevelParent(this);
    if (IsBeingDeleted() || (top && top->IsBeingDeleted()))
        return;
    if (accept && m_list && m_index < static_cast<int>(m_list->GetCount())) {
        const wxString text = GetValue();
        void* data = m_list->HasClientUntypedData() ? m_list->GetClientData(m_index) : nullptr;
        m_list->Delete(m_index);
        if (data)
            m_list->Insert(text, m_index, data);
        else
            m_list->Insert(text, m_index);
        m_list->SetSelection(m_index);
        if (data && m_rename)
            m_rename(data, text);
    }
    // The editor is in the middle of handling an event of its own: it goes
    // once that is over, with everything still waiting for it.
    m_holder->Hide();
    wxWeakRef<wxWindow> holder(m_holder);
    wxTheApp->CallAfter([holder] {
        if (holder)
            holder->Destroy();
    });
}

void CLBEditorWnd::OnCharHook(wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case WXK_ESCAPE:
        EndEdit(false);
        break;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
    case WXK_TAB:
        EndEdit(true);
        break;
    default:
        event.Skip();
    }
}

void CLBEditorWnd::OnKillFocus(wxFocusEvent& event)
{
    event.Skip();
    EndEdit(true);
}

} // namespace kx
