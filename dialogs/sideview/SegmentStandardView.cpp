/*
 * Connects a side view canvas to a SegmentBoxEditing object, which holds the rules for changing
 * the box. With the resize tool, hovering finds a handle, a press grabs it and motion drags it;
 * with the select tool, a rubber band is drawn and becomes a box when the button is released. The
 * handle found while hovering stays in the editing object until the gesture ends, so a press
 * relies on an earlier hover. UpdateOutline has to run before pixels are interpreted, because it
 * supplies the mapping and the viewport.
 */
#include "dialogs/sideview/SegmentStandardView.h"

#include <algorithm>

#include "model/Drawing_Scene.h"

namespace kx {

namespace {

wxCursor CursorFor(HandleCursor c)
{
    switch (c) {
    case HandleCursor::SizeWE: return wxCursor(wxCURSOR_SIZEWE);
    case HandleCursor::SizeNS: return wxCursor(wxCURSOR_SIZENS);
    case HandleCursor::SizeNWSE: return wxCursor(wxCURSOR_SIZENWSE);
    case HandleCursor::SizeNESW: return wxCursor(wxCURSOR_SIZENESW);
    case HandleCursor::AngleLine: return wxCursor(wxCURSOR_POINT_LEFT);
    case HandleCursor::Radius: return wxCursor(wxCURSOR_SIZING);
    default: return wxCursor(wxCURSOR_ARROW);
    }
}

ScreenPoint ToScreen(const wxPoint& p) { return {p.x, p.y}; }

} // namespace

// The editing object keeps references to the dialog and the box, so both must outlive this view.
CSegmentStandardView::CSegmentStandardView(wxWindow* parent, ISegmentBoxDialog& dialog, ISideViewPointer& pointer_,
                                           Part* part, bool partSegment, bool withTranslation_, bool rotary,
                                           const SegmentBox& box)
    : CSideView(parent, part, !partSegment, "SegmentView", pointer_), editing(dialog, box, rotary)
{
    withTranslation = withTranslation_;
    tool = kToolResize;
    BuildScene(partSegment, !partSegment);
    Bind(wxEVT_LEFT_DOWN, &CSegmentStandardView::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CSegmentStandardView::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CSegmentStandardView::OnMotion, this);
    BindMiddlePanAndWheel();
}

// The viewport comes first because the mapping is computed from its size, and SetView then works
// out the outline from both. Run before painting and on motion, it picks up a box that the dialog
// has changed meanwhile.
void CSegmentStandardView::UpdateOutline()
{
    UpdateViewport();
    UpdateScreenMapping(withTranslation);
    editing.SetView(Mapping(), Viewport());
}

void CSegmentStandardView::SetBoxFromScreen(int left, int top, int right, int bottom, bool setLeft, bool setTop,
                                            bool setRight, bool setBottom)
{
    editing.SetBoxFromScreen(left, top, right, bottom, setLeft, setTop, setRight, setBottom);
}

void CSegmentStandardView::SetSectorValues(double inner, double outer, double start, double end, bool setInner,
                                           bool setOuter, bool setStart, bool setEnd)
{
    editing.SetSectorValues(inner, outer, start, end, setInner, setOuter, setStart, setEnd);
}

void CSegmentStandardView::AddOverlay(std::vector<PixelLine>& lines)
{
    AddLines(lines, editing.OutlineLines());
}

void CSegmentStandardView::OnLeftDown(wxMouseEvent& event)
{
    event.Skip();
    const wxPoint p = event.GetPosition();
    // Refused during a middle button pan. Otherwise this has already set leftDown, refreshed the
    // outline through BeforePaint and saved the view.
    if (!BeginLeftDrag(p))
        return;
    switch (tool) {
    case kToolPan: BeginPan(); break;
    case kToolZoom: BeginZoom(); break;
    case kToolZoomWindow:
    // Both tools draw a band from bandStart, and EndDrag decides by the tool what becomes of it.
    case kToolSelect:
        HideCrossHair();
        SetCursor(wxCursor(tool == kToolSelect ? wxCURSOR_CROSS : wxCURSOR_MAGNIFIER));
        bandStart = p;
        CaptureForDrag();
        break;
    case kToolResize: {
        if (editing.Handle() == kHandleNone)
            break;
        // The drag is measured from the handle, not from the press. With an edge at x = 100 and a
        // press at 103, the pointer is put on 100 and lastPoint with it, so a move to 105 is a
        // step of 5.
        const ScreenPoint to = editing.Grab(ToScreen(p));
        const wxPoint grabbed(to.x, to.y);
        if (grabbed != p)
            MovePointerTo(grabbed);
        lastPoint = grabbed;
        CaptureForDrag();
        break;
    }
    default: break;
    }
}

void CSegmentStandardView::OnMotion(wxMouseEvent& event)
{
    event.Skip();
    const wxPoint p = event.GetPosition();
    // Done first because TellPointer converts with the mapping and Hover tests against the
    // outline.
    UpdateOutline();
    if (!TellPointer(p))
        return;
    if (p == lastPoint)
        return;
    if (!leftDown) {
        if (middleDown) {
            PanStep(p);
            Redraw();
        } else if (tool == kToolSelect) {
            ShowCrossHair(p);
        } else if (tool == kToolResize) {
            Hover(p);
        }
        lastPoint = p;
        return;
    }
    if (tool == kToolSelect) {
        ShowBand(bandStart, p);
        lastPoint = p;
    } else if (tool == kToolResize) {
        // A returned point means that the move was refused. lastPoint takes that point before the
        // pointer is moved, so a motion event reporting it is ignored as no change.
        const auto back = editing.Drag(ToScreen(p), ToScreen(lastPoint));
        if (back) {
            lastPoint = wxPoint(back->x, back->y);
            MovePointerTo(lastPoint);
        } else {
            lastPoint = p;
        }
        DrawNow();
    } else {
        DragSharedTool(p);
    }
    // Reached only with the left button down: a drag that runs over the border is held at the
    // border.
    KeepPointerInView();
}

void CSegmentStandardView::Hover(const wxPoint& p)
{
    // HitTest also stores the handle, and OnLeftDown later reads it to decide whether there is
    // something to grab.
    const int handle = editing.HitTest(ToScreen(p));
    SetCursor(CursorFor(CursorOfHandle(handle)));
}

void CSegmentStandardView::OnLeftUp(wxMouseEvent& event)
{
    event.Skip();
    if (!leftDown)
        return;
    EndDrag();
}

// The band ends at lastPoint, the last place handled by OnMotion, and not at the position of the
// release. A band that is too small is refused by ZoomWindow or SelectBand, and then it merely
// disappears.
void CSegmentStandardView::EndDrag()
{
    if (leftDown && (tool == kToolZoomWindow || tool == kToolSelect)) {
        HideBand();
        UpdateOutline();
        if (tool == kToolZoomWindow)
            ZoomWindow(bandStart, lastPoint);
        else
            editing.SelectBand(ToScreen(bandStart), ToScreen(lastPoint));
        leftDown = false;
        SetCursor(wxCursor(wxCURSOR_ARROW));
        ReleaseDrag();
        Redraw();
        return;
    }
    leftDown = false;
    middleDown = false;
    EndGesture();
}

void CSegmentStandardView::EndGesture()
{
    ReleaseDrag();
    SetCursor(wxCursor(wxCURSOR_ARROW));
    // Without a handle the next press grabs nothing until Hover has found one again.
    editing.ClearHandle();
    if (gestureActive) {
        gestureActive = false;
        Redraw();
    } else {
        DrawNow();
    }
}

} // namespace kx
