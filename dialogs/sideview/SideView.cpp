/*
 * Draws a part's scene in an OpenGL canvas with its own context and supplies the pan, zoom,
 * cross-hair and rubber band handling that derived side views build on. DrawNow draws the scene,
 * lets the derived class refresh its state through BeforePaint and then lays the lines on top. A
 * derived class calls BuildScene before the scene is used. A drag starts in BeginLeftDrag or
 * OnMiddleDown and finishes in EndDrag, with lastPoint as the place from which the next step is
 * measured. gestureActive stays set while panning or zooming and selects quicker drawing if the
 * preferences ask for it.
 */
#include "dialogs/sideview/SideView.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <wx/dcclient.h>
#include <wx/utils.h>

#include "common/wx/ViewCanvasAttributes.h"
#include "drawing/GLFunctions.h"
#include "drawing/GLState.h"
#include "drawing/SceneDrawing.h"
#include "model/Drawing_Scene.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// Below this many pixels either way a zoom window is no window.
constexpr int kSmallestZoomWindow = 9;

} // namespace

CSideView::CSideView(wxWindow* parent, Part* part_, bool drawKind_, const wxString& name, ISideViewPointer& pointer_)
    : wxGLCanvas(parent, ViewCanvasAttributes(), wxID_ANY, wxDefaultPosition, wxDefaultSize,
                 wxBORDER_SIMPLE | wxWANTS_CHARS, name),
      pointer(pointer_), part(part_), drawKind(drawKind_), wheelTimer(this, kWheelTimerId)
{
    renderContext = std::make_unique<wxGLContext>(this);
    // With this style wxWidgets does not erase the background before the paint event, which would
    // flicker under a picture that fills the window.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CSideView::OnPaint, this);
    Bind(wxEVT_SIZE, &CSideView::OnSize, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CSideView::OnCaptureLost, this);
    Bind(wxEVT_LEAVE_WINDOW, &CSideView::OnLeave, this);
}

CSideView::~CSideView()
{
    wheelTimer.Stop();
    // wxWidgets requires a window to give up the mouse capture before it is destroyed.
    if (HasCapture())
        ReleaseMouse();
}

// Both arguments name what is hidden, not what is shown. Operations other than the 3D and bitmap
// kinds get no drawing, and a null part skips the loop over the operations.
void CSideView::BuildScene(bool partSegmentHidden, bool operationSegmentsHidden)
{
    scene = std::make_unique<Drawing_Scene>(part);
    scene->GetTitleDrawing().SetVisible(false);
    scene->GetOrientatorDrawing().SetVisible(true);
    scene->GetGeometryRenderedDrawing().SetVisible(true);
    scene->GetGeometryWireframeDrawing().SetVisible(false);
    scene->GetGeometryPointsDrawing().SetVisible(false);
    scene->GetSegmentDrawing().SetVisible(!partSegmentHidden);
    scene->GetWorkingAreaDrawing().SetVisible(false);
    for (int i = 0; part && i < part->GetNumberOfOperations(); ++i) {
        Operation_Base* operation = part->GetOperation(i);
        const int kind = operation->GetKind();
        if (kind != OperationKind_3D && kind != OperationKind_Bitmap)
            continue;
        auto& group = static_cast<Drawing_Operation&>(scene->GetOperationDrawing(scene->AddOperationDrawing(operation)));
        const auto* milling = dynamic_cast<const Operation*>(operation);
        // An operation counts here just for its segment: the group is shown if it has a segment
        // method other than 0, and its grids, toolpath and simulation are switched off below.
        const bool show = !operationSegmentsHidden && milling && milling->GetSegmentMethod() != 0;
        group.SetVisible(show);
        group.GetSegmentDrawing().SetVisible(show);
        group.GetZGridDrawing().SetVisible(false);
        group.GetRenderedZGridDrawing().SetVisible(false);
        group.GetToolpathDrawing().SetVisible(false);
        group.GetSimulationDrawing().SetVisible(false);
        if (auto* bitmap = dynamic_cast<Drawing_OperationBitmap*>(&group))
            bitmap->GetBitmapDrawing().SetVisible(!partSegmentHidden);
    }
    scene->SetStandardView(kViewTop);
    scene->GetView().SaveView();
    UpdateViewport();
}

void CSideView::AddLines(std::vector<PixelLine>& out, const std::vector<OverlayLine>& lines)
{
    for (const OverlayLine& l : lines)
        out.push_back({l.from.x, l.from.y, l.to.x, l.to.y});
}

// The viewport is in physical pixels: a client area of 400 by 300 at a scale factor of 2 gives 800
// by 600. A size event can arrive before BuildScene, hence the test of scene.
void CSideView::UpdateViewport()
{
    const wxSize size = GetClientSize() * GetContentScaleFactor();
    viewport = {0, 0, size.x, size.y};
    if (scene)
        scene->GetView().SetViewport(viewport);
}

int CSideView::GetViewDirection() const
{
    return SideViewDirectionOf(scene->GetRotationX(), scene->GetRotationY());
}

// The two tests exclude one drawing each, so a mode that is neither wireframe nor rendered shows
// both.
void CSideView::SetMode(int mode)
{
    displayMode = mode;
    scene->GetGeometryRenderedDrawing().SetVisible(mode != kModeWireframe);
    scene->GetGeometryWireframeDrawing().SetVisible(mode != kModeRendered);
}

// The comparisons are strict, so the border counts as outside: in a viewport from 0 to 400, x is
// inside from 1 to 399.
bool CSideView::IsInsideViewport(const wxPoint& p) const
{
    return viewport.left < p.x && p.x < viewport.right && viewport.top < p.y && p.y < viewport.bottom;
}

// Needs a scene, a part and a current viewport, so callers run UpdateViewport first. With
// translated set, the centre moves by the part's translation: a centre at x = 10 and a translation
// of 5 give 15.
void CSideView::UpdateScreenMapping(bool translated)
{
    SceneView& view = scene->GetView();
    // The scale the scene draws with for this viewport.
    BoundingBox box;
    part->GetSceneBox(box, false, false, false);
    // An invalid box is passed on as size 0.
    const double c = view.UpdateScale(box.IsValid() ? box.DiagonalLength() : 0.0);
    Point3D centre;
    part->GetCentre(&centre.x, &centre.y, &centre.z);
    if (translated) {
        Point3D t;
        part->GetTranslation(&t.x, &t.y, &t.z);
        centre = Point3D(centre.x + t.x, centre.y + t.y, centre.z + t.z);
    }
    mapping.Update(GetViewDirection(), c, centre, view.panningX, view.panningY, viewport.Width(),
                   viewport.Height());
}

void CSideView::GetBoxOnScreenAxes(const BoundingBox& box, double& left, double& right, double& top,
                                   double& bottom) const
{
    const ScreenAxesBox s = BoxOnScreenAxes(GetViewDirection(), box);
    left = s.left, right = s.right, top = s.top, bottom = s.bottom;
}

// The busy cursor is left out during a gesture, where a redraw follows each step and the cursor
// would keep changing.
void CSideView::Redraw()
{
    if (gestureActive) {
        DrawNow();
        return;
    }
    wxBusyCursor wait;
    DrawNow();
}

// Answers false, with nothing drawn, when there is no scene, the window is not on screen or the
// context cannot be made current.
bool CSideView::DrawNow()
{
    // Without the view's own context current the scene would draw into
    // another view's.
    if (!scene || !IsShownOnScreen() || !SetCurrent(*renderContext))
        return false;
    UpdateViewport();
    const Preferences& prefs = *ThePreferences();
    const int width = viewport.Width(), height = viewport.Height();
    InitGLState(prefs.GetColorBackground());
    SetGLViewport(0, 0, width, height, 0.0, SceneViewScale(*scene) + 2.0);
    gl().Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawScene(*scene, gestureActive && prefs.GetQuickDynamicDrawing(), drawKind);
    DrawOrientatorOverlay(*scene, width, height);
    // Must run before the lines are collected, since derived classes compute them from the mapping
    // and viewport refreshed here.
    BeforePaint();
    std::vector<PixelLine> red;
    AddRedLines(red);
    // These lines do not depend on overlayShown, so ToggleOverlay leaves them visible.
    DrawColouredLines(red, width, height, 0x0000FF);
    if (overlayShown) {
        std::vector<PixelLine> lines;
        AddOverlay(lines);
        if (crossHairShown) {
            lines.push_back({crossHairPoint.x, viewport.top, crossHairPoint.x, viewport.bottom});
            if (crossHorizontal)
                lines.push_back({viewport.left, crossHairPoint.y, viewport.right, crossHairPoint.y});
        }
        if (bandShown) {
            // Sorting makes the band independent of the drag direction: from (20, 15) to (10, 5)
            // gives l = 10, r = 20, t = 5 and b = 15.
            const int l = std::min(bandFrom.x, bandTo.x), r = std::max(bandFrom.x, bandTo.x);
            const int t = std::min(bandFrom.y, bandTo.y), b = std::max(bandFrom.y, bandTo.y);
            lines.push_back({l + 1, t, r, t});
            lines.push_back({l, b, r + 1, b});
            lines.push_back({l, b, l, t});
            lines.push_back({r, b, r, t});
        }
        DrawInvertedLines(lines, width, height);
    }
    // Finish waits until OpenGL has carried out its commands, so drawing work does not pile up
    // behind a stream of motion events.
    gl().Finish();
    SwapBuffers();
    gl().Finish();
    return true;
}

void CSideView::ToggleOverlay()
{
    overlayShown = !overlayShown;
    DrawNow();
}

void CSideView::OnPaint(wxPaintEvent&)
{
    // A paint handler has to create this object even if it draws by other means; on Windows the
    // area would otherwise stay invalid and paint events would keep coming.
    wxPaintDC dc(this);
    // The repaint takes the cross-hair away.
    crossHairShown = false;
    DrawNow();
}

void CSideView::OnSize(wxSizeEvent& event)
{
    event.Skip();
    UpdateViewport();
    Refresh(false);
}

// The capture is already gone at this point, and the HasCapture test in ReleaseDrag keeps EndDrag
// from releasing it again.
void CSideView::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    EndDrag();
}

void CSideView::CaptureForDrag()
{
    // wxWidgets stacks repeated captures, so the test keeps one capture matched by one release.
    if (!HasCapture())
        CaptureMouse();
}

void CSideView::ReleaseDrag()
{
    if (HasCapture())
        ReleaseMouse();
}

void CSideView::BeginPan()
{
    gestureActive = true;
    SetCursor(wxCursor(wxCURSOR_HAND));
    CaptureForDrag();
}

void CSideView::PanStep(const wxPoint& p)
{
    // Screen y grows downwards and the panning is given upwards: a move from (100, 100) to (110,
    // 90) passes 10 and 10.
    scene->GetView().SetPanning(p.x - lastPoint.x, lastPoint.y - p.y, 21);
    lastPoint = p;
}

void CSideView::BeginZoom()
{
    // BeginLeftDrag has just set lastPoint to the press. The anchor stays there while lastPoint
    // follows the pointer, so the zoom keeps its fixed point.
    anchorPoint = lastPoint;
    gestureActive = true;
    SetCursor(wxCursor(wxCURSOR_SIZENS));
    CaptureForDrag();
}

void CSideView::ZoomStep(const wxPoint& p)
{
    // The factor is relative to the previous step: 10 pixels down give 1.1, 10 pixels up give 0.9.
    scene->GetView().SetZooming((p.y - lastPoint.y) / 100.0 + 1.0, anchorPoint.x, anchorPoint.y, 34);
    lastPoint = p;
}

bool CSideView::ZoomWindow(const wxPoint& a, const wxPoint& b)
{
    // One short side is enough to refuse: 8 pixels are too few, 9 will do. The corners may come in
    // either order.
    if (std::abs(b.x - a.x) < kSmallestZoomWindow || std::abs(b.y - a.y) < kSmallestZoomWindow)
        return false;
    scene->GetView().ZoomWindow(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
    return true;
}

bool CSideView::WheelZoom(int delta, const wxPoint& p)
{
    if (!IsInsideViewport(p))
        return false;
    gestureActive = true;
    // The sign is turned round: a delta of 240 gives n = -2 and a factor of 1 / 1.21, while -120
    // gives n = 1 and 1.1.
    const int n = delta / -120;
    const double f = std::pow(1.1, std::abs(n));
    scene->GetView().SetZooming(n < 0 ? 1.0 / f : f, p.x, p.y, 34);
    lastPoint = p;
    return true;
}

void CSideView::ShowCrossHair(const wxPoint& p, bool horizontal)
{
    // Drawing is skipped when nothing would change, since motion events may repeat a position.
    if (crossHairShown && crossHairPoint == p && crossHorizontal == horizontal)
        return;
    crossHairShown = true;
    crossHorizontal = horizontal;
    crossHairPoint = p;
    DrawNow();
}

void CSideView::HideCrossHair()
{
    if (!crossHairShown)
        return;
    crossHairShown = false;
    DrawNow();
}

void CSideView::ShowBand(const wxPoint& a, const wxPoint& b)
{
    bandShown = true;
    bandFrom = a;
    bandTo = b;
    DrawNow();
}

void CSideView::HideBand()
{
    if (!bandShown)
        return;
    bandShown = false;
    DrawNow();
}

// Undoes the scaling of UpdateViewport, because WarpPointer takes logical units: pixel 300 at a
// scale factor of 1.5 becomes 200.
void CSideView::MovePointerTo(const wxPoint& p)
{
    const double scale = GetContentScaleFactor();
    WarpPointer(static_cast<int>(p.x / scale), static_cast<int>(p.y / scale));
}

void CSideView::KeepPointerInView()
{
    // The last pixel inside is right - 1, so x = 450 in a width of 400 becomes 399. The inner max
    // keeps the upper bound from falling below the lower one in an empty viewport, which
    // std::clamp does not allow.
    const wxPoint clamped(std::clamp(lastPoint.x, viewport.left, std::max(viewport.left, viewport.right - 1)),
                          std::clamp(lastPoint.y, viewport.top, std::max(viewport.top, viewport.bottom - 1)));
    if (clamped != lastPoint) {
        lastPoint = clamped;
        MovePointerTo(clamped);
    }
}

// With no button down, a pointer outside the viewport is reported as having no position, and false
// tells the caller to stop. During a drag the position is reported even outside.
bool CSideView::TellPointer(const wxPoint& p)
{
    if (!leftDown && !middleDown && !IsInsideViewport(p)) {
        pointer.SetMousePosition(0, 0, 0, false);
        HideCrossHair();
        return false;
    }
    double x, y, z;
    ModelPointAt(p, x, y, z);
    pointer.SetMousePosition(x, y, z, true);
    return true;
}

bool CSideView::BeginLeftDrag(const wxPoint& p)
{
    if (middleDown)
        return false;
    SetFocus();
    leftDown = true;
    // A wheel timer still running would clear gestureActive in the middle of the pan or zoom.
    if (tool == kToolPan || tool == kToolZoom)
        StopWheelTimer();
    BeforePaint();
    lastPoint = p;
    scene->GetView().SaveView();
    return true;
}

// False means that the tool belongs to the derived class, which then has to handle the move
// itself.
bool CSideView::DragSharedTool(const wxPoint& p)
{
    switch (tool) {
    case kToolPan:
        PanStep(p);
        Redraw();
        return true;
    case kToolZoom:
        ZoomStep(p);
        Redraw();
        return true;
    case kToolZoomWindow:
        ShowBand(bandStart, p);
        lastPoint = p;
        return true;
    default: return false;
    }
}

void CSideView::OnLeave(wxMouseEvent& event)
{
    event.Skip();
    // During a drag the capture keeps events coming from outside, so leaving the window ends
    // nothing.
    if (leftDown || middleDown)
        return;
    SetCursor(wxCursor(wxCURSOR_ARROW));
    pointer.SetMousePosition(0, 0, 0, false);
    HideCrossHair();
}

// Called from the derived constructors; without it the wheel and middle button handlers are not
// connected. The timer id matches the one given to wheelTimer.
void CSideView::BindMiddlePanAndWheel()
{
    Bind(wxEVT_MIDDLE_DOWN, &CSideView::OnMiddleDown, this);
    Bind(wxEVT_MIDDLE_UP, &CSideView::OnMiddleUp, this);
    Bind(wxEVT_MOUSEWHEEL, &CSideView::OnWheel, this);
    Bind(wxEVT_TIMER, &CSideView::OnWheelTimer, this, kWheelTimerId);
}

void CSideView::OnMiddleDown(wxMouseEvent& event)
{
    event.Skip();
    if (leftDown)
        return;
    // Stopped so that it cannot clear the gestureActive flag that BeginPan sets.
    wheelTimer.Stop();
    middleDown = true;
    lastPoint = event.GetPosition();
    scene->GetView().SaveView();
    BeginPan();
}

void CSideView::OnMiddleUp(wxMouseEvent& event)
{
    event.Skip();
    if (middleDown)
        EndDrag();
}

void CSideView::OnWheel(wxMouseEvent& event)
{
    if (leftDown || middleDown)
        return;
    // Whole notches are turned into multiples of 120, whatever the device's delta is; max avoids a
    // division by zero.
    if (!WheelZoom(event.GetWheelRotation() / std::max(1, event.GetWheelDelta()) * 120, event.GetPosition()))
        return;
    // Each further notch starts the pause afresh, so OnWheelTimer ends the gesture and draws the
    // final picture once the wheel has rested.
    wheelTimer.StartOnce(kWheelPauseMs);
    Redraw();
}

void CSideView::OnWheelTimer(wxTimerEvent&)
{
    gestureActive = false;
    Redraw();
}

void CSideView::ModelPointAt(const wxPoint& p, double& x, double& y, double& z) const
{
    // Set first, so that a coordinate the mapping does not fill in is reported as 0.
    x = y = z = 0.0;
    mapping.ScreenToModel(p.x, p.y, x, y, z);
}

} // namespace kx
