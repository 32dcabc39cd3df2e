/*
 * Paints a bitmap as a grid of flat grey quads, one per readable pixel, in immediate mode. Pixel
 * size, level and offsets are worked out once; the corner lambda then places each vertex flat or
 * round the X axis while the loop walks the rows.
 */
#include "drawing/Drawing_Bitmap.h"

#include <algorithm>
#include <cmath>

#include "drawing/DrawingBudget.h"
#include "drawing/GLFunctions.h"
#include "geometry/Point3D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"

namespace kx {

void DrawBitmapRelief(const OperationBitmap& operation, bool fast, std::int64_t limit)
{
    const Part* part = operation.GetPart();
    const int width = operation.GetBitmapWidth(), height = operation.GetBitmapHeight();
    if (!part || !operation.IsBitmapLoaded() || width <= 0 || height <= 0)
        return;
    const double px = operation.GetXBitmapSize() / width;
    const double py = operation.GetYBitmapSize() / height;
    const double z = std::min(operation.GetZLevelBlack(), operation.GetZLevelWhite());
    Point3D c, t;
    part->GetCentre(&c.x, &c.y, &c.z);
    part->GetTranslation(&t.x, &t.y, &t.z);
    // t is subtracted from each vertex, so taking the operation's own translation off it moves the
    // picture by plus that amount.
    t.x -= operation.GetXTranslation();
    t.y -= operation.GetYTranslation();
    const bool rotary = part->UsesRotationAxis();
    const double radius = operation.GetCylinderRadius();
    const auto& g = gl();
    auto corner = [&](double x, double y) {
        if (!rotary) {
            g.Vertex3d(x - c.x - t.x, y - c.y - t.y, z - c.z - t.z);
            return;
        }
        // Y counts as arc length: y - t.y = 15.708 on radius 10 gives 1.5708 rad, a quarter turn
        // from +Z to +Y.
        const double a = (y - t.y) / radius;
        g.Vertex3d(x - c.x - t.x, radius * std::sin(a) - c.y, radius * std::cos(a) - c.z);
    };
    int lastRow = height - 1;
    limit = UsableLimit(limit);
    // lastRow is inclusive, so row 0 is drawn even when the limit is below the width: 100 x 50
    // pixels with limit 1000 give lastRow 10.
    if (fast && limit < std::int64_t(width) * height)
        lastRow = static_cast<int>(std::min<std::int64_t>(lastRow, limit / width));
    g.PushMatrix();
    g.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    g.ShadeModel(GL_FLAT);
    g.Begin(GL_QUADS);
    g.Normal3d(0.0, 0.0, 1.0);
    double last = 0.0;
    g.Color4f(0.0f, 0.0f, 0.0f, 1.0f);
    for (int i = 0; i <= lastRow; ++i) {
        // Row 0 is the top of the picture: with height 50 it spans 49 * py to 50 * py.
        const double y0 = (height - 1 - i) * py, y1 = (height - i) * py;
        for (int j = 0; j < width; ++j) {
            double grey;
            if (!operation.GetGreyValue(j, i, &grey))
                continue;
            if (grey != last) {
                g.Color4f(float(grey), float(grey), float(grey), 1.0f);
                last = grey;
            }
            corner(j * px, y0);
            corner((j + 1) * px, y0);
            corner((j + 1) * px, y1);
            corner(j * px, y1);
        }
    }
    g.End();
    g.PolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    g.PopMatrix();
    g.Flush();
}

} // namespace kx
