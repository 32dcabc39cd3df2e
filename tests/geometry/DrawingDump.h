#pragma once

// A text picture of drawing data for the reader tests: one line per shape
// with its kind and defining values, then one line per chain with its point
// count and end points. Numbers have four decimals (huge ones their shortest
// form), so the golden files stay readable and independent of the last bits
// of rounding.

#include "common/NumberText.h"
#include "geometry/Plot_Data.h"
#include "geometry/Shape.h"

#include <cmath>
#include <string>

namespace kxtest {

inline std::string Num(double v)
{
    if (std::fabs(v) < 5e-5)
        v = 0.0;
    if (!(std::fabs(v) < 1e9))
        return kx::DoubleToText(v);
    return kx::FormatFixed(v, 4);
}

inline std::string Pt(const kx::Point3D& p) { return "(" + Num(p.x) + " " + Num(p.y) + " " + Num(p.z) + ")"; }

inline std::string DumpShape(const kx::Shape& shape)
{
    using namespace kx;
    std::string s;
    if (auto e = dynamic_cast<const DXFEllipse*>(&shape)) {
        s = "ellipse centre (" + Num(e->GetCentreX()) + " " + Num(e->GetCentreY()) + ") major (" +
            Num(e->GetMajorX()) + " " + Num(e->GetMajorY()) + ") ratio " + Num(e->GetRatio()) + " parameters " +
            Num(e->GetStartAngle()) + " " + Num(e->GetEndAngle()) + (e->GetMirror() ? " mirrored" : "");
    } else if (auto a = dynamic_cast<const ArcLine*>(&shape)) {
        s = "arc centre (" + Num(a->GetCentreX()) + " " + Num(a->GetCentreY()) + " " + Num(a->GetZ()) +
            ") radius " + Num(a->GetRadius()) + " angles " + Num(a->GetStartAngle()) + " " + Num(a->GetEndAngle()) +
            (a->GetMirror() ? " mirrored" : "");
    } else if (auto b = dynamic_cast<const BezierCurve*>(&shape)) {
        s = "bezier " + Pt(b->GetStart()) + " " + Pt(b->GetControl1()) + " " + Pt(b->GetControl2()) + " " +
            Pt(b->GetEnd());
    } else {
        s = dynamic_cast<const Line*>(&shape)         ? "line"
            : dynamic_cast<const ShapePoint*>(&shape) ? "point"
                                                      : "mesh";
        for (const Point3D& p : shape.GetPoints())
            s += " " + Pt(p);
    }
    return s;
}

inline std::string DumpDrawing(const kx::Plot_Data& data)
{
    std::string s;
    for (int i = 0; i < data.GetShapeCount(); ++i)
        s += DumpShape(*data.GetShape(i)) + "\n";
    for (int i = 0; i < data.GetChainCount(); ++i) {
        const auto& chain = data.GetChain(i);
        s += "chain " + std::to_string(chain.size()) + " from " + Pt(chain.front()) + " to " + Pt(chain.back()) +
             "\n";
    }
    return s;
}

} // namespace kxtest
