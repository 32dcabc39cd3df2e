/*
 * Draws push buttons with an image and a caption, and turns mouse and key input into wxEVT_BUTTON.
 * The input handlers mostly record whether the button is pressed or under the pointer and ask for
 * a repaint; DrawState turns that into renderer flags when painting. DrawThemed then draws the
 * face, the image and the focus mark in that order, steps which the derived buttons redefine. A
 * press captures the mouse, and the click is sent on release inside the button. CComboButton sets
 * a strip at its right edge apart, which opens a menu of choices instead.
 */
#include "common/wx/ImageButtonWithStyle.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/dc.h>
#include <wx/dcbuffer.h>
#include <wx/menu.h>
#include <wx/renderer.h>
#include <wx/settings.h>

namespace kx {
namespace {

// Room between the face's edge and what it shows.
constexpr int kContentMargin = 3;

} // namespace

// An image 25 wide in an area 20 wide gets the offset -5 / 2 = -2, so it sticks out on both sides.
// Left wins over right and top over bottom when both styles are set; only left keeps one pixel of
// distance from its edge.
wxPoint PlaceImage(const wxRect& area, const wxSize& image, long style)
{
    // Integer division truncates toward zero, also for an image larger than
    // the area.
    int x = area.x + (area.width - image.x) / 2;
    if (style & wxBU_LEFT)
        x = area.x + 1;
    else if (style & wxBU_RIGHT)
        x = area.x + area.width - image.x;
    int y = area.y + (area.height - image.y) / 2;
    if (style & wxBU_TOP)
        y = area.y;
    else if (style & wxBU_BOTTOM)
        y = area.y + area.height - image.y;
    return {x, y};
}

// ---------------------------------------------------------------------------
// CImageButtonWithStyle

CImageButtonWithStyle::CImageButtonWithStyle(wxWindow* parent, wxWindowID id, const wxBitmap& image,
                                             const wxPoint& pos, const wxSize& size, long style)
{
    Create(parent, id, image, pos, size, style);
}

bool CImageButtonWithStyle::Create(wxWindow* parent, wxWindowID id, const wxBitmap& image,
                                   const wxPoint& pos, const wxSize& size, long style)
{
    // wxAutoBufferedPaintDC in OnPaint requires this style. Nothing erases the background
    // beforehand, so Render has to fill the whole area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE, wxDefaultValidator,
                           wxASCII_STR(wxButtonNameStr)))
        return false;
    // Must come before SetInitialSize, which fills in unspecified dimensions from the best size,
    // and that depends on the image.
    m_image = image;
    SetInitialSize(size);
    Bind(wxEVT_PAINT, &CImageButtonWithStyle::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) { OnLeftDown(event); });
    // The second press of a quick pair arrives as a double click; without this binding it would
    // not press the button.
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& event) { OnLeftDown(event); });
    for (auto type : {wxEVT_LEFT_UP, wxEVT_MOTION, wxEVT_ENTER_WINDOW, wxEVT_LEAVE_WINDOW})
        Bind(type, &CImageButtonWithStyle::OnMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CImageButtonWithStyle::OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &CImageButtonWithStyle::OnKeyDown, this);
    Bind(wxEVT_SET_FOCUS, &CImageButtonWithStyle::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CImageButtonWithStyle::OnFocus, this);
    return true;
}

void CImageButtonWithStyle::SetImage(const wxBitmap& image)
{
    m_image = image;
    // Drops the cached best size so that the next layout measures again; the window is not resized
    // here.
    InvalidateBestSize();
    Refresh();
}

void CImageButtonWithStyle::SetCaption(const wxString& caption)
{
    m_caption = caption;
    InvalidateBestSize();
    Refresh();
}

bool CImageButtonWithStyle::Enable(bool enable)
{
    const bool changed = wxControl::Enable(enable);
    Refresh();
    return changed;
}

int CImageButtonWithStyle::DrawState() const
{
    int state = 0;
    // A disabled button never shows as pressed or hot, whatever the mouse flags still hold.
    if (!IsEnabled())
        state |= wxCONTROL_DISABLED;
    else if (m_pressed)
        state |= wxCONTROL_PRESSED;
    if (m_hot && IsEnabled())
        state |= wxCONTROL_CURRENT;
    if (HasFocus())
        state |= wxCONTROL_FOCUSED;
    return state;
}

void CImageButtonWithStyle::Render(wxDC& dc)
{
    // The parent's colour shows through wherever no face is drawn, as on a hover button without
    // the pointer over it.
    const wxWindow* behind = GetParent() ? GetParent() : this;
    dc.SetBackground(wxBrush(behind->GetBackgroundColour()));
    dc.Clear();
    DrawThemed(dc, wxRect(GetClientSize()), DrawState());
}

void CImageButtonWithStyle::DrawThemed(wxDC& dc, const wxRect& rect, int state)
{
    wxRect content;
    if (!DrawThemedBackground(dc, rect, state, content))
        return;
    DrawBitmap(dc, content);
    if (state & wxCONTROL_FOCUSED)
        DrawFocus(dc, content);
}

bool CImageButtonWithStyle::DrawThemedBackground(wxDC& dc, const wxRect& rect, int state,
                                                 wxRect& content)
{
    // The focus flag is held back from the renderer because DrawFocus marks the focus separately.
    wxRendererNative::Get().DrawPushButton(
        this, dc, rect, state & (wxCONTROL_DISABLED | wxCONTROL_PRESSED | wxCONTROL_CURRENT));
    if (!m_caption.empty()) {
        dc.SetFont(GetFont());
        dc.SetTextForeground(wxSystemSettings::GetColour(
            (state & wxCONTROL_DISABLED) ? wxSYS_COLOUR_GRAYTEXT : wxSYS_COLOUR_BTNTEXT));
        wxRect text = rect;
        // The caption is centred in what remains to the left of the arrow strip.
        text.width -= CComboButton::kArrowWidth;
        dc.DrawLabel(m_caption, text, wxALIGN_CENTER);
    }
    content = rect;
    // A face of 100x30 at the origin leaves a content area of 94x24 at (3, 3).
    content.Deflate(kContentMargin);
    return true;
}

void CImageButtonWithStyle::DrawFocus(wxDC& dc, const wxRect& rect)
{
    wxRendererNative::Get().DrawFocusRect(this, dc, rect);
}

void CImageButtonWithStyle::DrawBitmap(wxDC& dc, const wxRect& rect)
{
    if (!m_image.IsOk())
        return;
    const wxBitmap image = IsEnabled() ? m_image : m_image.ConvertToDisabled();
    dc.DrawBitmap(image, PlaceImage(rect, image.GetSize(), GetWindowStyle()), true);
}

// Handlers run before this returns and may destroy the button, so callers touch no member
// afterwards.
void CImageButtonWithStyle::Click()
{
    wxCommandEvent event(wxEVT_BUTTON, GetId());
    event.SetEventObject(this);
    ProcessWindowEvent(event);
}

wxSize CImageButtonWithStyle::DoGetBestSize() const
{
    wxSize best(24, 24);
    // IncTo takes the larger value on each axis, so image and caption are not added up. An image
    // of 32x32 asks for 44x44; a small one still gets 24x24.
    if (m_image.IsOk())
        best.IncTo(m_image.GetSize() + wxSize(4 * kContentMargin, 4 * kContentMargin));
    if (!m_caption.empty()) {
        const wxSize text = GetTextExtent(m_caption);
        best.IncTo(wxSize(text.x + 4 * kContentMargin + CComboButton::kArrowWidth,
                          text.y + 4 * kContentMargin));
    }
    return best;
}

void CImageButtonWithStyle::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    Render(dc);
}

void CImageButtonWithStyle::OnLeftDown(wxMouseEvent&)
{
    if (!IsEnabled())
        return;
    SetFocus();
    // A window must not capture the mouse twice, and OnMouse releases it only once.
    if (!HasCapture())
        CaptureMouse();
    m_pressed = true;
    Refresh();
}

void CImageButtonWithStyle::OnMouse(wxMouseEvent& event)
{
    const bool inside = GetClientRect().Contains(event.GetPosition());
    if (event.GetEventType() == wxEVT_ENTER_WINDOW)
        m_hot = true;
    else if (event.GetEventType() == wxEVT_LEAVE_WINDOW)
        m_hot = false;
    else
        m_hot = inside;
    // Only a release that ends a press begun here can click. Capture and pressed state are cleared
    // before Click, so a handler that opens a dialog finds the mouse free and the button up.
    if (event.GetEventType() == wxEVT_LEFT_UP && HasCapture()) {
        ReleaseMouse();
        const bool click = m_pressed && inside;
        m_pressed = false;
        Refresh();
        if (click)
            Click();
        return;
    }
    // While the button is held, dragging off it raises the face and dragging back presses it
    // again; releasing outside sends nothing.
    if (HasCapture())
        m_pressed = inside;
    Refresh();
    event.Skip();
}

// The capture is already gone at this point, so it must not be released again; the press is
// dropped without a click.
void CImageButtonWithStyle::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    m_pressed = false;
    Refresh();
}

void CImageButtonWithStyle::OnKeyDown(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    if (key == WXK_SPACE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER)
        Click();
    else
        event.Skip();
}

void CImageButtonWithStyle::OnFocus(wxFocusEvent& event)
{
    Refresh();
    // The default focus handling still has to run.
    event.Skip();
}

// ---------------------------------------------------------------------------
// CHoverImageButtonWithStyle

bool CHoverImageButtonWithStyle::DrawThemedBackground(wxDC& dc, const wxRect& rect, int state,
                                                      wxRect& content)
{
    // Only under the pointer does the button show a face, and then never as
    // the focused one.
    if (state & wxCONTROL_CURRENT)
        return CImageButtonWithStyle::DrawThemedBackground(
            dc, rect, state & (wxCONTROL_PRESSED | wxCONTROL_CURRENT), content);
    // Deflated as in the base class, so the image does not shift when the face appears. The
    // caption belongs to the face and is not drawn in this case.
    content = rect;
    content.Deflate(kContentMargin);
    return true;
}

// DrawThemed calls this for a focused button; the empty body keeps the focus rectangle away.
void CHoverImageButtonWithStyle::DrawFocus(wxDC&, const wxRect&) {}

// ---------------------------------------------------------------------------
// CComboButton

void CComboButton::OnLeftDown(wxMouseEvent& event)
{
    // A press in the arrow strip neither captures the mouse nor sets the pressed state, so its
    // release sends no button event. Presses elsewhere are handled as on a plain button.
    const wxSize size = GetClientSize();
    if (IsEnabled() && event.GetX() > size.x - kArrowWidth && event.GetX() < size.x &&
        event.GetY() >= 0 && event.GetY() < size.y) {
        SetFocus();
        // After the click is over, as a posted request.
        CallAfter(&CComboButton::ShowDropDown);
        return;
    }
    CImageButtonWithStyle::OnLeftDown(event);
}

void CComboButton::ShowDropDown()
{
    // The menu runs its own event loop, in which another posted request could arrive; the flag
    // turns that one away.
    if (m_menuOpen || m_choices.empty())
        return;
    wxMenu menu;
    // Ids run on from kFirstChoiceId in list order, so subtracting it gives back the index.
    for (std::size_t i = 0; i < m_choices.size(); ++i)
        menu.Append(kFirstChoiceId + static_cast<int>(i), m_choices[i]);
    m_menuOpen = true;
    Refresh();
    // Waits until the menu closes. A dismissed menu returns wxID_NONE, and then the earlier choice
    // and caption stay.
    const int command = GetPopupMenuSelectionFromUser(menu, wxPoint(0, GetClientSize().y));
    if (command >= kFirstChoiceId) {
        m_chosen = command - kFirstChoiceId;
        if (static_cast<std::size_t>(m_chosen) < m_choices.size())
            SetCaption(m_choices[m_chosen]);
    }
    m_menuOpen = false;
    Refresh();
}

void CComboButton::DrawThemed(wxDC& dc, const wxRect& rect, int state)
{
    // The button looks pressed for as long as its menu is open.
    if (m_menuOpen)
        state |= wxCONTROL_PRESSED;
    wxRect content;
    if (!DrawThemedBackground(dc, rect, state, content))
        return;
    DrawBitmap(dc, content);
    if (!(state & wxCONTROL_DISABLED)) {
        // Two neighbouring lines form a groove just left of the image's strip. For a button 100
        // wide the content ends at 97, so the lines stand at 86 and 87 and the strip begins at 88.
        const int right = content.x + content.width;
        const int top = content.y + 1;
        const int bottom = content.y + content.height - 1;
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)));
        dc.DrawLine(right - 10, top, right - 10, bottom);
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
        dc.DrawLine(right - 11, top, right - 11, bottom);
    }
    if ((state & wxCONTROL_FOCUSED) && !m_menuOpen) {
        wxRect focus = content;
        // The focus rectangle covers only the part that clicks, not the arrow strip.
        focus.width -= kArrowWidth;
        DrawFocus(dc, focus);
    }
}

void CComboButton::DrawBitmap(wxDC& dc, const wxRect& rect)
{
    // The image is the arrow of the drop-down part.
    wxRect arrow = rect;
    // The image is placed inside the last 9 pixels of the content, where the alignment styles
    // still apply.
    arrow.x = rect.x + rect.width - 9;
    arrow.width = 9;
    CImageButtonWithStyle::DrawBitmap(dc, arrow);
}

} // namespace kx
