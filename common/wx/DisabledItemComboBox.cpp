/*
 * Keeps the selection off disabled items by sending keys, mouse events and painting through one
 * test, IsItemEnabled. The popup object handles input both for the closed box and for the open
 * list. It asks the combo box's FindForKey where a key leads; on the closed box the answer is
 * committed through ChooseByUser, which notifies the program, while in the open list it only moves
 * the highlight.
 */
#include "common/wx/DisabledItemComboBox.h"

#include <wx/dc.h>
#include <wx/settings.h>

namespace kx {

// ---------------------------------------------------------------------------
// CListBoxInsideComboBox

bool CListBoxInsideComboBox::Create(wxWindow* parent)
{
    if (!wxVListBoxComboPopup::Create(parent))
        return false;
    // Bound handlers run before the list's own event table.
    Bind(wxEVT_KEY_DOWN, &CListBoxInsideComboBox::OnListKey, this);
    Bind(wxEVT_CHAR, &CListBoxInsideComboBox::OnListChar, this);
    // A double click needs its own entry, since wxWidgets sends it in place of the second press.
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MOTION})
        Bind(type, &CListBoxInsideComboBox::OnListMouse, this);
    return true;
}

void CListBoxInsideComboBox::OnComboKeyEvent(wxKeyEvent& event)
{
    // In a field that takes typing, Home and End move the caret.
    const int key = event.GetKeyCode();
    if (m_combo->IsEditable() &&
        (key == WXK_HOME || key == WXK_NUMPAD_HOME || key == WXK_END || key == WXK_NUMPAD_END)) {
        event.Skip();
        return;
    }
    // Three outcomes: no value hands the key to the base class, -1 swallows it so that the base
    // class cannot step onto a disabled item, and an index is chosen unless it is already
    // selected.
    const std::optional<int> target = m_combo->FindForKey(event.GetKeyCode(), m_combo->GetSelection());
    if (!target) {
        wxVListBoxComboPopup::OnComboKeyEvent(event);
        return;
    }
    if (*target >= 0 && *target != m_combo->GetSelection())
        m_combo->ChooseByUser(*target);
}

void CListBoxInsideComboBox::OnComboCharEvent(wxKeyEvent& event)
{
    const wxChar typed = event.GetUnicodeKey();
    const int count = static_cast<int>(m_combo->GetCount());
    // A field that takes typing keeps what is typed, where it is typed.
    if (m_combo->IsEditable() || typed == WXK_NONE || !wxIsprint(typed) || count == 0) {
        event.Skip();
        return;
    }
    // The next item after the selection whose text starts with the character,
    // as a drop-down list answers; a disabled answer changes nothing.
    const wxString key(typed);
    const int current = m_combo->GetSelection();
    // The search starts behind the selection and wraps round. With 5 items and item 3 selected it
    // tries 4, 0, 1, 2, 3; without a selection it starts at 0. The selected item comes last, so
    // when it is the only match nothing is sent.
    for (int step = 1; step <= count; ++step) {
        const int item = ((current < 0 ? -1 : current) + step) % count;
        const wxString text = m_combo->GetString(item);
        if (!text.empty() && text.Left(1).CmpNoCase(key) == 0) {
            if (m_combo->IsItemEnabled(item) && item != current)
                m_combo->ChooseByUser(item);
            return;
        }
    }
}

void CListBoxInsideComboBox::OnListKey(wxKeyEvent& event)
{
    // Starts from the list's own highlight, not from the combo box's selection, which stays as it
    // was while the user moves about in the open list.
    const std::optional<int> target = m_combo->FindForKey(event.GetKeyCode(), wxVListBox::GetSelection());
    if (!target) {
        // Keys that do not navigate, Enter and Escape among them, go on to the list's own
        // handling.
        event.Skip();
        return;
    }
    if (*target >= 0)
        wxVListBox::SetSelection(*target);
}

void CListBoxInsideComboBox::OnListChar(wxKeyEvent& event)
{
    // Letters and the characters from '\' to 'z' keep the current item
    // instead of jumping to an item by its first letter.
    const wxChar typed = event.GetUnicodeKey();
    // Returning without Skip ends the event here. The second range runs from 0x5C to 0x7A and so
    // takes in the small letters; '[' at 0x5B lies between the two ranges and goes on.
    if ((typed >= 'A' && typed <= 'Z') || (typed >= '\\' && typed <= 'z'))
        return;
    event.Skip();
}

void CListBoxInsideComboBox::OnListMouse(wxMouseEvent& event)
{
    // Below the last item the hit test gives wxNOT_FOUND, and the event goes on as usual.
    const int item = VirtualHitTest(event.GetY());
    if (item != wxNOT_FOUND && !m_combo->IsItemEnabled(item))
        return; // over a disabled item: nothing happens
    event.Skip();
}

// ---------------------------------------------------------------------------
// CDisabledItemComboBox

CDisabledItemComboBox::CDisabledItemComboBox(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                             const wxSize& size, long style)
{
    Create(parent, id, pos, size, style);
}

bool CDisabledItemComboBox::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                   const wxSize& size, long style)
{
    // The read-only style is added to whatever the caller passes.
    if (!wxOwnerDrawnComboBox::Create(parent, id, wxString(), pos, size, wxArrayString(),
                                      style | wxCB_READONLY))
        return false;
    // The combo box owns the popup from here on, so the popup's plain pointer back to it stays
    // valid.
    SetPopupControl(new CListBoxInsideComboBox(this));
    return true;
}

void CDisabledItemComboBox::SetItemData(unsigned index, std::uintptr_t data)
{
    // The number travels in the untyped client data pointer, which is never dereferenced here,
    // only converted back by GetItemData.
    SetClientData(index, reinterpret_cast<void*>(data));
}

std::uintptr_t CDisabledItemComboBox::GetItemData(unsigned index) const
{
    return reinterpret_cast<std::uintptr_t>(GetClientData(index));
}

bool CDisabledItemComboBox::IsItemEnabled(int index) const
{
    // wxNOT_FOUND counts as enabled too, so the drawing code can pass it on without a test of its
    // own.
    if (index < 0 || index >= static_cast<int>(GetCount()))
        return true;
    // Data 7 has bit 0 set and means enabled; 6 means disabled, and so does 0.
    return (GetItemData(static_cast<unsigned>(index)) & 1) != 0;
}

// With four items of which only 1 and 2 are enabled, Home gives 1, End gives 2, and Down from 2
// gives -1. An empty list, or one with every item disabled, gives -1 for each navigation key.
std::optional<int> CDisabledItemComboBox::FindForKey(int keycode, int current) const
{
    const int count = static_cast<int>(GetCount());
    switch (keycode) {
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
        for (int i = 0; i < count; ++i)
            if (IsItemEnabled(i))
                return i;
        return -1;
    case WXK_END:
    case WXK_NUMPAD_END:
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
        for (int i = count - 1; i >= 0; --i)
            if (IsItemEnabled(i))
                return i;
        return -1;
    case WXK_UP:
    case WXK_NUMPAD_UP:
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
        for (int i = current - 1; current > 0 && i >= 0; --i)
            if (IsItemEnabled(i))
                return i;
        return -1;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
        // Without the test on current, a missing selection (-1) would start the loop at 0 and Down
        // would choose the first enabled item.
        for (int i = current + 1; current >= 0 && i < count; ++i)
            if (IsItemEnabled(i))
                return i;
        return -1;
    default:
        return std::nullopt;
    }
}

// Expects a valid, enabled index, which its callers make sure of. SetSelection sends no event by
// itself, so one is built here, after the change, and handlers already see the new selection.
void CDisabledItemComboBox::ChooseByUser(int item)
{
    SetSelection(item);
    wxCommandEvent event(wxEVT_COMBOBOX, GetId());
    event.SetEventObject(this);
    event.SetInt(item);
    event.SetString(GetString(item));
    ProcessWindowEvent(event);
}

void CDisabledItemComboBox::OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const
{
    // wxNOT_FOUND stands for the box itself without a chosen item, so its own text is drawn.
    const wxString text = item == wxNOT_FOUND ? GetValue() : GetString(item);
    if (text.empty())
        return;
    const bool enabled = IsEnabled() && IsItemEnabled(item);
    wxColour colour(0x80, 0x80, 0x80);
    if (enabled)
        colour = wxSystemSettings::GetColour((flags & wxODCB_PAINTING_SELECTED) ? wxSYS_COLOUR_HIGHLIGHTTEXT
                                                                              : wxSYS_COLOUR_WINDOWTEXT);
    dc.SetTextForeground(colour);
    // Centred by the font's height: in a row 20 high with characters 14 high the text starts 3
    // below the top.
    dc.DrawText(text, rect.x + 2, rect.y + (rect.height - dc.GetCharHeight()) / 2);
}

void CDisabledItemComboBox::OnDrawBackground(wxDC& dc, const wxRect& rect, int item, int flags) const
{
    // A disabled item never shows the selection's highlight.
    if ((flags & wxODCB_PAINTING_SELECTED) && !(IsEnabled() && IsItemEnabled(item))) {
        dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(rect);
        return;
    }
    wxOwnerDrawnComboBox::OnDrawBackground(dc, rect, item, flags);
}

} // namespace kx
