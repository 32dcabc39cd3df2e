#pragma once

#include <vector>

#include <wx/imaglist.h>
#include <wx/vlbox.h>

// A check list whose check boxes are lamps: each item's lamp is lit when it
// is ticked and turns red with a cross when the item's operation has
// invalid parameters. A click on the lamp toggles the tick and leaves the
// selection alone; a click on the text selects as an extended-selection list
// does. Ticking sends wxEVT_CHECKLISTBOX with the item's index.
namespace kx {

class Operation_Base;

class CLampListBox : public wxVListBox {
public:
    // The width of the lamp at the left of each item.
    static constexpr int kLampSize = 16;

    CLampListBox(wxWindow* parent, wxWindowID id);

    // operation: whose validity the lamp shows; null counts as valid.
    void Append(const wxString& text, bool ticked, Operation_Base* operation);
    bool IsChecked(size_t item) const { return item < m_items.size() && m_items[item].ticked; }
    void Check(size_t item, bool ticked);
    // The picture the lamp of item shows.
    int LampOf(size_t item) const;
    int LampCount() const { return m_lamps.GetImageCount(); }

protected:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;

private:
    struct Item {
        wxString text;
        bool ticked;
        Operation_Base* operation;
    };
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftDoubleClick(wxMouseEvent& event);
    // The item whose lamp is at point, or wxNOT_FOUND.
    int LampAt(const wxPoint& point) const;

    std::vector<Item> m_items;
    // Drawing from the list does not change it.
    mutable wxImageList m_lamps;
};

} // namespace kx
