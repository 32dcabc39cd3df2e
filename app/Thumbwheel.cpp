/*
 * Turns drags and mouse wheel notches on six small wheel windows into rotation, panning or zooming
 * of the active view. The four pictures of a wheel are drawn once, pixel by pixel, in its
 * constructor; input afterwards just picks which one is painted. The base class handles the
 * events, the shape classes give a movement its sign and size, and the concrete wheels hand that
 * number to the view. Both kinds of input start fast drawing and end in ReleaseView. Create must
 * come first, then Move, which records the client area that dragging relies on.
 */
#include "app/Thumbwheel.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/settings.h>

#include "app/DrawFrame.h"
#include "app/DrawView.h"
#include "app/KxApp.h"

namespace kx::app {

namespace {

const double kPi = std::acos(-1.0);

struct Rgb {
    int r, g, b;
    Rgb Half() const { return {r / 2, g / 2, b / 2}; }
};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kLightGrey{0xC0, 0xC0, 0xC0};

// A wheel picture drawn pixel by pixel; along and across are the wheel's
// long and short axes, so one drawing serves both orientations.
class Picture {
public:
    // Starts from the system's button face colour, so pixels that no later step sets blend with
    // the window behind.
    Picture(int width, int height, bool vertical) : image(width, height), vertical(vertical)
    {
        const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
        image.SetRGB(wxRect(0, 0, width, height), face.Red(), face.Green(), face.Blue());
    }
    void Put(int along, int across, const Rgb& c)
    {
        const int x = vertical ? across : along, y = vertical ? along : across;
        // Points outside the picture are dropped, so the drawing loops need no clipping of their
        // own.
        if (x >= 0 && y >= 0 && x < image.GetWidth() && y < image.GetHeight())
            image.SetRGB(x, y, static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g),
                         static_cast<unsigned char>(c.b));
    }
    // A rectangle outline with its top-left and bottom-right colours.
    void Frame3D(int a0, int c0, int a1, int c1, const Rgb& topLeft, const Rgb& bottomRight)
    {
        for (int a = a0; a <= a1; ++a) {
            Put(a, c0, topLeft);
            Put(a, c1, bottomRight);
        }
        // The short sides are drawn after the long ones, so the corners at a1 take bottomRight and
        // those at a0 take topLeft, apart from the one at c1, which is drawn again with topLeft.
        for (int c = c0; c <= c1; ++c) {
            Put(a0, c, topLeft);
            Put(a1, c, bottomRight);
        }
    }
    wxImage image;
    bool vertical;
};

// A straight wheel: nested 3D frames, a shadow line, the body in the wheel
// colour darkened towards both ends, and ridges that move by a quarter of
// their spacing from one animation frame to the next.
wxImage StraightWheel(int length, int thickness, const Rgb& colour, int frame, bool vertical)
{
    Picture p(vertical ? thickness : length, vertical ? length : thickness, vertical);
    const int last = length - 1, side = thickness - 1;
    p.Frame3D(0, 0, last, side, kWhite, kBlack);
    p.Frame3D(1, 1, last - 1, side - 1, kBlack, kWhite);
    p.Frame3D(2, 2, last - 2, side - 2, kBlack, kBlack);
    for (int a = 3; a < 3 + 3 * (length - 6) / 4; ++a)
        p.Put(a, side - 3, kLightGrey);
    // Three pixels at either end belong to the frames. With a length of 50 the body is 44 pixels,
    // at 3 to 46, and half is 22.
    const int body = length - 6, half = body / 2;
    // A zero component stays zero, so the hue is kept; others lose up to 60. For 255 the result is
    // 195 at the very end (k = 0), 225 a quarter of the way in (j = 11, k = 30) and 255 in the
    // middle.
    auto shade = [](int component, int k) { return component == 0 ? 0 : std::max(0, component + k - 60); };
    for (int j = 0; j < body; ++j) {
        const int fromEnd = std::min(j, body - 1 - j);
        const int k = half > 0 ? std::min(60, fromEnd * 60 / half) : 60;
        const Rgb c{shade(colour.r, k), shade(colour.g, k), shade(colour.b, k)};
        for (int c0 = 3; c0 < side - 3; ++c0)
            p.Put(3 + j, c0, c);
    }
    // Ridges lie 10 degrees apart on a half cylinder seen from the side, so they crowd together
    // towards the ends. A frame adds 2.5 degrees; a fifth frame would look like the first, which
    // is why the index can wrap from 3 to 0.
    for (int i = 0; i <= 18; ++i) {
        const double angle = (i + frame / 4.0) * kPi / 18;
        if (angle > kPi)
            break;
        // Projects the angle onto the body: 0 degrees gives 3, 90 degrees about the middle, and
        // 180 degrees the last body pixel, 46 for a length of 50.
        const int a = 3 + static_cast<int>((1 - std::cos(angle)) * (body - 1) / 2);
        for (int c0 = 3; c0 < side - 3; ++c0)
            p.Put(a, c0, colour.Half());
    }
    // Darkens the first and last rows of the body, over the ridge ends already drawn there.
    for (int a = 3; a < length - 3; ++a) {
        p.Put(a, 3, colour.Half());
        p.Put(a, side - 4, colour.Half());
    }
    return p.image;
}

// The flat wheel: a disc with a black, white and black rim, the body in the
// wheel colour and spokes that turn with the animation frame; white outside
// the disc, which the mask leaves out.
wxImage FlatWheel(int size, const Rgb& colour, int frame)
{
    wxImage image(size, size);
    image.SetRGB(wxRect(0, 0, size, size), 255, 255, 255);
    // For a size of 46 the centre is 22.5 and the radius 22: the body reaches to 18, then come
    // black to 20, near-white to 21 and black to 22. The light ring is 0xF0 and not 255 because
    // the mask makes pure white transparent.
    const double centre = (size - 1) / 2.0, radius = size / 2.0 - 1;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x - centre, y - centre);
            Rgb c = kWhite;
            if (d <= radius - 4)
                c = colour;
            else if (d <= radius - 2)
                c = kBlack;
            else if (d <= radius - 1)
                c = Rgb{0xF0, 0xF0, 0xF0};
            else if (d <= radius)
                c = kBlack;
            else
                continue;
            image.SetRGB(x, y, c.r, c.g, c.b);
        }
    const double inner = radius - 4;
    for (int i = 1; i <= 26; ++i) {
        // The 26 spokes are 10 degrees apart, from 190 to 440 degrees in frame 0, which leaves a
        // gap in the circle. Each frame turns them 2.5 degrees further.
        const double angle = (1 + (i + frame / 4.0) / 18) * kPi;
        // Half-pixel steps leave no holes in a spoke. With a body radius of 18 a spoke runs from
        // 4.5 to 9.
        for (double r = inner / 4; r <= inner / 2; r += 0.5) {
            const int x = static_cast<int>(std::lround(centre + r * std::cos(angle)));
            // Image rows count downwards, so the sine is subtracted to make growing angles turn
            // counter-clockwise.
            const int y = static_cast<int>(std::lround(centre - r * std::sin(angle)));
            const Rgb h = colour.Half();
            image.SetRGB(x, y, h.r, h.g, h.b);
        }
    }
    return image;
}

// Looked up again at each use and not stored, since the active view can change; callers must
// expect null.
CKxDrawView* ActiveView(CKxDrawFrame* owner)
{
    return owner ? owner->GetActiveDrawView() : nullptr;
}

} // namespace

// The frames cannot be made here: MakeFrame is pure virtual until a shape class is constructed, so
// the shape constructors call MakeFrames.
CThumbwheel::CThumbwheel(int length, int thickness, int red, int green, int blue, wxStockCursor cursor)
    : length(length), thickness(thickness), red(red), green(green), blue(blue), standardCursor(cursor),
      wheelTimer(this, kWheelTimer)
{
}

CThumbwheel::~CThumbwheel()
{
    wheelTimer.Stop();
}

bool CThumbwheel::Create(CKxDrawFrame* frame, int id)
{
    owner = frame;
    if (!wxWindow::Create(frame, id, wxDefaultPosition, PlacementSize(), wxBORDER_NONE, "Wheel"))
        return false;
    // Stays hidden until Move gives it its place.
    Hide();
    // No background is erased for this window, so OnPaint has to cover the whole area itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetCursor(wxCursor(standardCursor));
    Bind(wxEVT_PAINT, &CThumbwheel::OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CThumbwheel::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &CThumbwheel::OnLeftUp, this);
    Bind(wxEVT_MOTION, &CThumbwheel::OnMouseMove, this);
    Bind(wxEVT_MOUSEWHEEL, &CThumbwheel::OnMouseWheel, this);
    // wxWidgets requires a window that captures the mouse to handle the loss of that capture.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CThumbwheel::OnCaptureLost, this);
    Bind(wxEVT_TIMER, &CThumbwheel::OnTimer, this, kWheelTimer);
    return true;
}

void CThumbwheel::MakeFrames()
{
    for (int i = 0; i < 4; ++i)
        frames[i] = MakeFrame(i);
}

void CThumbwheel::Move(int x, int y)
{
    SetSize(x, y, PlacementSize().x, PlacementSize().y);
    Show();
    // Must follow SetSize: the recentring point and the edge test of a drag are worked out from
    // this rectangle.
    client = wxRect(wxPoint(0, 0), GetClientSize());
}

void CThumbwheel::Draw()
{
    // Only marks the window for repainting; OnPaint draws the frame later.
    Refresh(false);
}

void CThumbwheel::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    // The last argument applies the bitmap's mask, so the button face just cleared shows around
    // the flat wheel's disc.
    dc.DrawBitmap(frames[frameIndex], 0, 0, true);
}

wxPoint CThumbwheel::RecentrePoint() const
{
    return {client.GetLeft() + client.GetWidth() / 2, client.GetTop() + client.GetHeight() / 2};
}

void CThumbwheel::HideCursor()
{
    cursorHidden = true;
    SetCursor(wxCursor(wxCURSOR_BLANK));
}

void CThumbwheel::ShowWheelCursor()
{
    cursorHidden = false;
    SetCursor(wxCursor(standardCursor));
}

// Begins a drag: the viewpoint is saved once per press, before any move changes it, and the
// wheel's code is registered with the frame so that OnMouseMove may act.
void CThumbwheel::OnLeftDown(wxMouseEvent& event)
{
    CKxDrawView* view = ActiveView(owner);
    if (view)
        view->BeginFastDrawing();
    lastPoint = event.GetPosition();
    dragging = true;
    if (!HasCapture())
        CaptureMouse();
    HideCursor();
    TheApp().Guarded([&] {
        if (view)
            view->SaveViewpoint();
    });
    owner->SetActiveWheelCode(WheelCode());
}

void CThumbwheel::OnMouseMove(wxMouseEvent& event)
{
    // A plain hover restores the wheel's cursor, except while a mouse wheel turn still keeps it
    // hidden.
    if (!event.LeftIsDown() || !dragging) {
        if (!cursorHidden)
            SetCursor(wxCursor(standardCursor));
        return;
    }
    const wxPoint old = lastPoint, p = event.GetPosition();
    if (const int turn = Turn(old, p); turn != 0) {
        // The mask wraps both ways: 3 + 1 gives 0, and 0 - 1 gives 3.
        frameIndex = (frameIndex + turn) & 3;
        Draw();
    }
    // Put the pointer back on the wheel, unless the drag began on its edge.
    if (old.x > client.GetLeft() && old.x < client.GetRight() + 1) {
        // Set before the warp, so the motion event the warp itself causes compares equal points
        // and has no effect. On a wheel 50 wide, a pointer moved from (25, 8) to (28, 8) yields a
        // turn of 3 and then goes back to (25, 8).
        lastPoint = RecentrePoint();
        WarpPointer(lastPoint.x, lastPoint.y);
    } else {
        lastPoint = p;
    }
    // Only the wheel that was pressed acts: the frame forgets it when the
    // pointer leaves onto its margin.
    if (owner->GetActiveWheelCode() != WheelCode())
        return;
    // Uses the point from before recentring; lastPoint has already been overwritten here.
    if (const double delta = MoveEffect(old, p); delta != 0)
        TheApp().Guarded([&] { Apply(delta); });
}

void CThumbwheel::OnLeftUp(wxMouseEvent&)
{
    if (HasCapture())
        ReleaseMouse();
    EndDrag();
}

void CThumbwheel::OnCaptureLost(wxMouseCaptureLostEvent&)
{
    // A capture taken away ends the drag as the button would.
    EndDrag();
}

// Reached from the button and from a lost capture; the dragging flag lets the view be released
// just once per drag.
void CThumbwheel::EndDrag()
{
    ShowWheelCursor();
    if (!dragging)
        return;
    dragging = false;
    ReleaseView();
}

void CThumbwheel::ReleaseView()
{
    owner->SetActiveWheelCode(-1);
    if (CKxDrawView* view = ActiveView(owner))
        TheApp().Guarded([view] {
            // Fast drawing must end before the redraw, or the final picture would still be the
            // quick one.
            view->EndFastDrawing();
            view->Redraw();
        });
}

void CThumbwheel::OnMouseWheel(wxMouseEvent& event)
{
    if (event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL)
        return;
    CKxDrawView* view = ActiveView(owner);
    if (view)
        view->BeginFastDrawing();
    // Each notch renews the time, which puts off the end of the turn in OnTimer.
    wheelTick = TickNow();
    lastPoint = event.GetPosition();
    // A stopped timer marks the first notch of a series; later ones find the cursor already
    // hidden.
    if (!wheelTimer.IsRunning())
        HideCursor();
    const int delta = static_cast<std::int16_t>(event.GetWheelRotation());
    frameIndex = (frameIndex + NotchTurn(delta)) & 3;
    TheApp().Guarded([&] { Apply(NotchEffect(delta)); });
    Draw();
    if (!wheelTimer.IsRunning())
        wheelTimer.Start(kWheelPollMs);
}

void CThumbwheel::OnTimer(wxTimerEvent&)
{
    // A notch has no release event, so the turn ends after more than 500 ms of silence, checked
    // every 100 ms. After a notch at 1000, a check at 1500 still waits and one at 1600 ends it.
    if (wheelTick == 0 || TickNow() - wheelTick <= kWheelSettleMs)
        return;
    wheelTimer.Stop();
    wheelTick = 0;
    ReleaseView();
    ShowWheelCursor();
}

// ------------------------------------------------------------ shapes

CThumbwheelHorizontal::CThumbwheelHorizontal(int red, int green, int blue)
    : CThumbwheel(50, 16, red, green, blue, wxCURSOR_SIZEWE)
{
    MakeFrames();
}

int CThumbwheelHorizontal::Turn(const wxPoint& old, const wxPoint& p) const
{
    return p.x == old.x ? 0 : p.x > old.x ? 1 : -1;
}

int CThumbwheelHorizontal::NotchTurn(int delta) const
{
    return delta > 0 ? 1 : delta < 0 ? -1 : 0;
}

double CThumbwheelHorizontal::NotchEffect(int delta) const
{
    // Integer division counts whole notches: 240 gives 2, and 60 gives 0.
    return delta / 120;
}

double CThumbwheelHorizontal::MoveEffect(const wxPoint& old, const wxPoint& p) const
{
    return p.x - old.x;
}

wxBitmap CThumbwheelHorizontal::MakeFrame(int index) const
{
    return wxBitmap(StraightWheel(length, thickness, {red, green, blue}, index, false));
}

CThumbwheelVertical::CThumbwheelVertical(int green, int blue) : CThumbwheel(50, 16, 255, green, blue, wxCURSOR_SIZENS)
{
    MakeFrames();
}

int CThumbwheelVertical::Turn(const wxPoint& old, const wxPoint& p) const
{
    return p.y == old.y ? 0 : p.y > old.y ? 1 : -1;
}

int CThumbwheelVertical::NotchTurn(int delta) const
{
    // The sign is the reverse of the horizontal wheel's: a notch up acts like dragging the pointer
    // up, where y falls. A delta of 120 therefore gives a step and an effect of -1.
    return delta < 0 ? 1 : delta > 0 ? -1 : 0;
}

double CThumbwheelVertical::NotchEffect(int delta) const
{
    return delta / -120;
}

double CThumbwheelVertical::MoveEffect(const wxPoint& old, const wxPoint& p) const
{
    return p.y - old.y;
}

wxBitmap CThumbwheelVertical::MakeFrame(int index) const
{
    return wxBitmap(StraightWheel(length, thickness, {red, green, blue}, index, true));
}

// 46 pixels across: in the frame's corner it then leaves the view's axis
// marker free (see CKxDrawFrame::PositionThumbwheels).
CThumbwheelFlat::CThumbwheelFlat() : CThumbwheel(46, 16, 255, 0, 0, wxCURSOR_SIZING)
{
    MakeFrames();
}

int CThumbwheelFlat::Turn(const wxPoint& old, const wxPoint& p) const
{
    if (p == old)
        return 0;
    // Growth on either axis steps forward, even if the other axis falls; the step is backward when
    // neither grows.
    return old.x < p.x || old.y < p.y ? 1 : -1;
}

int CThumbwheelFlat::NotchTurn(int delta) const
{
    return delta < 0 ? 1 : delta > 0 ? -1 : 0;
}

double CThumbwheelFlat::NotchEffect(int delta) const
{
    return delta / -120;
}

wxPoint CThumbwheelFlat::RecentrePoint() const
{
    // Off the middle, on the disc's lower left.
    return {client.GetLeft() + client.GetWidth() / 3, client.GetTop() + (client.GetHeight() / 3) * 2};
}

double CThumbwheelFlat::MoveEffect(const wxPoint& old, const wxPoint& p) const
{
    // Both axes count together: from (15, 30) to (18, 32) the effect is 50 - 45 = 5.
    return (p.x + p.y) - (old.x + old.y);
}

wxBitmap CThumbwheelFlat::MakeFrame(int index) const
{
    wxBitmap bitmap(FlatWheel(length, {red, green, blue}, index));
    // White becomes transparent, which removes the corners around the disc. The bitmap takes
    // ownership of the mask.
    bitmap.SetMask(new wxMask(bitmap, *wxWHITE));
    return bitmap;
}

// ------------------------------------------------------------ the six wheels

void CThumbwheelRotationX::Apply(double delta)
{
    // The delta is pixels dragged or notches turned, passed on unscaled; without an active view
    // nothing happens.
    if (CKxDrawView* view = ActiveView(Owner()))
        view->RotateView(delta, 0, 0);
}

void CThumbwheelRotationY::Apply(double delta)
{
    if (CKxDrawView* view = ActiveView(Owner()))
        view->RotateView(0, delta, 0);
}

void CThumbwheelRotationZ::Apply(double delta)
{
    if (CKxDrawView* view = ActiveView(Owner()))
        view->RotateView(0, 0, delta);
}

void CThumbwheelPanningX::Apply(double delta)
{
    // The first argument equals this wheel's WheelCode, as it does for the other panning wheel and
    // for zooming. Panning doubles the delta, so 3 pixels give 6.
    if (CKxDrawView* view = ActiveView(Owner()))
        view->PanView(22, 2 * delta, 0);
}

void CThumbwheelPanningY::Apply(double delta)
{
    // Negated because window y grows downwards: dragging down by 3 pans by -6.
    if (CKxDrawView* view = ActiveView(Owner()))
        view->PanView(23, 0, -2 * delta);
}

void CThumbwheelZooming::Apply(double delta)
{
    if (CKxDrawView* view = ActiveView(Owner()))
        view->ZoomView(31, nullptr, delta);
}

} // namespace kx::app
