/*
 * Lets the user pick a centre point in a side view and marks the current one with lines over the
 * picture. A press either starts a pan, zoom or zoom-window drag or hands the picked point to the
 * dialog; moves feed the drag or the cross-hair. The handlers refresh the mapping before they use
 * a pointer position, and a drag finishes in EndDrag.
 */
#include "dialogs/sideview/StrategyCentreView.h"

#include <algorithm>

#include "dialogs/sideview/CentreMark.h"
#include "model/Drawing_Scene.h"

namespace kx {

// Keeps references to x and y, not copies, so the dialog's numbers must outlive the view; a change
// to them shows at the next paint.
CStrategyCentreView::CStrategyCentreView(wxWindow* parent, IStrategyCentreDialog& dialog_, ISideViewPointer& pointer_,
                                         Part* part, const double& x, const double& y)
    : CSideView(parent, part, true, "SetCentreView", pointer_), dialog(dialog_), centreX(x), centreY(y)
{
    tool = kToolSetCentre;
    BuildScene(false, false);
    Bind(wxEVT_LEFT_DOWN, &CStrategyCentreView::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CStrategyCentreView::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CStrategyCentreView::OnMotion, this);
    Bind(wxEVT_MOUSEWHEEL, &CStrategyCentreView::OnWheel, this);
}

void CStrategyCentreView::BeforePaint()
{
    UpdateViewport();
    UpdateScreenMapping(false);
}

void CStrategyCentreView::AddOverlay(std::vector<PixelLine>& lines)
{
    AddLines(lines, CentreMarkLines(Mapping(), centreX, centreY, Viewport().Height()));
}

void CStrategyCentreView::OnLeftDown(wxMouseEvent& event)
{
    event.Skip();
    SetFocus();
    BeforePaint();
    const wxPoint p = event.GetPosition();
    leftDown = true;
    lastPoint = p;
    // Saved before the gesture changes the view.
    Scene().GetView().SaveView();
    switch (tool) {
    case kToolPan: BeginPan(); break;
    case kToolZoom: BeginZoom(); break;
    case kToolZoomWindow:
        bandStart = p;
        SetCursor(wxCursor(wxCURSOR_MAGNIFIER));
        CaptureForDrag();
        break;
    case kToolSetCentre: {
        // Starting from the current centre keeps the old value of a coordinate that PickCentre
        // does not write.
        double x = centreX, y = centreY;
        PickCentre(Mapping(), {p.x, p.y}, x, y);
        dialog.SetCentre(x, y);
        Redraw();
        break;
    }
    default: break;
    }
}

void CStrategyCentreView::OnMotion(wxMouseEvent& event)
{
    event.Skip();
    const wxPoint p = event.GetPosition();
    BeforePaint();
    if (!TellPointer(p)) {
        SetCursor(wxCursor(wxCURSOR_ARROW));
        return;
    }
    if (!leftDown || p == lastPoint) {
        if (tool == kToolSetCentre && IsInsideViewport(p)) {
            if (p != lastPoint) {
                lastPoint = p;
                SetCursor(wxCursor(wxCURSOR_BLANK));
            }
            // Views from the side get the vertical line alone.
            ShowCrossHair(p, IsTopOrBottomView());
        }
        return;
    }
    DragSharedTool(p);
    KeepPointerInView();
}

void CStrategyCentreView::OnLeftUp(wxMouseEvent& event)
{
    event.Skip();
    if (leftDown)
        EndDrag();
}

void CStrategyCentreView::EndDrag()
{
    // The band is taken away before the zoom changes the picture beneath it.
    if (leftDown && tool == kToolZoomWindow) {
        HideBand();
        ZoomWindow(bandStart, lastPoint);
    }
    // Cleared here so that a button release arriving after a lost capture does not end the drag a
    // second time.
    leftDown = false;
    ReleaseDrag();
    SetCursor(wxCursor(wxCURSOR_ARROW));
    // Must come before Redraw, which would otherwise still count the gesture as under way.
    gestureActive = false;
    Redraw();
}

void CStrategyCentreView::OnWheel(wxMouseEvent& event)
{
    if (leftDown)
        return;
    // Quick drawing until the next release of the left button.
    if (WheelZoom(event.GetWheelRotation() / std::max(1, event.GetWheelDelta()) * 120, event.GetPosition()))
        DrawNow();
}

} // namespace kx
