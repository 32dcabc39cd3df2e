/*
 * Turns a cutter's dimensions into line and arc strokes that fit a preview control. The numbers
 * are checked first, and unusable ones give a crossed-out frame. Otherwise the frame is narrowed
 * or shortened to the cutter's proportions, the holder ticks, any wider upper part and the
 * cutting-length line are added, and the tip is drawn last in the space that remains. The tip
 * shapes depend on the frame edges having been adjusted by then.
 */
#include "dialogs/tools/CutterPreview.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dialogs/tools/CutterSettings.h"
#include "model/Cutter.h"

namespace kx {

namespace {

// Far beyond any control: a steep angle cannot push a coordinate out of
// the int range.
constexpr double kLimit = 1e6;

int Nearest(double v)
{
    return static_cast<int>(std::floor(std::clamp(v, -kLimit, kLimit) + 0.5));
}

double Radians(double degrees)
{
    return degrees * std::numbers::pi / 180.0;
}

// Zero is excluded because the callers divide by the tangent. At 90 the computed tangent is huge
// but finite, so a slope's height rounds to 0.
bool AngleDrawable(double degrees)
{
    return degrees > 0 && degrees <= 90;
}

class Strokes {
public:
    void Line(int x0, int y0, int x1, int y1, bool dotted = false)
    {
        PreviewStroke s;
        s.dotted = dotted;
        s.points = {{x0, y0}, {x1, y1}};
        list.push_back(std::move(s));
    }
    void Polyline(std::vector<PreviewPoint> points)
    {
        PreviewStroke s;
        s.points = std::move(points);
        list.push_back(std::move(s));
    }
    // The arc of the ellipse in the box from start to end, counter-clockwise.
    void Arc(int left, int top, int right, int bottom, PreviewPoint start, PreviewPoint end)
    {
        PreviewStroke s;
        s.kind = PreviewStroke::Arc;
        s.left = left, s.top = top, s.right = right, s.bottom = bottom;
        s.start = start;
        s.end = end;
        const double cx = (left + right) / 2.0;
        const double cy = (top + bottom) / 2.0;
        auto angle = [&](PreviewPoint p) {
            // The y difference is reversed because pixels grow downwards, which makes angles
            // counter-clockwise on screen. A half circle from the left point (180) to the right
            // point (0) therefore ends at 360 and passes through the bottom.
            double a = std::atan2(cy - p.y, p.x - cx) * 180.0 / std::numbers::pi;
            return a < 0 ? a + 360.0 : a;
        };
        s.startAngle = angle(start);
        s.endAngle = angle(end);
        // Counter-clockwise from start: an end at or before it lies a turn on.
        if (s.endAngle <= s.startAngle)
            s.endAngle += 360.0;
        list.push_back(std::move(s));
    }
    std::vector<PreviewStroke> list;
};

} // namespace

std::vector<PreviewStroke> CutterPreviewStrokes(int width, int height, const CutterSettingsValues& v, bool invalid)
{
    Strokes out;
    int x0 = 2 + 1;
    int y0 = 2 + 1;
    int x1 = (width - 2) - 2;
    int y1 = (height - 2) - 1;

    const int type = CutterTypeOfRadio(v.radio);
    const bool multiple = v.multipleDiameter;
    const auto [D, Dt, C, F, Lf, S, a, s] = NumbersOf(v);
    const bool conic = type == CutterType_Conic || type == CutterType_ConicFlatTip || type == CutterType_ConicBallTip;
    // Sizes and angles that the chosen shape does not use are not tested, so a bad cone angle does
    // not cross out a flat cutter.
    const bool undrawable = D <= 0 || F <= 0 || (multiple && (S <= 0 || Lf <= 0 || !AngleDrawable(s))) ||
                            (conic && !AngleDrawable(a));
    if (invalid || undrawable) {
        out.Line(x0, y0, x1, y1);
        out.Line(x1, y0, x0, y1);
        return out.list;
    }

    const int w = x1 - x0;
    // Made odd so that half is exact: a width of 94 becomes 95, with half 48.
    const int wo = w % 2 != 0 ? w : w + 1;
    const int half = (wo + 1) / 2;
    const int H = y1 - y0;
    // Captures the edges by reference, so it must be called after they have been fitted.
    auto cuttingLine = [&](int c) { out.Line(x0, y1 - c, x1, y1 - c, x1 - x0 > 9); };

    int top = 0;
    int avail = 0;
    if (!multiple) {
        // The width in pixels if F fills the height. With H 94, D 20 and F 100 this is 19, which
        // fits a frame 93 wide; D 200 gives 188, so the width is kept and the height shrinks to
        // 47.
        const int pd = Nearest(D * H / F);
        if (wo < pd) {
            y1 = y0 + Nearest(F * w / D);
        } else {
            const int h2 = pd / 2;
            // Both edges move in by the same amount, so the outline stays centred.
            x0 = x0 + half - h2;
            x1 = x1 + h2 - half;
        }
        out.Line(x0 - 5, y0, x0, y0);
        out.Line(x1 + 5, y0, x1 - 1, y0);
        cuttingLine(Nearest(C * (y1 - y0) / F));
        top = y0;
        avail = y1 - y0;
    } else {
        int ps = Nearest(S * H / F);
        double k = 0;
        // The 10 pixels leave room for a 5-pixel tick on each side. If they are missing, the scale
        // k comes from the width instead of the height.
        if (wo < ps + 10) {
            k = wo / S;
            ps = wo;
        } else {
            k = H / F;
        }
        const int pd = Nearest(D * k);
        const int h2 = pd / 2;
        const int pf = Nearest(Lf * k);
        x0 = x0 + half - h2;
        x1 = x1 + h2 - half;
        const int yf = y1 - pf;
        // An even difference gives an odd pixel count, so x0 + r is the exact middle column: 41
        // and 58 become 41 and 59, with the middle at 50.
        if ((x1 - x0) % 2 != 0)
            x1 = x1 + 1;
        const int t = (ps - pd) / 2;
        // The angle s is measured from the vertical axis: t 10 at 45 degrees rises 10 pixels, and
        // at 90 degrees the shoulder is a square step.
        const int rise = Nearest(t / std::tan(Radians(s)));
        out.Polyline({{x0, yf}, {x0 - t, yf - rise}, {x0 - t, y0}, {x0 - t - 5, y0}});
        out.Polyline({{x1, yf}, {x1 + t, yf - rise}, {x1 + t, y0}, {x1 + t + 5, y0}});
        cuttingLine(Nearest(C * (y1 - yf) / Lf));
        top = yf;
        avail = y1 - yf;
    }

    // Read by the conic shapes alone, whose angle has been checked above.
    const double tn = std::tan(Radians(a));
    // Counts both edge columns, hence the 1.
    const int n = x1 - x0 + 1;
    const int r = n / 2;
    const int pt = Nearest(Dt * n / D);
    const int th = pt / 2;
    const int e = n - pt;
    const int corner = e / 2;
    // Closes the gap between the wider upper part and a cone that is cut off at top before
    // reaching its full width.
    auto topLines = [&](int dx) {
        if (multiple) {
            out.Line(x0, top, x0 + dx, top);
            out.Line(x1, top, x1 - dx, top);
        }
    };

    switch (type) {
    case CutterType_Flat:
        out.Polyline({{x0, top}, {x0, y1}, {x1, y1}, {x1, top}});
        break;
    case CutterType_Conic: {
        // The height the cone needs for its full width. With r 9 and 30 degrees it is 16; if just
        // 10 pixels are available, dx is 9 - 5.8, rounded to 3, and the sides start that far in.
        const int hc = Nearest(r / tn);
        if (avail < hc) {
            const int dx = Nearest(r - avail * tn);
            out.Polyline({{x0 + dx, top}, {x0 + r, y1}, {x1 - dx, top}});
            topLines(dx);
        } else {
            out.Polyline({{x0, top}, {x0, y1 - hc}, {x0 + r, y1}, {x1, y1 - hc}, {x1, top}});
        }
        break;
    }
    case CutterType_ConicFlatTip: {
        // The sideways run of each slope, from the outer edge to the flat tip.
        const int rp = r - th;
        const int hc = Nearest(rp / tn);
        if (avail < hc) {
            const int dx = Nearest(rp - avail * tn);
            out.Polyline({{x0 + dx, top}, {x0 + rp, y1}, {x0 + r + th, y1}, {x1 - dx, top}});
            topLines(dx);
        } else {
            out.Polyline(
                {{x0, top}, {x0, y1 - hc}, {x0 + rp, y1}, {x0 + r + th, y1}, {x1, y1 - hc}, {x1, top}});
        }
        break;
    }
    case CutterType_Ball:
        out.Line(x0, top, x0, y1 - r);
        out.Line(x1, top, x1, y1 - r);
        out.Arc(x0, y1 - n, x1, y1, {x0, y1 - r}, {x1, y1 - r});
        break;
    case CutterType_BallFlatTip:
        if (Dt >= D) {
            const double R = (Dt * n / D) / 2;
            // The height of a shallow arc of radius R across half the width: R 18 and r 9 give 18
            // - 15.6, rounded to 2. When Dt equals D the arc becomes a half circle.
            const int dy = Nearest(R - std::sqrt(R * R - static_cast<double>(r) * r));
            out.Line(x0, top, x0, y1 - dy);
            out.Line(x1, top, x1, y1 - dy);
            out.Arc(x0 + r - th, y1 - 2 * th, x0 + r + th, y1, {x0, y1 - dy}, {x1, y1 - dy});
        } else {
            out.Line(x0, top, x0, y1 - corner);
            out.Line(x1, top, x1, y1 - corner);
            out.Line(x0 + corner, y1, x1 - corner, y1);
            // The left arc runs from the side down to the bottom and the right one from the bottom
            // up to the side, because Arc goes counter-clockwise.
            out.Arc(x0, y1 - e, x0 + e, y1, {x0, y1 - corner}, {x0 + corner, y1});
            out.Arc(x1 - e, y1 - e, x1, y1, {x1 - corner, y1}, {x1, y1 - corner});
        }
        break;
    case CutterType_ConicBallTip: {
        // The ball's diameter is chosen so that the slopes touch it as tangents where it is pt
        // wide.
        const int db = Nearest(pt / std::cos(Radians(a)));
        const int q = db / 2;
        // The height of those tangent points above the tip: pt 10 at 30 degrees gives db 12, q 6
        // and j = 6 - 2.9, rounded to 3.
        const int j = Nearest(q - th * tn);
        const int rp = r - th;
        const int hc = Nearest(rp / tn + j);
        const int yj = y1 - j;
        if (avail < hc) {
            // The slope begins at yj, so j is taken off the available height first.
            const int dx = Nearest(rp - (avail - j) * tn);
            out.Line(x0 + dx, top, x0 + rp, yj);
            out.Line(x1 - rp, yj, x1 - dx, top);
            topLines(dx);
        } else {
            out.Polyline({{x0, top}, {x0, y1 - hc}, {x0 + rp, yj}});
            out.Polyline({{x1 - rp, yj}, {x1, y1 - hc}, {x1, top}});
        }
        out.Arc(x0 + r - q, y1 - db, x1 + q - r + 1, y1 + 1, {x0 + rp, yj}, {x1 - rp, yj});
        break;
    }
    default:
        // Other types keep the strokes added so far, without a tip outline.
        break;
    }
    return out.list;
}

} // namespace kx
