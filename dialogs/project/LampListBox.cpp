/*
 * Draws rows that begin with a lamp picture and sorts mouse clicks by whether they hit that lamp.
 * The rows live in m_items, and Append keeps the base class's row count in step with it. LampOf
 * works out the picture from the tick and the operation's validity at drawing time, so a change of
 * validity shows when the row is next painted. A click on a lamp goes through LampAt and Check and
 * then sends the event; Check called from code sends none.
 */
#include "dialogs/project/LampListBox.h"

#include <algorithm>

#include <wx/dc.h>
#include <wx/settings.h>

#include "common/wx/TransBmp.h"
#include "dialogs/project/ViewSubjects.h"

namespace kx {

namespace {

// The strip holds ten lamps side by side; the list uses four of them.
constexpr int kLampPictures = 10;
// Room between the lamp and the text.
constexpr int kTextGap = 4;

} // namespace

CLampListBox::CLampListBox(wxWindow* parent, wxWindowID id)
    : wxVListBox(parent, id, wxDefaultPosition, wxDefaultSize, wxLB_MULTIPLE | wxBORDER_THEME),
      m_lamps(kLampSize, kLampSize, true, kLampPictures)
{
    CTransBmp strip;
    // Takes the whole lamps that fit the strip: a width of 100 gives six. Without the strip the
    // image list stays empty.
    if (strip.LoadBitmap("IDB_LAMPS") && strip.GetHeight() >= kLampSize)
        for (int i = 0; i < kLampPictures && (i + 1) * kLampSize <= strip.GetWidth(); ++i)
            m_lamps.Add(strip.GetSubBitmap(wxRect(i * kLampSize, 0, kLampSize, kLampSize)), *wxWHITE);
    SetItemCount(0);
    Bind(wxEVT_LEFT_DOWN, &CLampListBox::OnLeftDown, this);
    Bind(wxEVT_LEFT_DCLICK, &CLampListBox::OnLeftDoubleClick, this);
}

void CLampListBox::Append(const wxString& text, bool ticked, Operation_Base* operation)
{
    m_items.push_back({text, ticked, operation});
    SetItemCount(m_items.size());
}

void CLampListBox::Check(size_t item, bool ticked)
{
    if (item >= m_items.size() || m_items[item].ticked == ticked)
        return;
    m_items[item].ticked = ticked;
    RefreshRow(item);
}

int CLampListBox::LampOf(size_t item) const
{
    if (item >= m_items.size())
        return -1;
    return LampImage(m_items[item].ticked, IsItemValid(m_items[item].operation));
}

wxCoord CLampListBox::OnMeasureItem(size_t) const
{
    // A character height of 13 gives a row of 16 + 2 = 18, which leaves the lamp one pixel above
    // and below.
    return std::max(kLampSize, GetCharHeight()) + 2;
}

void CLampListBox::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const
{
    if (n >= m_items.size())
        return;
    const bool enabled = IsEnabled();
    wxColour text(128, 128, 128);
    if (enabled)
        text = wxSystemSettings::GetColour(IsSelected(n) ? wxSYS_COLOUR_HIGHLIGHTTEXT : wxSYS_COLOUR_WINDOWTEXT);
    const wxColour previous = dc.GetTextForeground();
    dc.SetTextForeground(text);
    // When the strip did not supply this picture, the row shows its text alone.
    if (const int lamp = LampOf(n); lamp >= 0 && lamp < m_lamps.GetImageCount())
        m_lamps.Draw(lamp, dc, rect.x, rect.y + std::max(0, (rect.height - kLampSize) / 2),
                     wxIMAGELIST_DRAW_TRANSPARENT);
    const wxCoord textHeight = dc.GetCharHeight();
    dc.DrawText(m_items[n].text, rect.x + kLampSize + kTextGap, rect.y + std::max(0, (rect.height - textHeight) / 2));
    dc.SetTextForeground(previous);
}

int CLampListBox::LampAt(const wxPoint& point) const
{
    if (point.x < 0 || point.x >= kLampSize)
        return wxNOT_FOUND;
    return VirtualHitTest(point.y);
}

void CLampListBox::OnLeftDown(wxMouseEvent& event)
{
    const int item = LampAt(event.GetPosition());
    if (item == wxNOT_FOUND) {
        // Skipping passes the click on to the base class, which does the selecting. The lamp
        // branch does not skip, so it has to take the focus itself.
        event.Skip();
        return;
    }
    SetFocus();
    Check(static_cast<size_t>(item), !IsChecked(static_cast<size_t>(item)));
    wxCommandEvent ticked(wxEVT_CHECKLISTBOX, GetId());
    ticked.SetEventObject(this);
    ticked.SetInt(item);
    ProcessWindowEvent(ticked);
}

void CLampListBox::OnLeftDoubleClick(wxMouseEvent& event)
{
    // The second click of a double click on a lamp has toggled it already.
    if (LampAt(event.GetPosition()) == wxNOT_FOUND)
        event.Skip();
}

} // namespace kx
