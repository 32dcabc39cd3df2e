/*
 * Passes the mouse events of a wxWidgets canvas to a FreeformEditing object and shows what that
 * object answers. Left presses and drags go to the base class when a pan or zoom tool is set and
 * otherwise to the editing object, which then decides where the pointer goes and which cursor it
 * has. Pixels mean something to the editing object only after BeforePaint has given it the current
 * mapping and viewport, so the press and motion handlers run that first. The button flags,
 * lastPoint, tool and gestureActive are shared with the base class.
 */
#include "dialogs/sideview/SegmentFreeformView.h"

#include <algorithm>

#include <wx/utils.h>

#include "dialogs/sideview/EditorCursors.h"
#include "model/Drawing_Scene.h"

namespace kx {

CSegmentFreeformView::CSegmentFreeformView(wxWindow* parent, IFreeformDialog& dialog, ISideViewPointer& pointer_,
                                           Part* part, bool partSegment, bool withTranslation_,
                                           FreeformSegment& segment)
    : CSideView(parent, part, !partSegment, "SegmentView", pointer_), editing(dialog, segment)
{
    withTranslation = withTranslation_;
    tool = FreeformEditing::kResize;
    // The arguments say what to hide: editing the part's own segment hides the scene's drawing of
    // it and lets the operations' segments show, and the other way round.
    BuildScene(partSegment, !partSegment);
    Bind(wxEVT_LEFT_DOWN, &CSegmentFreeformView::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CSegmentFreeformView::OnLeftUp, this);
    Bind(wxEVT_RIGHT_DOWN, &CSegmentFreeformView::OnRightDown, this);
    Bind(wxEVT_MOTION, &CSegmentFreeformView::OnMotion, this);
    BindMiddlePanAndWheel();
}

void CSegmentFreeformView::SetMouseTool(int newTool)
{
    CSideView::SetMouseTool(newTool);
    editing.SetMouseTool(newTool);
    Redraw();
}

void CSegmentFreeformView::Undo()
{
    editing.Undo();
    Redraw();
}

void CSegmentFreeformView::Redo()
{
    editing.Redo();
    Redraw();
}

// The order matters: the mapping is computed from the viewport's width and height, and the editing
// object needs both up to date.
void CSegmentFreeformView::BeforePaint()
{
    UpdateViewport();
    UpdateScreenMapping(withTranslation);
    editing.SetView(Mapping(), Viewport());
}

void CSegmentFreeformView::AddOverlay(std::vector<PixelLine>& lines) { AddLines(lines, editing.OutlineLines()); }

void CSegmentFreeformView::AddRedLines(std::vector<PixelLine>& lines) { AddLines(lines, editing.PickedLines()); }

void CSegmentFreeformView::FollowPointer()
{
    if (const auto& to = editing.PointerTo()) {
        // lastPoint is set before the pointer is moved, so a motion event that reports this same
        // place is dropped by OnMotion and is not taken for a further drag.
        lastPoint = wxPoint(to->x, to->y);
        MovePointerTo(lastPoint);
    }
}

void CSegmentFreeformView::ShowEditingCursor()
{
    // Panning and zooming keep the cursors of the side view.
    if (tool >= FreeformEditing::kRectangle)
        SetCursor(FreeformCursorImage(editing.Cursor()));
}

void CSegmentFreeformView::OnLeftDown(wxMouseEvent& event)
{
    event.Skip();
    const wxPoint p = event.GetPosition();
    if (!BeginLeftDrag(p))
        return;
    // The capture brings the button release here even when it happens outside the window. BeginPan
    // and BeginZoom ask for it again, which does nothing once it is held.
    CaptureForDrag();
    switch (tool) {
    case kToolPan: BeginPan(); break;
    case kToolZoom: BeginZoom(); break;
    case kToolZoomWindow: bandStart = p; break;
    default:
        if (tool == FreeformEditing::kRectangle || tool == FreeformEditing::kEllipse)
            HideCrossHair();
        editing.LeftDown({p.x, p.y}, wxGetKeyState(WXK_SHIFT));
        FollowPointer();
        ShowEditingCursor();
        DrawNow();
        break;
    }
}

void CSegmentFreeformView::OnMotion(wxMouseEvent& event)
{
    event.Skip();
    if (busy)
        return;
    busy = true;
    // The destructor clears busy on each of the returns below, so an early exit cannot leave the
    // handler locked.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{busy};
    const wxPoint p = event.GetPosition();
    BeforePaint();
    if (!TellPointer(p)) {
        SetCursor(wxCursor(wxCURSOR_ARROW));
        return;
    }
    if (p == lastPoint)
        return;
    if (middleDown) {
        PanStep(p);
        Redraw();
        return;
    }
    // The shared tools update lastPoint and redraw by themselves, so nothing is left to do here.
    if (leftDown && DragSharedTool(p))
        return;
    editing.Move({p.x, p.y}, leftDown, event.ShiftDown());
    // This must come before FollowPointer, which replaces lastPoint when the editing object wants
    // the pointer elsewhere.
    lastPoint = p;
    FollowPointer();
    ShowEditingCursor();
    // ShowCrossHair draws the view itself, so DrawNow belongs to the other branch.
    if (!leftDown && (tool == FreeformEditing::kRectangle || tool == FreeformEditing::kEllipse))
        ShowCrossHair(p);
    else
        DrawNow();
}

void CSegmentFreeformView::OnLeftUp(wxMouseEvent& event)
{
    event.Skip();
    if (leftDown)
        EndDrag();
}

// Also reached from the base class on a middle button release or a lost capture. The tests of
// leftDown keep a middle button pan from zooming or from ending an edit that was not begun.
void CSegmentFreeformView::EndDrag()
{
    if (leftDown && tool == kToolZoomWindow) {
        HideBand();
        ZoomWindow(bandStart, lastPoint);
    } else if (leftDown) {
        editing.LeftUp();
        ShowEditingCursor();
    }
    leftDown = false;
    middleDown = false;
    ReleaseDrag();
    if (gestureActive) {
        // Cleared before Redraw, so that the final picture is not drawn in the quick way used
        // during a gesture.
        gestureActive = false;
        Redraw();
    } else {
        DrawNow();
    }
}

void CSegmentFreeformView::OnRightDown(wxMouseEvent& event)
{
    event.Skip();
    BeforePaint();
    editing.RightDown();
    ShowEditingCursor();
    DrawNow();
}

} // namespace kx
