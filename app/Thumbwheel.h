#pragma once

#include <array>
#include <cstdint>

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/timer.h>
#include <wx/window.h>

namespace kx::app {

class CKxDrawFrame;

// A thumbwheel of the draw frame: dragging it with the left button, or
// turning the mouse wheel over it, rotates, pans or zooms the active view.
// While it is dragged the cursor is hidden and put back on a fixed point of
// the wheel after every move, so a drag never runs out of room; the picture
// turns through four animation frames.
class CThumbwheel : public wxWindow {
public:
    CThumbwheel(int length, int thickness, int red, int green, int blue, wxStockCursor cursor);
    ~CThumbwheel() override;

    // Makes the (hidden) window as a child of the frame.
    bool Create(CKxDrawFrame* owner, int id);

    // Draws the current animation frame (into the wheel's own window: on
    // this platform a child window covers whatever its parent draws there).
    virtual void Draw();
    // Moves the wheel window there, with its size, and shows it.
    virtual void Move(int x, int y);
    // The effect of a turn by delta on the active view.
    virtual void Apply(double delta) = 0;
    // What the frame's active wheel code holds while this wheel is dragged.
    virtual int WheelCode() const = 0;
    // The placement size (width x height).
    virtual wxSize PlacementSize() const = 0;

    int FrameIndex() const { return frameIndex; }
    bool IsCursorHidden() const { return cursorHidden; }
    const wxBitmap& Frame(int index) const { return frames[index]; }

    static constexpr int kWheelTimer = 8;
    static constexpr int kWheelPollMs = 100;
    static constexpr int kWheelSettleMs = 500;

protected:
    // The animation step of a move from old to p: +1, -1 or 0.
    virtual int Turn(const wxPoint& old, const wxPoint& p) const = 0;
    // The animation step and the turn of one wheel notch (delta in the
    // platform's units, 120 a notch).
    virtual int NotchTurn(int delta) const = 0;
    virtual double NotchEffect(int delta) const = 0;
    // Where the pointer is put back while dragging.
    virtual wxPoint RecentrePoint() const;
    // The effect of a move from old to p; 0 for none.
    virtual double MoveEffect(const wxPoint& old, const wxPoint& p) const = 0;
    // Paints animation frame index (0 to 3) of the wheel.
    virtual wxBitmap MakeFrame(int index) const = 0;
    void MakeFrames();

    CKxDrawFrame* Owner() const { return owner; }

    int length;
    int thickness;
    int red, green, blue;
    // Read after each move.
    wxRect client;

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void OnTimer(wxTimerEvent& event);
    void HideCursor();
    void ShowWheelCursor();
    // The end of a drag, by the button or by a lost capture.
    void EndDrag();
    // The wheel lets go of the active view: the frame forgets the wheel and
    // the view draws in full again.
    void ReleaseView();

    CKxDrawFrame* owner = nullptr;
    wxPoint lastPoint;
    wxStockCursor standardCursor;
    int frameIndex = 0;
    std::array<wxBitmap, 4> frames;
    bool cursorHidden = false;
    bool dragging = false;
    wxTimer wheelTimer;
    std::int64_t wheelTick = 0;
};

// The three shapes.
class CThumbwheelHorizontal : public CThumbwheel {
public:
    CThumbwheelHorizontal(int red, int green, int blue);
    wxSize PlacementSize() const override { return {length, thickness}; }

protected:
    int Turn(const wxPoint& old, const wxPoint& p) const override;
    int NotchTurn(int delta) const override;
    double NotchEffect(int delta) const override;
    double MoveEffect(const wxPoint& old, const wxPoint& p) const override;
    wxBitmap MakeFrame(int index) const override;
};

class CThumbwheelVertical : public CThumbwheel {
public:
    CThumbwheelVertical(int green, int blue);
    wxSize PlacementSize() const override { return {thickness, length}; }

protected:
    int Turn(const wxPoint& old, const wxPoint& p) const override;
    int NotchTurn(int delta) const override;
    double NotchEffect(int delta) const override;
    double MoveEffect(const wxPoint& old, const wxPoint& p) const override;
    wxBitmap MakeFrame(int index) const override;
};

class CThumbwheelFlat : public CThumbwheel {
public:
    CThumbwheelFlat();
    wxSize PlacementSize() const override { return {length, length}; }

protected:
    int Turn(const wxPoint& old, const wxPoint& p) const override;
    int NotchTurn(int delta) const override;
    double NotchEffect(int delta) const override;
    wxPoint RecentrePoint() const override;
    double MoveEffect(const wxPoint& old, const wxPoint& p) const override;
    wxBitmap MakeFrame(int index) const override;
};

// The six wheels of the draw frame.
class CThumbwheelRotationX : public CThumbwheelVertical {
public:
    CThumbwheelRotationX() : CThumbwheelVertical(0, 0) {}
    void Apply(double delta) override;
    int WheelCode() const override { return 12; }
};

class CThumbwheelRotationY : public CThumbwheelHorizontal {
public:
    CThumbwheelRotationY() : CThumbwheelHorizontal(255, 0, 0) {}
    void Apply(double delta) override;
    int WheelCode() const override { return 13; }
};

class CThumbwheelRotationZ : public CThumbwheelFlat {
public:
    CThumbwheelRotationZ() {}
    void Apply(double delta) override;
    int WheelCode() const override { return 14; }
};

class CThumbwheelPanningX : public CThumbwheelHorizontal {
public:
    CThumbwheelPanningX() : CThumbwheelHorizontal(255, 255, 0) {}
    void Apply(double delta) override;
    int WheelCode() const override { return 22; }
};

class CThumbwheelPanningY : public CThumbwheelVertical {
public:
    CThumbwheelPanningY() : CThumbwheelVertical(255, 0) {}
    void Apply(double delta) override;
    int WheelCode() const override { return 23; }
};

class CThumbwheelZooming : public CThumbwheelHorizontal {
public:
    CThumbwheelZooming() : CThumbwheelHorizontal(0, 0, 255) {}
    void Apply(double delta) override;
    int WheelCode() const override { return 31; }
};

} // namespace kx::app
