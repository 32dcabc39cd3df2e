#pragma once

#include <memory>
#include <vector>

#include <wx/glcanvas.h>
#include <wx/timer.h>

#include "dialogs/sideview/SegmentBoxEditing.h"
#include "dialogs/sideview/SideViewMapping.h"
#include "drawing/OverlayDrawing.h"

namespace kx {

class Drawing_Scene;
class Part;

// What a side view tells its dialog about the pointer.
class ISideViewPointer {
public:
    virtual ~ISideViewPointer() = default;
    // The model point under the pointer; valid false once the pointer left
    // the view with no button held.
    virtual void SetMousePosition(double x, double y, double z, bool valid) = 0;
};

// The kernel's own GL view of a part inside a dialog: a private scene of the
// part seen from one of the six directions, panned and zoomed with the
// mouse, and a pixel mapping for the outlines the derived views edit. The
// outlines, the cross-hair and the rubber band are inverted lines drawn in
// GL after the scene, so that showing one twice leaves the picture as it
// was. The mouse is held only while a button drags; a lost capture ends the
// drag as the button's release would.
class CSideView : public wxGLCanvas {
public:
    // Mouse tools every side view has.
    enum { kToolPan = 0, kToolZoom = 1, kToolZoomWindow = 2 };
    // Display modes.
    enum { kModeRendered = 0, kModeWireframe = 1, kModeBoth = 2 };
    // The pause after the last wheel notch before the full redraw.
    static constexpr int kWheelTimerId = 12;
    static constexpr int kWheelPauseMs = 600;

    // drawKind: the scene draws the bitmaps of hidden bitmap operations;
    // pointer hears where the mouse is.
    CSideView(wxWindow* parent, Part* part, bool drawKind, const wxString& name, ISideViewPointer& pointer);
    ~CSideView() override;

    Drawing_Scene& Scene() { return *scene; }
    Part* GetPart() const { return part; }

    // The client rectangle as the scene's viewport.
    void UpdateViewport();
    const ViewRect& Viewport() const { return viewport; }
    int GetViewDirection() const;
    bool IsTopOrBottomView() const { return IsTopOrBottom(GetViewDirection()); }
    int GetMode() const { return displayMode; }
    void SetMode(int mode);
    int GetMouseTool() const { return tool; }
    virtual void SetMouseTool(int newTool) { tool = newTool; }
    bool IsInsideViewport(const wxPoint& p) const;

    // The mapping of the direction shown, the part's translation included
    // when withTranslation.
    void UpdateScreenMapping(bool withTranslation);
    const SideViewMapping& Mapping() const { return mapping; }
    void GetBoxOnScreenAxes(const BoundingBox& box, double& left, double& right, double& top, double& bottom) const;

    // Paints at once, with the wait cursor unless a gesture is under way.
    void Redraw();
    // True when the picture was drawn: the view's own context could be made
    // current.
    bool DrawNow();
    // Whether the overlay is drawn; toggling twice gives the picture back.
    void ToggleOverlay();
    bool IsOverlayShown() const { return overlayShown; }

protected:
    // Once, by the derived constructor: the scene's drawings of the part.
    void BuildScene(bool partSegmentHidden, bool operationSegmentsHidden);
    // The derived view's lines over the picture, after UpdateScreenMapping.
    virtual void AddOverlay(std::vector<PixelLine>& lines) { (void)lines; }
    // Lines drawn in red over the picture (not inverted).
    virtual void AddRedLines(std::vector<PixelLine>& lines) { (void)lines; }
    // Appends the editing rules' lines to what the view draws.
    static void AddLines(std::vector<PixelLine>& out, const std::vector<OverlayLine>& lines);
    // Before every paint: the derived view brings its outline up to date.
    virtual void BeforePaint() {}
    // The end of a drag, by the button's release or by a lost capture.
    virtual void EndDrag() {}

    // Shared gestures.
    void BeginPan();
    void PanStep(const wxPoint& p);
    void BeginZoom();
    void ZoomStep(const wxPoint& p);
    // A zoom-window band from a to b: true when it zoomed (9 pixels or
    // more both ways).
    bool ZoomWindow(const wxPoint& a, const wxPoint& b);
    // True when a notch under the screen point zoomed.
    bool WheelZoom(int delta, const wxPoint& clientPoint);
    void CaptureForDrag();
    void ReleaseDrag();
    // The vertical line, and the horizontal one unless horizontal is false.
    void ShowCrossHair(const wxPoint& p, bool horizontal = true);
    void HideCrossHair();
    // The rubber band shown from a to b, or none.
    void ShowBand(const wxPoint& a, const wxPoint& b);
    void HideBand();
    void MovePointerTo(const wxPoint& p);
    // While a button drags, lastPoint stays inside the viewport and the
    // pointer with it.
    void KeepPointerInView();
    // The middle button pans, the wheel zooms quickly until a pause; for
    // the views that take them.
    void BindMiddlePanAndWheel();
    void StopWheelTimer() { wheelTimer.Stop(); }
    // The pointer at p: false, with the position cleared, when it is
    // outside the view and no button drags; else the position is told.
    bool TellPointer(const wxPoint& p);
    // The left button pressed at p: false while the middle button pans;
    // else the view takes the focus, brings its outline up to date and
    // saves the scene's view before the drag begins.
    bool BeginLeftDrag(const wxPoint& p);
    // A move to p while the left button drags with one of the tools every
    // side view has; false for a tool of the derived view's own.
    bool DragSharedTool(const wxPoint& p);
    // The model point at p, the third axis 0.
    void ModelPointAt(const wxPoint& p, double& x, double& y, double& z) const;

    // The gesture under way draws the scene quickly.
    bool gestureActive = false;
    wxPoint lastPoint;
    wxPoint anchorPoint;
    // Where the rubber band of the left button began.
    wxPoint bandStart;
    int tool = 0;
    bool withTranslation = false;
    bool leftDown = false;
    bool middleDown = false;
    ISideViewPointer& pointer;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnLeave(wxMouseEvent& event);
    void OnMiddleDown(wxMouseEvent& event);
    void OnMiddleUp(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    void OnWheelTimer(wxTimerEvent& event);

    Part* part;
    std::unique_ptr<Drawing_Scene> scene;
    std::unique_ptr<wxGLContext> renderContext;
    bool drawKind;
    int displayMode = kModeRendered;
    ViewRect viewport;
    SideViewMapping mapping;
    bool overlayShown = true;
    bool crossHairShown = false;
    bool crossHorizontal = true;
    wxPoint crossHairPoint;
    bool bandShown = false;
    wxPoint bandFrom, bandTo;
    wxTimer wheelTimer;
};

} // namespace kx
