#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include <wx/glcanvas.h>
#include <wx/timer.h>

namespace kx::app {

class CKxDrawFrame;

// One of the four OpenGL panes of the draw frame. The kernel draws into it
// with a render context it made once for the pane; every navigation is a
// kernel call with the pane's index followed by a redraw. While a mouse,
// wheel or thumbwheel gesture is under way the kernel may draw a quick
// picture ("fast drawing"); one full picture follows when it ends.
class CKxDrawView : public wxGLCanvas {
public:
    CKxDrawView(CKxDrawFrame* frame, int index);
    ~CKxDrawView() override;

    // The render context is made at the first initial update and kept.
    void OnInitialUpdate();

    int GetViewIndex() const;
    // Moves the pane to rect (frame client pixels).
    void PlaceView(const wxRect& rect);
    const wxRect& PlacementRect() const { return placement; }
    // The client area: empty while the pane is placed on an empty rectangle.
    wxRect ClientRect() const { return client; }

    void Redraw();
    // True once after the view was to draw while another view was drawing.
    bool TakeRefusedDraw() { return std::exchange(drawRefused, false); }
    void BeginFastDrawing();
    void EndFastDrawing();
    bool IsFastDrawing() const { return fastDrawing; }
    // Has the frame draw the pane's border again, with or without the mark
    // of the active pane.
    void DrawActiveFrame(bool active);

    void RotateView(double rx, double ry, double rz);
    void PanView(int code, double dx, double dy);
    void MouseRotate(int x0, int y0, int x1, int y1);
    // Code 34 zooms about point; any other code with the view's own centre.
    void ZoomView(int code, const wxPoint* point, double factor);
    void ZoomWindow(int left, int top, int right, int bottom);
    void ApplyViewpoint(int code);
    void SaveViewpoint();
    void ReadViewRotation(double& rx, double& ry, double& rz);
    void EditSubjects();
    void EditViewpoint();

    std::int64_t RenderContext() const { return renderContext; }
    bool HasRenderContext() const { return renderContextCreated; }

    static constexpr int kWheelTimer = 12;
    static constexpr int kWheelPollMs = 100;
    static constexpr int kWheelSettleMs = 500;
    // A zoom window must be larger than this in both directions.
    static constexpr int kMinZoomWindow = 8;

private:
    // The kernel's draw into this pane, retried once after a failure.
    void OnDraw();
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMiddleDown(wxMouseEvent& event);
    void OnMiddleUp(wxMouseEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnWheelTimer(wxTimerEvent& event);
    void ShowStatusCoordinates(const wxPoint& p);
    void ClearWheelGesture();
    void RestoreMouseFunction(bool synchronously);
    void SaveMouseFunction();
    // The end of a left or middle drag: the full picture and the capture.
    void EndDrag();
    void MoveBand(const wxPoint& p);
    void EndBand(const wxPoint& p);
    void ClearBand();
    void ReleaseCapture();

    wxRect client;
    wxRect placement;
    bool fastDrawing = false;
    bool marked = false;
    bool drawRefused = false;
    CKxDrawFrame* frame;
    wxPoint lastPoint;
    wxPoint zoomAnchor;
    std::int64_t renderContext = 0;
    bool renderContextCreated = false;
    int savedMouseFunction = -1;
    std::int64_t wheelTick = 0;
    bool leftDragging = false;
    bool middleDragging = false;
    wxTimer wheelTimer;
    // The zoom window being drawn: its corner where the button went down,
    // and the four edges shown over the pane.
    bool banding = false;
    wxPoint bandStart;
    std::array<wxWindow*, 4> bandEdges{};
};

// Milliseconds of a steady clock, never 0 (0 means "no wheel gesture").
std::int64_t TickNow();

// The zoom factor of n wheel steps: 1.1 to the power |n|, its inverse for a
// negative n.
double WheelZoomFactor(int steps);

// A length for the status bar: format is the preferences' "%.<n>f"; any
// other text formats with two decimals.
std::string FormatCoordinate(const std::string& format, double value);

} // namespace kx::app
