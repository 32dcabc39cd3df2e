/*
 * Turns mouse input on one OpenGL pane into viewpoint changes of the project and draws the result.
 * Button drags and wheel turns set fastDrawing, call one of the viewpoint methods and redraw at
 * once; the end of the gesture clears the flag and draws once more in full. A middle drag or wheel
 * turn also switches the main frame's mouse function for a while, and savedMouseFunction holds
 * what to return to. Only one view may draw at a time, so OnDraw asks the application first and
 * relies on the frame to repaint views that were refused.
 */
#include "app/DrawView.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <wx/dcclient.h>
#include <wx/popupwin.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include "app/DrawFrame.h"
#include "app/KxApp.h"
#include "app/KxMainFrame.h"
#include "common/wx/ViewCanvasAttributes.h"

namespace kx::app {

namespace {

constexpr int kCommandSubjects = 32778;
constexpr int kCommandViewpoint = 32779;
constexpr int kCommandProperties = 33301;
// Adding the function number gives its command: 1 leads to 32806 and 2 to 32807, the panning and
// zooming commands below.
constexpr int kCommandMouseFunction = 32805; // + the function
constexpr int kCommandPanning = 32806;
constexpr int kCommandZooming = 32807;
constexpr int kPaneTextMargin = 12;
constexpr int kSaveViewpoint = 9;
constexpr int kMouseRotationCode = 15;
constexpr int kPanByMouse = 21;
constexpr int kZoomAboutPoint = 34;
constexpr int kFirstCoordinatePane = 6;

std::int64_t Address(const void* p)
{
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p));
}

// The program's cursors for the mouse functions 0 to 3.
wxStockCursor MouseFunctionCursor(int function)
{
    switch (function) {
    case 1: return wxCURSOR_HAND;
    case 2: return wxCURSOR_MAGNIFIER;
    case 3: return wxCURSOR_CROSS;
    default: return wxCURSOR_SIZING;
    }
}

} // namespace

std::int64_t TickNow()
{
    using namespace std::chrono;
    // The added 1 keeps the result off 0, which wheelTick uses for "no wheel gesture".
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + 1;
}

double WheelZoomFactor(int steps)
{
    // 1.1 to the power |steps| by repeated squaring.
    double f = 1.0, base = 1.1;
    // Each bit of the exponent decides whether the current square is multiplied in. For 5, binary
    // 101, that is 1.1 * 1.4641 = 1.61051. Zero steps leave the factor at 1, and negative steps
    // take the reciprocal.
    for (unsigned e = static_cast<unsigned>(std::abs(steps)); e != 0; e >>= 1) {
        if (e & 1)
            f *= base;
        base *= base;
    }
    return steps >= 0 ? f : 1.0 / f;
}

std::string FormatCoordinate(const std::string& format, double value)
{
    // Only "%.<n>f" is taken from the preferences, so no other text ever
    // reaches the formatting as a format.
    int decimals = 2;
    if (format.size() >= 4 && format.compare(0, 2, "%.") == 0 && format.back() == 'f') {
        // Takes off "%." in front and "f" behind: "%.3f" leaves "3". Anything but one or two
        // digits keeps the default of 2 decimals, so std::stoi cannot fail here.
        const std::string digits = format.substr(2, format.size() - 3);
        if (!digits.empty() && digits.size() <= 2 && digits.find_first_not_of("0123456789") == std::string::npos)
            decimals = std::stoi(digits);
    }
    char text[64];
    // The size argument cuts a very long number to the buffer instead of writing past it.
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// The view's index also serves as its window id. The pane has no size until the frame calls
// PlaceView.
CKxDrawView::CKxDrawView(CKxDrawFrame* frame, int index)
    : wxGLCanvas(frame, ViewCanvasAttributes(), index, wxPoint(0, 0), wxSize(0, 0),
                 wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE, "DrawView"),
      frame(frame), wheelTimer(this, kWheelTimer)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CKxDrawView::OnPaint, this);
    // An empty handler without Skip stops the default erasing, which would flicker under the
    // drawing.
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_SIZE, &CKxDrawView::OnSize, this);
    Bind(wxEVT_MOTION, &CKxDrawView::OnMouseMove, this);
    Bind(wxEVT_LEFT_DOWN, &CKxDrawView::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CKxDrawView::OnLeftUp, this);
    Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent&) { TheApp().Guarded([this] { EditSubjects(); }); });
    Bind(wxEVT_MIDDLE_DOWN, &CKxDrawView::OnMiddleDown, this);
    Bind(wxEVT_MIDDLE_UP, &CKxDrawView::OnMiddleUp, this);
    Bind(wxEVT_RIGHT_DOWN, &CKxDrawView::OnRightDown, this);
    Bind(wxEVT_RIGHT_UP, &CKxDrawView::OnRightUp, this);
    Bind(wxEVT_MOUSEWHEEL, &CKxDrawView::OnMouseWheel, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CKxDrawView::OnCaptureLost, this);
    Bind(wxEVT_TIMER, &CKxDrawView::OnWheelTimer, this, kWheelTimer);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { TheApp().Guarded([this] { EditSubjects(); }); }, kCommandSubjects);
    // Both commands open the same viewpoint dialog.
    for (const int id : {kCommandViewpoint, kCommandProperties})
        Bind(wxEVT_MENU, [this](wxCommandEvent&) { TheApp().Guarded([this] { EditViewpoint(); }); }, id);
}

CKxDrawView::~CKxDrawView()
{
    // No timer event may arrive once the members start to go.
    wheelTimer.Stop();
    ClearBand();
    // The kernel's context goes back while the kernel is still there.
    if (renderContextCreated && HasApp() && TheApp().project) {
        TheApp().Guarded([this] { TheApp().project.OpenGLDestroyRenderContext(renderContext); });
        renderContextCreated = false;
    }
}

void CKxDrawView::OnInitialUpdate()
{
    // A view keeps one render context for its lifetime, so later projects reuse the first. The
    // flag is set only after the create call has returned.
    if (renderContextCreated)
        return;
    // The integer carries no type, so the cast settles which base class the address belongs to.
    // OnDraw passes the canvas with the same cast.
    TheApp().project.OpenGLCreateRenderContext(Address(static_cast<wxGLCanvas*>(this)), &renderContext);
    renderContextCreated = true;
}

int CKxDrawView::GetViewIndex() const
{
    return frame->ViewIndex(this);
}

void CKxDrawView::PlaceView(const wxRect& rect)
{
    // Keeps the outer rectangle with the border, which the frame paints from. The window itself is
    // one pixel smaller on each side: 100 by 80 becomes 98 by 78.
    placement = rect;
    // The frame draws the pane's border, and the mark of the active pane,
    // in the pixel around it: nothing but the kernel draws on the pane.
    wxRect inside = rect;
    inside.Deflate(1);
    SetSize(inside.IsEmpty() ? wxRect() : inside);
    // A pane the layout leaves out has nothing to show.
    Show(!inside.IsEmpty());
    Raise();
    // An empty client makes OnDraw return early, so a pane without a place is not drawn.
    client = rect.IsEmpty() ? wxRect() : wxRect(wxPoint(0, 0), GetClientSize());
}

void CKxDrawView::OnSize(wxSizeEvent& event)
{
    event.Skip();
    if (event.GetSize().x > 0 && event.GetSize().y > 0) {
        client = placement.IsEmpty() ? wxRect() : wxRect(wxPoint(0, 0), GetClientSize());
        Refresh(false);
    }
}

void CKxDrawView::Redraw()
{
    // During a gesture the view redraws many times, so the busy cursor appears only for full
    // drawings.
    const bool full = !fastDrawing;
    if (full) {
        wxBeginBusyCursor();
        EndFastDrawing();
    }
    // The kernel draws into the canvas at once, outside a paint event.
    OnDraw();
    if (full)
        wxEndBusyCursor();
}

void CKxDrawView::OnPaint(wxPaintEvent&)
{
    // Not used for drawing, but a paint handler must create it; otherwise the area stays invalid
    // and paint events keep coming.
    wxPaintDC dc(this);
    TheApp().Guarded([this] { OnDraw(); });
}

void CKxDrawView::OnDraw()
{
    CKxApp& app = TheApp();
    if (!app.TryBeginViewDrawing()) {
        // Another view is drawing, and a window its drawing opened (a
        // calculation's progress or message) lets paints through meanwhile:
        // this view draws once that drawing ends instead of staying blank.
        drawRefused = true;
        return;
    }
    // The destructor ends the drawing on every way out, including the early return below and an
    // exception. Without it the other views would stay locked out.
    struct EndDrawing {
        CKxApp& app;
        CKxDrawFrame& frame;
        ~EndDrawing()
        {
            app.EndViewDrawing();
            frame.RefreshRefusedViews();
        }
    } end{app, *frame};
    if (client.IsEmpty() || !IsShownOnScreen())
        return;
    const std::int64_t canvas = Address(static_cast<wxGLCanvas*>(this));
    const int index = GetViewIndex();
    // A failed drawing is tried once more after the tree states are brought
    // up to date; a second failure keeps what was drawn, so a scene that
    // never draws cannot keep the program redrawing.
    if (!app.project.OpenGLDrawActivePartView(canvas, renderContext, index, fastDrawing)) {
        app.Guarded([&] { app.project.UpdateTreeItemStates(frame->ActiveViewIndex()); }, true);
        app.project.OpenGLDrawActivePartView(canvas, renderContext, index, fastDrawing);
    }
    const bool mark = frame->GetActiveDrawView() == this && frame->GetViewLayout() != 0;
    // Acts on a change only. Invalidating the border at every drawing would cause needless
    // repaints of the frame.
    if (mark != marked)
        DrawActiveFrame(mark);
}

void CKxDrawView::DrawActiveFrame(bool active)
{
    // Only records the state and invalidates the pane's area of the frame, whose OnDraw paints the
    // actual border.
    marked = active;
    if (!placement.IsEmpty())
        frame->RefreshRect(placement, false);
}

void CKxDrawView::BeginFastDrawing()
{
    fastDrawing = true;
    // A drag takes over from a wheel turn, so the wheel timer cannot end fast drawing in the
    // middle of it.
    ClearWheelGesture();
}

void CKxDrawView::EndFastDrawing()
{
    ClearWheelGesture();
    fastDrawing = false;
}

void CKxDrawView::ClearWheelGesture()
{
    // A tick of 0 means no gesture is under way and the timer has nothing to stop.
    if (wheelTick == 0)
        return;
    wheelTick = 0;
    wheelTimer.Stop();
}

void CKxDrawView::RotateView(double rx, double ry, double rz)
{
    TheApp().project.SetViewpointRotation(GetViewIndex(), rx, ry, rz, kMouseRotationCode);
    Redraw();
}

void CKxDrawView::PanView(int code, double dx, double dy)
{
    TheApp().project.SetViewpointPanning(GetViewIndex(), dx, dy, code);
    Redraw();
}

void CKxDrawView::MouseRotate(int x0, int y0, int x1, int y1)
{
    TheApp().project.SetViewpointMouseRotation(GetViewIndex(), x0, y0, x1, y1);
    Redraw();
}

void CKxDrawView::ZoomView(int code, const wxPoint* point, double factor)
{
    // Zooming about a point needs both this code and a point; any other combination zooms without
    // a centre.
    if (code == kZoomAboutPoint && point)
        TheApp().project.SetViewpointZoomingCentre(GetViewIndex(), factor, point->x, point->y, code);
    else
        TheApp().project.SetViewpointZooming(GetViewIndex(), factor, code);
    Redraw();
}

void CKxDrawView::ZoomWindow(int left, int top, int right, int bottom)
{
    TheApp().project.SetViewpointZoomWindow(GetViewIndex(), left, top, right, bottom);
    Redraw();
}

void CKxDrawView::ApplyViewpoint(int code)
{
    TheApp().project.SetViewpoint(GetViewIndex(), code);
    Redraw();
}

void CKxDrawView::SaveViewpoint()
{
    // Goes through the same call as ApplyViewpoint but needs no redraw.
    TheApp().project.SetViewpoint(GetViewIndex(), kSaveViewpoint);
}

void CKxDrawView::ReadViewRotation(double& rx, double& ry, double& rz)
{
    TheApp().project.GetViewpointRotation(GetViewIndex(), &rx, &ry, &rz);
}

void CKxDrawView::EditSubjects()
{
    CKxApp& app = TheApp();
    // A false result leaves everything as it was. Otherwise all four views are redrawn, not just
    // this one.
    if (!app.project.EditViewSubjectsInDialog(GetViewIndex()))
        return;
    frame->RedrawViews();
    app.Guarded([&] { app.project.UpdateTreeItemStates(GetViewIndex()); }, true);
}

void CKxDrawView::EditViewpoint()
{
    // Runs before the dialog opens, while the viewpoint is still unchanged.
    SaveViewpoint();
    if (TheApp().project.EditViewpointInDialog(GetViewIndex()))
        Redraw();
}

void CKxDrawView::SaveMouseFunction()
{
    // Only the first call of a gesture saves. A second wheel notch would otherwise store the
    // zooming function that the first one switched to.
    if (savedMouseFunction == -1)
        if (CKxMainFrame* main = TheApp().MainFrame())
            savedMouseFunction = main->MouseFunction();
}

void CKxDrawView::RestoreMouseFunction(bool synchronously)
{
    if (savedMouseFunction < 0)
        return;
    const int command = kCommandMouseFunction + savedMouseFunction;
    // Cleared before the command runs, so a nested or later call finds nothing left to restore.
    savedMouseFunction = -1;
    CKxMainFrame* main = TheApp().MainFrame();
    if (!main)
        return;
    // OnLeftDown needs the function back at once, as it reads it right after. The other callers
    // queue the command, which then runs behind a switch queued earlier in the gesture.
    if (synchronously)
        main->RunCommand(command);
    else
        main->CallAfter([main, command] { main->RunCommand(command); });
}

void CKxDrawView::ReleaseCapture()
{
    if (HasCapture())
        ReleaseMouse();
}

void CKxDrawView::OnMouseMove(wxMouseEvent& event)
{
    event.Skip();
    const wxPoint p = event.GetPosition();
    // Drops events without movement, among them the one that follows WarpPointer below, since
    // lastPoint already holds the new position.
    if (p == lastPoint)
        return;
    CKxApp& app = TheApp();
    app.Guarded([&] {
        if (banding) {
            MoveBand(p);
        } else if ((leftDragging || middleDragging) && (event.LeftIsDown() || event.MiddleIsDown())) {
            // The middle button pans whatever function is selected. Without a main frame the left
            // button rotates.
            const int function = middleDragging ? 1 : app.MainFrame() ? app.MainFrame()->MouseFunction() : 0;
            switch (function) {
            case 0:
                BeginFastDrawing();
                MouseRotate(lastPoint.x, lastPoint.y, p.x, p.y);
                lastPoint = p;
                break;
            case 1:
                BeginFastDrawing();
                // Window y grows downwards while the panning is given upwards, so y is subtracted
                // the other way round. A move from (10, 20) to (15, 12) pans by 5 and 8.
                PanView(kPanByMouse, p.x - lastPoint.x, lastPoint.y - p.y);
                lastPoint = p;
                break;
            case 2:
                BeginFastDrawing();
                // Each pixel counts one hundredth: 10 pixels down give 1.1 and 10 up give 0.9. The
                // anchor stays where the button went down.
                ZoomView(kZoomAboutPoint, &zoomAnchor, (p.y - lastPoint.y) / 100.0 + 1.0);
                lastPoint = p;
                break;
            default:
                break;
            }
            // A drag never leaves the pane: the pointer stays on its edge.
            const wxPoint clamped(std::clamp(lastPoint.x, client.GetLeft(), client.GetRight() + 1),
                                  std::clamp(lastPoint.y, client.GetTop(), client.GetBottom() + 1));
            if (clamped != lastPoint) {
                lastPoint = clamped;
                WarpPointer(clamped.x, clamped.y);
            }
        }
        // Runs for plain motion too, not only for drags.
        ShowStatusCoordinates(p);
    });
}

void CKxDrawView::ShowStatusCoordinates(const wxPoint& p)
{
    CKxApp& app = TheApp();
    CKxMainFrame* main = app.MainFrame();
    wxStatusBar* bar = main ? main->GetStatusBar() : nullptr;
    // The coordinates use panes 6, 7 and 8, so the bar needs at least nine.
    if (!bar || bar->GetFieldsCount() < kFirstCoordinatePane + 3)
        return;
    double xyz[3] = {0, 0, 0};
    app.project.calculateScreenCoordinates(GetViewIndex(), p.x, p.y, &xyz[0], &xyz[1], &xyz[2]);
    std::string texts[3];
    const int count = bar->GetFieldsCount();
    // Styles and widths are set for the whole bar at once, so the values of the other panes are
    // read first and passed back unchanged.
    std::vector<int> widths(count), styles(count);
    for (int i = 0; i < count; ++i) {
        widths[i] = bar->GetStatusWidth(i);
        styles[i] = bar->GetStatusStyle(i);
    }
    // Three zeros are taken as no position: the panes then turn flat, shrink to 10 pixels and lose
    // their text.
    if (xyz[0] != 0 || xyz[1] != 0 || xyz[2] != 0) {
        const std::string format = app.preferenceSet.getFormatString();
        const double factor = app.preferenceSet.getUnitFactor();
        for (int i = 0; i < 3; ++i) {
            texts[i] = FormatCoordinate(format, factor * xyz[i]);
            const int pane = kFirstCoordinatePane + i;
            // Panes grow, never shrink, while coordinates show.
            // The text, the pane's borders and margins on both sides, and
            // the size grip beside the last pane.
            const int needed = bar->GetTextExtent(wxString::FromUTF8(texts[i])).x + 2 * bar->GetBorderX() +
                               kPaneTextMargin + (i == 2 ? 20 : 0);
            styles[pane] = wxSB_NORMAL;
            // A text 40 pixels wide with a border of 1 needs 40 + 2 + 12 = 54 pixels, or 74 in the
            // last pane. A wider pane keeps its width, which stops the bar from jittering.
            widths[pane] = std::max(widths[pane], needed);
        }
    } else {
        for (int i = 0; i < 3; ++i) {
            styles[kFirstCoordinatePane + i] = wxSB_FLAT;
            widths[kFirstCoordinatePane + i] = 10;
        }
    }
    bar->SetStatusStyles(count, styles.data());
    CKxMainFrame::SetStatusPaneWidths(*bar, count, widths.data());
    main->UpdateStatusPanes();
    for (int i = 0; i < 3; ++i)
        bar->SetStatusText(wxString::FromUTF8(texts[i]), kFirstCoordinatePane + i);
    bar->Update();
}

void CKxDrawView::OnLeftDown(wxMouseEvent& event)
{
    // One drag at a time: a left press during a middle drag is ignored, and OnMiddleDown does the
    // same the other way round.
    if (middleDragging)
        return;
    const wxPoint p = event.GetPosition();
    CKxApp& app = TheApp();
    leftDragging = true;
    lastPoint = p;
    // Stops the wheel timer but leaves fastDrawing set, so EndDrag still makes the full drawing
    // that the wheel turn left open.
    ClearWheelGesture();
    app.Guarded([&] {
        // A wheel zoom had switched the mouse function for a moment.
        RestoreMouseFunction(true);
        // A view that is already active saves its viewpoint before the drag changes it; another
        // one becomes active first.
        if (frame->GetActiveDrawView() == this) {
            SaveViewpoint();
        } else {
            frame->SetActiveDrawView(this);
            app.Guarded([&] { app.project.UpdateTreeItemStates(GetViewIndex()); }, true);
        }
    });
    // Read only after the restore above, or a zooming function left by the wheel would steer the
    // drag.
    const int function = app.MainFrame() ? app.MainFrame()->MouseFunction() : 0;
    SetCursor(wxCursor(MouseFunctionCursor(function)));
    if (function == 2)
        zoomAnchor = p;
    if (function == 3) {
        banding = true;
        bandStart = p;
    }
    // With the capture the release arrives even when the button goes up outside the pane.
    if (!HasCapture())
        CaptureMouse();
    event.Skip();
}

void CKxDrawView::OnLeftUp(wxMouseEvent& event)
{
    if (!leftDragging)
        return;
    event.Skip();
    // EndBand resets the drag and releases the capture itself, so EndDrag is not needed.
    if (banding) {
        EndBand(event.GetPosition());
        return;
    }
    leftDragging = false;
    EndDrag();
}

void CKxDrawView::EndDrag()
{
    TheApp().Guarded([this] {
        // A click without movement normally leaves the flag unset and costs no redraw.
        if (fastDrawing) {
            EndFastDrawing();
            Redraw();
        }
    });
    ReleaseCapture();
}

void CKxDrawView::MoveBand(const wxPoint& p)
{
    // The rectangle is built from two corners in any order, so the band may be drawn in every
    // direction.
    const wxRect band = wxRect(bandStart, p);
    // Windows of their own above everything: no child window shows over
    // the kernel's drawing surface.
    if (!bandEdges[0])
        for (wxWindow*& edge : bandEdges) {
            edge = new wxPopupWindow(this, wxBORDER_NONE);
            edge->SetBackgroundColour(*wxBLACK);
        }
    const wxPoint at = ClientToScreen(band.GetTopLeft());
    const int w = band.GetWidth(), h = band.GetHeight();
    // Top, bottom, left and right edge, each one pixel thick. A band of 40 by 30 at (100, 50) has
    // its bottom edge at y 79 and its right edge at x 139.
    const wxRect edges[4] = {{at.x, at.y, w, 1}, {at.x, at.y + h - 1, w, 1}, {at.x, at.y, 1, h}, {at.x + w - 1, at.y, 1, h}};
    for (int i = 0; i < 4; ++i) {
        bandEdges[i]->SetSize(edges[i]);
        bandEdges[i]->Show();
        bandEdges[i]->Raise();
    }
}

void CKxDrawView::EndBand(const wxPoint& p)
{
    // The edge windows go before the zoom redraws the pane.
    ClearBand();
    leftDragging = false;
    ReleaseCapture();
    const wxRect band(bandStart, p);
    // wxRect(a, b) spans both corners; the zoom window is their distance.
    const int width = std::abs(p.x - bandStart.x), height = std::abs(p.y - bandStart.y);
    // A band this small on either side counts as a click and does not zoom.
    if (width <= kMinZoomWindow || height <= kMinZoomWindow)
        return;
    lastPoint = band.GetTopLeft();
    // Dragging from (10, 10) to (50, 40) gives a rectangle 41 pixels wide, but the window passed
    // on is 10, 10, 50, 40. The reverse drag gives the same.
    TheApp().Guarded([&] { ZoomWindow(band.GetLeft(), band.GetTop(), band.GetLeft() + width, band.GetTop() + height); });
}

void CKxDrawView::ClearBand()
{
    banding = false;
    // The references set the array entries back to null, so the next band creates new windows and
    // a second call does nothing.
    for (wxWindow*& edge : bandEdges)
        if (edge) {
            edge->Destroy();
            edge = nullptr;
        }
}

void CKxDrawView::OnMiddleDown(wxMouseEvent& event)
{
    if (leftDragging)
        return;
    middleDragging = true;
    lastPoint = event.GetPosition();
    ClearWheelGesture();
    // Has to come before the panning command is queued, as it reads the function still selected.
    SaveMouseFunction();
    if (CKxMainFrame* main = TheApp().MainFrame())
        main->CallAfter([main] { main->RunCommand(kCommandPanning); });
    SetCursor(wxCursor(MouseFunctionCursor(1)));
    if (!HasCapture())
        CaptureMouse();
}

void CKxDrawView::OnMiddleUp(wxMouseEvent& event)
{
    if (!middleDragging)
        return;
    event.Skip();
    middleDragging = false;
    RestoreMouseFunction(false);
    if (event.LeftIsDown() || event.MiddleIsDown())
        return;
    EndDrag();
}

void CKxDrawView::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // Taken away without a button going up (a dialog, another window): the
    // gesture ends as if the button had been released.
    ClearBand();
    if (middleDragging)
        RestoreMouseFunction(false);
    // The capture is already gone here and must not be released again.
    leftDragging = middleDragging = false;
    TheApp().Guarded([this] {
        if (fastDrawing) {
            EndFastDrawing();
            Redraw();
        }
    });
}

void CKxDrawView::OnRightDown(wxMouseEvent& event)
{
    CKxApp& app = TheApp();
    // The press makes the view active, so the menu opened on release belongs to the active view.
    if (frame->GetActiveDrawView() != this) {
        app.Guarded([&] {
            frame->SetActiveDrawView(this);
            app.Guarded([&] { app.project.UpdateTreeItemStates(GetViewIndex()); }, true);
        });
    }
    event.Skip();
}

void CKxDrawView::OnRightUp(wxMouseEvent& event)
{
    event.Skip();
    if (frame->GetActiveDrawView() != this)
        return;
    TheApp().Guarded([this] { TheApp().project.ShowContextMenuForView(Address(static_cast<wxWindow*>(this))); });
}

void CKxDrawView::OnMouseWheel(wxMouseEvent& event)
{
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.LeftIsDown() || event.MiddleIsDown())
        return;
    const wxPoint s = event.GetPosition();
    // Set directly, since BeginFastDrawing would clear the wheel gesture that is being started or
    // continued here.
    fastDrawing = true;
    // Every turn renews the tick, so the settling time counts from the last one.
    wheelTick = TickNow();
    lastPoint = s;
    SaveMouseFunction();
    if (CKxMainFrame* main = TheApp().MainFrame())
        main->CallAfter([main] { main->RunCommand(kCommandZooming); });
    SetCursor(wxCursor(MouseFunctionCursor(2)));
    // One notch forward zooms in.
    const int steps = static_cast<std::int16_t>(event.GetWheelRotation()) / -120;
    TheApp().Guarded([&] { ZoomView(kZoomAboutPoint, &s, WheelZoomFactor(steps)); });
    if (!wheelTimer.IsRunning())
        wheelTimer.Start(kWheelPollMs);
}

void CKxDrawView::OnWheelTimer(wxTimerEvent&)
{
    // Keeps polling until the wheel has rested for longer than kWheelSettleMs.
    if (!fastDrawing || wheelTick == 0 || TickNow() - wheelTick <= kWheelSettleMs)
        return;
    // Clears fastDrawing, so the redraw below is a full one, and stops the timer, so it happens
    // once per gesture.
    EndFastDrawing();
    RestoreMouseFunction(false);
    TheApp().Guarded([this] { Redraw(); });
}

} // namespace kx::app
