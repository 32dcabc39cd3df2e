#pragma once

#include <cstdint>
#include <optional>

#include <wx/odcombo.h>

// A drop-down list whose items can be disabled: drawn grey and never chosen,
// neither with the keys nor with the pointer. An item is enabled when bit 0
// of its item data is set; an index outside the list counts as enabled.
namespace kx {

class CDisabledItemComboBox;

// The list that drops down: the pointer over a disabled item does nothing,
// the keys pass over disabled items, and letters do not jump by first letter.
// On a closed list that takes typing (not read-only), characters, Home and
// End go to its field; the arrows and pages still choose enabled items.
class CListBoxInsideComboBox : public wxVListBoxComboPopup {
public:
    explicit CListBoxInsideComboBox(CDisabledItemComboBox* combo) : m_combo(combo) {}

    bool Create(wxWindow* parent) override;
    // Keys and characters on the closed combo box.
    void OnComboKeyEvent(wxKeyEvent& event) override;
    void OnComboCharEvent(wxKeyEvent& event) override;

private:
    void OnListKey(wxKeyEvent& event);
    void OnListChar(wxKeyEvent& event);
    void OnListMouse(wxMouseEvent& event);

    CDisabledItemComboBox* m_combo;
};

class CDisabledItemComboBox : public wxOwnerDrawnComboBox {
public:
    CDisabledItemComboBox() = default;
    CDisabledItemComboBox(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                          const wxSize& size = wxDefaultSize, long style = 0);
    // Always a drop-down list (read-only).
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0);

    void SetItemData(unsigned index, std::uintptr_t data);
    std::uintptr_t GetItemData(unsigned index) const;
    virtual bool IsItemEnabled(int index) const;

    // The item a navigation key leads to from item current: nothing for a key
    // that is not a navigation key, -1 when the selection stays.
    //  Home, Page Up: the first enabled item; End, Page Down: the last one;
    //  Up, Left: the nearest enabled item above current (none from 0 or
    //  without a selection); Down, Right: the nearest enabled one below it
    //  (none without a selection).
    std::optional<int> FindForKey(int keycode, int current) const;

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, int item, int flags) const override;
    void OnDrawBackground(wxDC& dc, const wxRect& rect, int item, int flags) const override;

private:
    friend class CListBoxInsideComboBox;
    // Selects item as the user did, with the selection-change notification.
    void ChooseByUser(int item);
};

} // namespace kx
