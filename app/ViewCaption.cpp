/*
 * Draws a narrow title strip and keeps up to four picture buttons on it, all at one shared
 * position, so the style flags decide which of them is seen. Flags set before Create choose the
 * buttons made together with the strip; SetCaptionStyle later makes missing ones on demand and
 * shows, moves or hides the rest. Painting and button placement read the same flags, which keeps
 * the text clear of the buttons. Clicks are handed on to the parent's event handler.
 */
#include "app/ViewCaption.h"

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include "app/AppTexts.h"
#include "common/wx/DialogTemplates.h"
#include "common/wx/ImageButtonWithStyle.h"

namespace kx::app {

namespace {

constexpr int kIconTree = 315;
constexpr int kIconList = 144;
constexpr int kIconSize = 12;

// The two small pictures of the buttons: the tree's is a stem with two
// branches, the list's three lines under a header bar.
wxBitmap CaptionIcon(int icon)
{
    return DrawnPicture({kIconSize, kIconSize}, [icon](wxDC& dc) {
        dc.SetPen(wxPen(wxColour(0x40, 0x40, 0x40)));
        dc.SetBrush(wxBrush(wxColour(0x40, 0x40, 0x40)));
        if (icon == kIconTree) {
            dc.DrawRectangle(1, 1, 4, 3);
            dc.DrawLine(3, 4, 3, 10);
            for (const int y : {5, 9}) {
                dc.DrawLine(3, y, 6, y);
                dc.DrawRectangle(7, y - 1, 4, 3);
            }
        } else {
            // A line leaves out its end point, so these run from pixel 1 to 10 and stay one pixel
            // inside the 12 pixel wide header bar.
            dc.DrawRectangle(0, 1, kIconSize, 3);
            for (const int y : {6, 8, 10})
                dc.DrawLine(1, y, kIconSize - 1, y);
        }
    });
}

} // namespace

wxBitmap DrawnPicture(const wxSize& size, const std::function<void(wxDC&)>& draw)
{
    wxBitmap bitmap(size);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    draw(dc);
    // The bitmap has to leave the DC before the mask is built from its pixels; the bitmap then
    // owns the mask.
    dc.SelectObject(wxNullBitmap);
    bitmap.SetMask(new wxMask(bitmap, *wxWHITE));
    return bitmap;
}

// Control id, style flag, icon and the image placement of each button.
const std::array<CViewCaption::ButtonKind, 4> CViewCaption::kButtons = {{
    {kHideTreeId, kHideTreeButton, kIconTree, wxBU_LEFT | wxBU_TOP},
    {kShowTreeId, kShowTreeButton, kIconTree, wxBU_RIGHT | wxBU_TOP},
    {kShowListId, kShowListButton, kIconList, wxBU_LEFT | wxBU_TOP},
    {kHideListId, kHideListButton, kIconList, wxBU_LEFT | wxBU_BOTTOM},
}};

// The buttons are child windows, destroyed by the window base class, so buttons_ needs no clean-up
// here.
CViewCaption::~CViewCaption() = default;

bool CViewCaption::Create(const wxString& text, long style, const wxRect& rect, wxWindow* parent, wxWindowID id)
{
    text_ = text;
    font_ = GetDialogFont();
    // OnPaint fills the whole strip itself, so the system need not erase the background first,
    // which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // The width is rect.x + rect.width: x 10 and width 90 give a right edge of 99 and a strip 100
    // wide. Native borders are masked out because OnPaint draws the frame within the client area.
    if (!wxWindow::Create(parent, id, wxPoint(0, 0), wxSize(rect.GetRight() + 1, kHeight),
                          (style & ~wxBORDER_MASK) | wxBORDER_NONE))
        return false;
    // Must be set before the loop below, as MakeButton combines it with the image placement.
    buttonStyle_ = wxBORDER_NONE;
    Bind(wxEVT_PAINT, &CViewCaption::OnPaint, this);
    Bind(wxEVT_SIZE, &CViewCaption::OnSize, this);
    Bind(wxEVT_BUTTON, &CViewCaption::OnButton, this);
    for (std::size_t i = 0; i < kButtons.size(); ++i)
        if ((styleFlags_ & kButtons[i].flag) && !MakeButton(i, false))
            return false;
    return true;
}

bool CViewCaption::MakeButton(std::size_t index, bool afterStyleChange)
{
    const ButtonKind& kind = kButtons[index];
    // The hide-tree button centres its picture when the strip is made with
    // it, and places it like the others when a style change brings it.
    long placement = kind.extraStyle;
    if (kind.id == kHideTreeId && !afterStyleChange)
        placement = 0;
    auto* button = new CHoverImageButtonWithStyle;
    if (!button->Create(this, kind.id, CaptionIcon(kind.icon), ButtonPosition(GetClientSize().GetWidth()),
                        wxSize(kButtonWidth, kButtonHeight), buttonStyle_ | placement)) {
        // A button whose window was not created has no parent to destroy it. Its slot stays null,
        // so a later SetCaptionStyle tries again.
        delete button;
        return false;
    }
    button->SetToolTip(wxString::FromUTF8(AppStr(static_cast<unsigned>(kind.id))));
    buttons_[index] = button;
    return true;
}

void CViewCaption::SetCaptionStyle(int flags)
{
    styleFlags_ = flags;
    // Before Create there is no window yet; the flags are only kept, and Create makes the buttons
    // from them.
    if (!GetHandle())
        return;
    const wxPoint at = ButtonPosition(GetClientSize().GetWidth());
    for (std::size_t i = 0; i < kButtons.size(); ++i) {
        const bool shown = (flags & kButtons[i].flag) != 0;
        if (shown && !buttons_[i]) {
            if (!MakeButton(i, true))
                continue;
        }
        if (!buttons_[i])
            continue;
        if (shown) {
            buttons_[i]->Move(at);
            // The tip in the language of the moment.
            buttons_[i]->SetToolTip(wxString::FromUTF8(AppStr(static_cast<unsigned>(kButtons[i].id))));
        }
        // A hidden button keeps its old place after a style change and is moved once it is shown
        // again.
        buttons_[i]->Show(shown);
    }
    Refresh();
}

wxWindow* CViewCaption::Button(int controlId) const
{
    for (std::size_t i = 0; i < kButtons.size(); ++i)
        if (kButtons[i].id == controlId)
            return buttons_[i];
    return nullptr;
}

wxPoint CViewCaption::ButtonPosition(int width) const
{
    // In a flat strip 100 wide a right-hand button starts at 82 and covers 82 to 98, leaving one
    // pixel free. With the sunken frame it starts at 81 and at y 2, so its 16 rows end at 17, just
    // above the bottom frame row 18.
    int x = (styleFlags_ & kButtonsRight) ? width - 18 : 0;
    int y = 0;
    if (styleFlags_ & kSunken) {
        if (styleFlags_ & kButtonsRight)
            --x;
        if (styleFlags_ & kButtonsLeft)
            ++x;
        y = 2;
    }
    return {x, y};
}

void CViewCaption::OnPaint(wxPaintEvent&)
{
    // wxWidgets requires a paint handler to create this DC even when nothing is drawn, so it comes
    // before the early return.
    wxPaintDC dc(this);
    wxRect rect = GetClientRect();
    if (rect.IsEmpty())
        return;
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
    const bool sunken = (styleFlags_ & kSunken) != 0;
    if (sunken) {
        dc.SetPen(wxPen(shadow));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(rect);
        // Only the left and top edges move in; the right and bottom edges stay. A 100 x 19 strip
        // becomes (1, 1, 99, 18), whose last column is still 99 and last row 18, so the shadow
        // lines below fall on the outer frame.
        rect.x += 1;
        rect.y += 1;
        rect.width -= 1;
        rect.height -= 1;
    }
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.DrawRectangle(rect);
    if (sunken && rect.width > 1 && rect.height > 1) {
        const int right = rect.GetRight(), bottom = rect.GetBottom();
        dc.SetPen(wxPen(highlight));
        dc.DrawLine(rect.x, rect.y, right, rect.y);
        dc.DrawLine(rect.x, rect.y, rect.x, bottom);
        dc.SetPen(wxPen(shadow));
        // Ends at right + 1 because the end point is not drawn; otherwise the corner pixel would
        // be left to the other lines.
        dc.DrawLine(rect.x, bottom, right + 1, bottom);
        dc.DrawLine(right, rect.y, right, bottom);
    }
    if (text_.empty())
        return;
    // The 19 pixels kept free hold the 17 pixel button and its margin: in a flat strip 100 wide
    // the text covers 3 to 80 and the button starts at 82.
    wxRect textRect(rect.x + 3, rect.y + 1, rect.width - 3 - 19, rect.height - 1);
    if (styleFlags_ & kButtonsLeft)
        textRect = wxRect(rect.x + 19, rect.y + 1, rect.width - 19 - 3, rect.height - 1);
    if (textRect.width <= 0 || textRect.height <= 0)
        return;
    dc.SetFont(font_);
    dc.SetTextForeground(wxColour(0x10, 0x10, 0x10));
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    wxDCClipper clip(dc, textRect);
    // Only the first line of the text is drawn; text without a line break is drawn whole, cut off
    // at the clip edge.
    dc.DrawText(text_.BeforeFirst('\n'), textRect.GetTopLeft());
}

void CViewCaption::OnSize(wxSizeEvent& event)
{
    const wxPoint at = ButtonPosition(event.GetSize().GetWidth());
    // Hidden buttons are placed too, since they may be shown later without another resize.
    for (CHoverImageButtonWithStyle* button : buttons_)
        if (button) {
            button->SetSize(at.x, at.y, kButtonWidth, kButtonHeight);
            button->Refresh();
        }
    Refresh();
    event.Skip();
}

void CViewCaption::OnButton(wxCommandEvent& event)
{
    // Only the parent knows what the button stands for.
    wxWindow* parent = GetParent();
    if (!parent)
        return;
    // The event received here is not skipped, so it ends at the strip, and the parent gets this
    // copy instead.
    wxCommandEvent forwarded(event);
    forwarded.SetEventObject(event.GetEventObject());
    parent->GetEventHandler()->ProcessEvent(forwarded);
}

} // namespace kx::app
