/*
 * Arranges four drawing views, six wheels and a caption strip, and decides when the views are
 * redrawn. A layout change goes through SetViewLayout, which updates the project and lets
 * LayoutViews place the panes inside GetViewArea. The flag thumbwheelsShown determines the
 * margins, so that area, the caption size and the painting in OnDraw all depend on it. RedrawViews
 * draws at once or, while the project is calculating, leaves the work to a polling timer. The
 * borders of the panes, including the active mark, are painted here and not by the views.
 */
#include "app/DrawFrame.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include "app/AppTexts.h"
#include "app/DrawView.h"
#include "app/KxApp.h"
#include "app/KxMainFrame.h"
#include "app/Thumbwheel.h"
#include "app/ViewCaption.h"
#include "model/ViewLayout.h"

namespace kx::app {

namespace {

constexpr int kStripWithWheels = 30;
constexpr int kStripWithoutWheels = 20;
constexpr int kCaptionId = 1157;
constexpr int kFirstWheelId = 4;
constexpr int kCommandProjectTree = 32776;

// The wheels' labels: text id and the wheel (index into the wheels) they
// stand under.
struct Label {
    unsigned text;
    int wheel;
};
// Wheels 1, 3 and 5 are the ones PositionThumbwheels puts into the bottom strip, where the labels
// are drawn.
constexpr Label kLabels[] = {{262, 1}, {209, 3}, {210, 5}};

ViewRect ToViewRect(const wxRect& r)
{
    // wxRect's GetRight and GetBottom name the last pixel inside, while ViewRect's edges lie one
    // past it. Left 30 and width 770 give right 800, not 799.
    return {r.GetLeft(), r.GetTop(), r.GetLeft() + r.GetWidth(), r.GetTop() + r.GetHeight()};
}

wxRect ToWxRect(const ViewRect& r)
{
    return {r.left, r.top, r.Width(), r.Height()};
}

// Project calls take pointers as 64-bit integers; the step through intptr_t keeps the cast valid
// for any pointer width.
std::int64_t Address(const void* p)
{
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p));
}

} // namespace

CKxDrawFrame::CKxDrawFrame(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_STATIC | wxFULL_REPAINT_ON_RESIZE),
      redrawTimer(this, kRedrawTimer)
{
    // Needed for painting everything in the paint handler: the background is not erased
    // beforehand, so OnDraw fills the margins itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    for (int i = 0; i < 4; ++i)
        views[i] = new CKxDrawView(this, i);
    caption = new CViewCaption;
    caption->SetCaptionStyle(CViewCaption::kShowTreeButton | CViewCaption::kButtonsLeft);
    caption->Create(wxString(), wxBORDER_NONE, wxRect(wxPoint(1, 1), CaptionSize()), this, kCaptionId);
    caption->SetSize(1, 1, CaptionSize().x, CaptionSize().y);
    wheels = {new CThumbwheelRotationX, new CThumbwheelRotationY, new CThumbwheelRotationZ,
              new CThumbwheelPanningX,  new CThumbwheelPanningY,  new CThumbwheelZooming};
    // The wheels get the window ids 4 to 9 in the order of the array.
    for (int i = 0; i < 6; ++i)
        wheels[i]->Create(this, kFirstWheelId + i);
    activeView = views[0];
    Bind(wxEVT_PAINT, &CKxDrawFrame::OnDraw, this);
    Bind(wxEVT_SIZE, &CKxDrawFrame::OnSize, this);
    Bind(wxEVT_MOTION, &CKxDrawFrame::OnMouseMove, this);
    Bind(wxEVT_TIMER, &CKxDrawFrame::OnTimer, this, kRedrawTimer);
    Bind(wxEVT_BUTTON, &CKxDrawFrame::OnButton, this);
}

void CKxDrawFrame::OnButton(wxCommandEvent& event)
{
    wxWindow* frame = wxGetTopLevelParent(this);
    // Other buttons are passed on; without Skip their events would end here.
    if (event.GetId() != CViewCaption::kShowTreeId || !frame) {
        event.Skip();
        return;
    }
    // The tree button acts as the menu command of the top-level window, so both ways run the same
    // handler.
    wxCommandEvent command(wxEVT_MENU, WxIdOf(kCommandProjectTree));
    command.SetEventObject(this);
    frame->GetEventHandler()->ProcessEvent(command);
}

CKxDrawFrame::~CKxDrawFrame()
{
    redrawTimer.Stop();
}

void CKxDrawFrame::OnInitialUpdate()
{
    for (CKxDrawView* view : views)
        view->OnInitialUpdate();
    const int layout = TheApp().GetActivePartLayout();
    // Forgets the current layout so that SetViewLayout sees a change. Otherwise a project stored
    // with the layout already showing would be taken as nothing to do.
    layoutCode = -1;
    SetViewLayout(layout);
}

wxSize CKxDrawFrame::CaptionSize() const
{
    return {thumbwheelsShown ? 28 : 18, 16};
}

wxRect CKxDrawFrame::GetViewArea() const
{
    // With a client size of 800 by 600 the area is 770 by 570 at x 30 with the wheels shown, and
    // 780 by 600 at x 20 without them.
    const wxSize size = GetClientSize();
    const int left = thumbwheelsShown ? kStripWithWheels : kStripWithoutWheels;
    const int bottom = size.y - (thumbwheelsShown ? kStripWithWheels : 0);
    return {left, 0, size.x - left, bottom};
}

void CKxDrawFrame::LayoutViews(int code)
{
    // Before the first layout layoutCode is -1 as well, so an early size event passes -1 on to
    // PlaceLayoutViews.
    if (code == -1)
        code = layoutCode;
    ViewRect placed[4];
    if (!PlaceLayoutViews(code, ToViewRect(GetViewArea()), placed))
        return;
    // PlaceView raises its window each time, so the disc can be raised only after this loop.
    for (int i = 0; i < 4; ++i)
        views[i]->PlaceView(ToWxRect(placed[i]));
    // The rotation disc is larger than the corner between the strips and
    // reaches a little into the view area: it lies above the views, whole,
    // rather than under them.
    wheels[2]->Raise();
}

bool CKxDrawFrame::SetViewLayout(int code)
{
    const int old = layoutCode;
    // Codes 6 and 7 are never kept: they become 1 and 2 plus viewpoints set once. An unknown code
    // leaves stored equal to old and ends in the false return below.
    int stored = old;
    if (code == 6)
        stored = 1;
    else if (code == 7)
        stored = 2;
    else if (code >= 0 && code <= 5)
        stored = code;
    CKxApp& app = TheApp();
    if (code == 6 || code == 7) {
        // The default viewpoint beside top, front and right.
        static constexpr int kViewpoints[4] = {7, 0, 1, 2};
        for (int i = 0; i < 4; ++i)
            app.project.SetViewpoint(i, kViewpoints[i]);
    }
    // Going from layout 1 to code 6 moves no pane but has changed the viewpoints, so the views
    // still need a redraw.
    if (stored == old) {
        if (code == 6 || code == 7) {
            RedrawViews();
            return true;
        }
        return false;
    }
    layoutCode = stored;
    LayoutViews(-1);
    SetActiveDrawView(views[0]);
    // The part receives the reduced code, so layout 6 is stored as 1.
    app.project.SetWindowLayoutOfActivePart(layoutCode);
    return true;
}

void CKxDrawFrame::RefreshRefusedViews()
{
    // TakeRefusedDraw is asked of every view, but only those that were turned away are
    // invalidated.
    for (CKxDrawView* view : views)
        if (view && view->TakeRefusedDraw())
            view->Refresh(false);
}

void CKxDrawFrame::RefreshViews()
{
    for (CKxDrawView* view : views)
        if (view)
            view->Refresh(false);
}

void CKxDrawFrame::RedrawViews()
{
    CKxApp& app = TheApp();
    // Checked before and after the loop, because drawing a view may itself leave the project
    // calculating. In that case the views are drawn again later through the timer.
    if (!app.project.IsCalculating()) {
        for (CKxDrawView* view : views)
            view->Redraw();
        if (!app.project.IsCalculating()) {
            if (app.project.IsGeometryInformationVisible())
                app.project.UpdateGeometryInfoDlg();
            return;
        }
    }
    redrawPending = true;
    // The timer repeats every 100 ms until OnTimer stops it. Further requests while it runs merge
    // into one redraw.
    if (!redrawTimer.IsRunning())
        redrawTimer.Start(kRedrawPollMs);
}

void CKxDrawFrame::OnTimer(wxTimerEvent&)
{
    CKxApp& app = TheApp();
    app.Guarded([&] {
        if (app.project.IsCalculating())
            return;
        // Timer and flag are reset before drawing, since RedrawViews may need to set both again.
        redrawTimer.Stop();
        redrawPending = false;
        RedrawViews();
    });
}

int CKxDrawFrame::ViewIndex(const CKxDrawView* view) const
{
    for (int i = 0; i < 4; ++i)
        if (views[i] == view)
            return i;
    // A null or foreign pointer also gives 0, so the result alone does not prove that the view
    // belongs to the frame.
    return 0;
}

int CKxDrawFrame::ActiveViewIndex() const
{
    return ViewIndex(activeView);
}

void CKxDrawFrame::SetActiveDrawView(CKxDrawView* view)
{
    // The old view loses its mark before the new one gets it. Null is accepted and leaves no view
    // active.
    if (activeView)
        activeView->DrawActiveFrame(false);
    activeView = view;
    if (activeView)
        activeView->DrawActiveFrame(true);
}

void CKxDrawFrame::ApplyViewpoint(int code)
{
    if (activeView)
        activeView->ApplyViewpoint(code);
}

void CKxDrawFrame::PositionThumbwheels()
{
    const wxSize size = GetClientSize();
    // The origin of the margin corner: l is the left edge and t the top of the bottom strip.
    const int l = 0, t = size.y - kStripWithWheels;
    auto across = [](const CThumbwheel* w) { return w->PlacementSize().x; };
    auto down = [](const CThumbwheel* w) { return w->PlacementSize().y; };
    CThumbwheel* const rotX = wheels[0];
    CThumbwheel* const rotY = wheels[1];
    CThumbwheel* const rotZ = wheels[2];
    CThumbwheel* const panX = wheels[3];
    CThumbwheel* const panY = wheels[4];
    CThumbwheel* const zoom = wheels[5];
    // Horizontal wheels in the middle of the bottom strip, one after the
    // other; vertical ones in the middle of the left strip, one above the
    // other; the flat wheel in the corner between them.
    const int horizontalY = t + (kStripWithWheels - down(rotY)) / 2;
    const int n = across(rotY);
    // The offsets leave 20 pixels between neighbours whatever their widths. With n = 80 this wheel
    // covers 80 to 160 and the next starts at 3 * 80 / 2 + 60 = 180.
    rotY->Move(l + n / 2 + 40, horizontalY);
    panX->Move(l + 3 * n / 2 + 60, horizontalY);
    zoom->Move(l + 3 * n / 2 + across(panX) + 80, horizontalY);
    const int verticalX = l + (kStripWithWheels - across(rotX)) / 2;
    const int m = down(rotX);
    // Measured upwards from the bottom strip: the lower edge lies m / 2 + 10 above it, and the
    // wheel above keeps a gap of 20 as well.
    rotX->Move(verticalX, t - 3 * m / 2 - 10);
    panY->Move(verticalX, t - 3 * m / 2 - down(panY) - 30);
    // The disc is larger than the corner between the strips: it lies in
    // the frame's very corner, where it reaches no further into the view
    // above it than the corner of that view's axis marker, which the
    // marker's labels never come into however the view is turned.
    rotZ->Move(l, size.y - down(rotZ));
}

void CKxDrawFrame::ShowThumbwheels(bool show, bool relayout)
{
    // Set first, because CaptionSize and GetViewArea read it further down.
    thumbwheelsShown = show;
    if (show)
        PositionThumbwheels();
    for (CThumbwheel* wheel : wheels)
        wheel->Show(show);
    caption->SetSize(CaptionSize());
    // Without relayout the views keep their places until the next LayoutViews call, although the
    // margins have changed.
    if (relayout) {
        LayoutViews(-1);
        Refresh(true);
        Update();
    }
}

void CKxDrawFrame::ShowTreeButton(bool show)
{
    caption->Show(show);
}

void CKxDrawFrame::OnSize(wxSizeEvent& event)
{
    event.Skip();
    // Hidden wheels are not moved here; ShowThumbwheels positions them when they come back.
    if (thumbwheelsShown)
        PositionThumbwheels();
    LayoutViews(-1);
    caption->SetSize(1, 1, CaptionSize().x, CaptionSize().y);
    Refresh(false);
}

void CKxDrawFrame::OnDraw(wxPaintEvent&)
{
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(face));
    const wxRect area = GetViewArea();
    // Only the margins are filled. The rest of the client area is covered by the views and the
    // border pixels drawn below.
    dc.DrawRectangle(0, 0, area.GetLeft(), size.y);
    if (thumbwheelsShown)
        dc.DrawRectangle(0, area.GetBottom() + 1, size.x, size.y - area.GetBottom() - 1);
    // The border of each pane in the pixel around it, blue for the active
    // pane when more than one shows.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    for (const CKxDrawView* view : views) {
        const wxRect& placed = view->PlacementRect();
        if (placed.IsEmpty())
            continue;
        // Layout 0 shows a single view, where a mark would tell nothing.
        const bool marked = view == activeView && layoutCode != 0;
        dc.SetPen(wxPen(marked ? wxColour(0, 0, 255) : wxColour(0x80, 0x80, 0x80)));
        dc.DrawRectangle(placed);
    }
    if (!thumbwheelsShown)
        return;
    // Labels 8 pixels high, their width taken as 5 pixels a character.
    wxFont font(wxFontInfo(wxSize(0, 8)).Family(wxFONTFAMILY_SWISS));
    dc.SetFont(font);
    dc.SetTextForeground(*wxBLACK);
    dc.SetTextBackground(face);
    for (const Label& label : kLabels) {
        const std::string& text = AppStr(label.text);
        const wxRect wheel = wheels[label.wheel]->GetRect();
        const int centre = wheel.GetLeft() + wheel.GetWidth() / 2;
        // Half the estimated width is taken off the centre: a text of 8 characters counts as 40
        // pixels and starts 20 to the left.
        const int x = centre - 5 * static_cast<int>(text.size()) / 2;
        dc.DrawText(wxString::FromUTF8(text), x, size.y - 8);
    }
}

void CKxDrawFrame::OnMouseMove(wxMouseEvent& event)
{
    event.Skip();
    // Motion reported to the frame itself means the pointer is over the margin and not over a
    // wheel, so no wheel code stays active.
    activeWheelCode = -1;
}

void CKxDrawFrame::EditCopy()
{
    CKxApp& app = TheApp();
    if (app.project.IsScriptWizardVisible()) {
        app.project.ScriptWizardCopy();
        return;
    }
    wxClientDC dc(this);
    const wxRect area = GetViewArea();
    // Both addresses point to locals of this function and are valid only during the call.
    app.project.CopyImageToClipboard(Address(&dc), Address(&area));
}

void CKxDrawFrame::EditCut()
{
    CKxApp& app = TheApp();
    if (app.project.IsScriptWizardVisible())
        app.project.ScriptWizardCut();
}

void CKxDrawFrame::EditPaste()
{
    CKxApp& app = TheApp();
    if (app.project.IsScriptWizardVisible())
        app.project.ScriptWizardPaste();
}

} // namespace kx::app
