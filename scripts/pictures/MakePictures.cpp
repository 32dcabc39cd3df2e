// Draws the pictures of the dialogs, sheet pages and editor tool buttons:
// picture_<id>.png and picture_<id>@2x.png for the picture slots of the
// templates (IDC_PICTURE_<id>), glyph_<id>.png and glyph_<id>@2x.png for the
// tool buttons of the side-view editors (control id). Each picture is drawn
// once in logical pixels and rendered at scale 1 and 2, with a transparent
// background so that it sits on the window's own colour. Each strategy's
// picture shows the path the program itself calculates with that strategy
// over a small dome.
//
//   kx_make_pictures <folder>          writes every picture into <folder>
//   kx_make_pictures --check <folder>  compares them with those in <folder>
//
// The check allows a small difference per pixel: anti-aliasing may round
// differently with another version of the rasteriser.
#include <cairo.h>
#include <stdlib.h>

#include <filesystem>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "calc/CalculationDriver.h"
#include "calc/Toolpath3D_Base.h"
#include "geometry/Geometry.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace {

struct Colour {
    double r, g, b, a;
};

constexpr Colour Rgb(unsigned hex, double a = 1.0)
{
    return {((hex >> 16) & 0xFF) / 255.0, ((hex >> 8) & 0xFF) / 255.0, (hex & 0xFF) / 255.0, a};
}

// One palette for every picture: the wizard strip's wood and steel, blue
// cutting moves, red rapid moves, and dark dimension lines whose arrows mark
// the value the picture explains.
constexpr Colour kWoodTop = Rgb(0xE6C9A0), kWood = Rgb(0xD9B68A), kWoodDark = Rgb(0x9C7852);
constexpr Colour kSteel = Rgb(0xC9D2DC), kSteelDark = Rgb(0x6E7A88), kShaft = Rgb(0xAAB4C0);
constexpr Colour kFeed = Rgb(0x1F63C6), kRapid = Rgb(0xD0392A), kDimension = Rgb(0x30343A);
constexpr Colour kValue = Rgb(0xE07A10), kSegment = Rgb(0x3B8F3B), kRemoved = Rgb(0xD83030);
constexpr Colour kRest = Rgb(0x2FA84F), kOutline = Rgb(0x505860), kTable = Rgb(0x7C8794);

using Path = std::vector<std::pair<double, double>>;

void Set(cairo_t* cr, Colour c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

void Line(cairo_t* cr, const Path& points, Colour c, double width, bool dashed = false)
{
    if (points.empty())
        return;
    cairo_save(cr);
    cairo_move_to(cr, points[0].first, points[0].second);
    for (std::size_t i = 1; i < points.size(); ++i)
        cairo_line_to(cr, points[i].first, points[i].second);
    Set(cr, c);
    cairo_set_line_width(cr, width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (dashed) {
        const double dash[] = {3.0, 2.5};
        cairo_set_dash(cr, dash, 2, 0);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
}

void Polygon(cairo_t* cr, const Path& points, Colour fill, Colour edge = {0, 0, 0, 0}, double width = 1.0)
{
    cairo_move_to(cr, points[0].first, points[0].second);
    for (std::size_t i = 1; i < points.size(); ++i)
        cairo_line_to(cr, points[i].first, points[i].second);
    cairo_close_path(cr);
    Set(cr, fill);
    if (edge.a > 0) {
        cairo_fill_preserve(cr);
        Set(cr, edge);
        cairo_set_line_width(cr, width);
        cairo_stroke(cr);
    } else {
        cairo_fill(cr);
    }
}

void Rect(cairo_t* cr, double x, double y, double w, double h, Colour fill, Colour edge = {0, 0, 0, 0})
{
    Polygon(cr, {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, fill, edge);
}

void Circle(cairo_t* cr, double x, double y, double r, Colour fill, Colour edge = {0, 0, 0, 0}, double width = 1.0)
{
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    Set(cr, fill);
    if (edge.a > 0) {
        cairo_fill_preserve(cr);
        Set(cr, edge);
        cairo_set_line_width(cr, width);
        cairo_stroke(cr);
    } else {
        cairo_fill(cr);
    }
}

// A filled arrow head at (x, y) pointing along (dx, dy).
void Head(cairo_t* cr, double x, double y, double dx, double dy, Colour c, double size = 4.5)
{
    const double l = std::hypot(dx, dy);
    dx /= l;
    dy /= l;
    Polygon(cr,
            {{x, y},
             {x - dx * size - dy * size * 0.5, y - dy * size + dx * size * 0.5},
             {x - dx * size + dy * size * 0.5, y - dy * size - dx * size * 0.5}},
            c);
}

void Arrow(cairo_t* cr, double x1, double y1, double x2, double y2, Colour c, double width = 1.2)
{
    Line(cr, {{x1, y1}, {x2, y2}}, c, width);
    Head(cr, x2, y2, x2 - x1, y2 - y1, c);
}

// A dimension: a line with heads at both ends between two ticks.
void Dimension(cairo_t* cr, double x1, double y1, double x2, double y2, Colour c = kValue)
{
    const double l = std::hypot(x2 - x1, y2 - y1);
    const double nx = -(y2 - y1) / l * 3.5, ny = (x2 - x1) / l * 3.5;
    Line(cr, {{x1 - nx, y1 - ny}, {x1 + nx, y1 + ny}}, kDimension, 1.0);
    Line(cr, {{x2 - nx, y2 - ny}, {x2 + nx, y2 + ny}}, kDimension, 1.0);
    Line(cr, {{x1, y1}, {x2, y2}}, c, 1.4);
    Head(cr, x1, y1, x1 - x2, y1 - y2, c);
    Head(cr, x2, y2, x2 - x1, y2 - y1, c);
}

// A relief seen from the front: material from the bottom up to z(x).
void Relief(cairo_t* cr, double x0, double x1, double bottom, const std::function<double(double)>& z)
{
    Path outline{{x0, bottom}};
    for (double x = x0; x <= x1 + 1e-9; x += 0.5)
        outline.push_back({x, z(x)});
    outline.push_back({x1, bottom});
    Polygon(cr, outline, kWood);
    Path top;
    for (double x = x0; x <= x1 + 1e-9; x += 0.5)
        top.push_back({x, z(x)});
    Line(cr, top, kWoodDark, 1.2);
}

// A cutter seen from the side with its tip at (x, tip): a ball or flat end
// of radius r, flutes of the given length and the shaft above them, tilted
// by angle degrees about the tip's centre.
void Cutter(cairo_t* cr, double x, double tip, double r, bool ball, double flutes, double shaft, double angle = 0)
{
    cairo_save(cr);
    const double cy = ball ? tip - r : tip;
    cairo_translate(cr, x, cy);
    cairo_rotate(cr, angle * M_PI / 180.0);
    Rect(cr, -r * 0.8, -flutes - shaft, r * 1.6, shaft + 1, kShaft, kSteelDark);
    cairo_move_to(cr, -r, -flutes);
    cairo_line_to(cr, r, -flutes);
    if (ball) {
        cairo_line_to(cr, r, 0);
        cairo_arc(cr, 0, 0, r, 0, M_PI);
    } else {
        cairo_line_to(cr, r, 0);
        cairo_line_to(cr, -r, 0);
    }
    cairo_close_path(cr);
    Set(cr, kSteel);
    cairo_fill_preserve(cr);
    Set(cr, kSteelDark);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    // Flutes as slanted lines.
    for (double f = -flutes + 3; f < -1; f += 4)
        Line(cr, {{-r + 0.8, f + 2}, {r - 0.8, f}}, kSteelDark, 0.8);
    cairo_restore(cr);
}

// A cutter from above: its circle with a cross at the centre.
void CutterTop(cairo_t* cr, double x, double y, double r)
{
    Circle(cr, x, y, r, kSteel, kSteelDark);
    Line(cr, {{x - 2, y}, {x + 2, y}}, kSteelDark, 0.8);
    Line(cr, {{x, y - 2}, {x, y + 2}}, kSteelDark, 0.8);
}

// A block of material from above, shaded from the front left.
void BlockTop(cairo_t* cr, double x, double y, double w, double h)
{
    cairo_pattern_t* shade = cairo_pattern_create_linear(x, y, x + w, y + h);
    cairo_pattern_add_color_stop_rgb(shade, 0, kWoodTop.r, kWoodTop.g, kWoodTop.b);
    cairo_pattern_add_color_stop_rgb(shade, 1, kWood.r, kWood.g, kWood.b);
    cairo_rectangle(cr, x, y, w, h);
    cairo_set_source(cr, shade);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(shade);
    Set(cr, kWoodDark);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

// A dome seen from above: a round hill shaded by its height.
void DomeTop(cairo_t* cr, double x, double y, double r)
{
    cairo_pattern_t* shade = cairo_pattern_create_radial(x - r * 0.3, y - r * 0.3, r * 0.1, x, y, r);
    cairo_pattern_add_color_stop_rgb(shade, 0, 0.98, 0.92, 0.82);
    cairo_pattern_add_color_stop_rgb(shade, 1, kWood.r * 0.92, kWood.g * 0.92, kWood.b * 0.92);
    cairo_arc(cr, x, y, r, 0, 2 * M_PI);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
}

// A segment's box from above: a dashed green rectangle.
void SegmentTop(cairo_t* cr, double x, double y, double w, double h)
{
    Line(cr, {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}}, kSegment, 1.3, true);
}

double Bumps(double x, double base, double height, double width)
{
    return base - height * (0.55 + 0.45 * std::sin(x / width * 2 * M_PI - 1.2));
}

// --- the pictures of the sheet pages and dialogs

struct Picture {
    int id;
    int width, height;
    std::function<void(cairo_t*)> draw;
};

// The dome on a block the strategy picture shows, in millimetres: 52 x 40,
// the dome of radius 16 at its centre rising 10 above the block's top.
constexpr double kDomeX = 52, kDomeY = 40, kDomeR = 16, kDomeTop = 10;

double DomeHeight(double x, double y)
{
    const double d = std::hypot(x - kDomeX / 2, y - kDomeY / 2) / kDomeR;
    return d >= 1 ? 0 : kDomeTop * std::sqrt(1 - d * d);
}

// One movement of a calculated path in part millimetres.
struct Move {
    double x, y, z;
    bool rapid;
};

// The path the program calculates for the strategy (circular as a spiral
// when asked) over the dome with a ball cutter of the diameter, the paths
// that far apart, relative to the block's lower left corner. The contour
// strategy goes round what stands above the ambient level, in one sense:
// the block's top is made that level and the path runs conventionally, so
// that it goes round the dome. The project reads and writes the settings
// store: it is pointed at a folder of its own for the run.
std::vector<Move> CalculatedPath(int strategy, double diameter, bool circularSpiral = false)
{
    char folder[] = "/tmp/kx-pictures-XXXXXX";
    if (!mkdtemp(folder))
        return {};
    setenv("KX_REGISTRY_DIR", folder, 1);
    setenv("XDG_DATA_HOME", folder, 1);
    std::vector<Move> moves;
    {
        kx::MillingMachine machine;
        machine.SetWorkingArea(300, 300, 100);
        kx::Cutter cutter;
        cutter.SetShape(kx::CutterType_Ball, diameter, 0.0, 0.0);
        kx::KxProject project("", "part", "operation", &machine, &cutter, false, nullptr);
        kx::CalculationThreadMode = 0;
        kx::CalculationSuspended = 0;
        kx::Geometry& mesh = *project.GetGeometry();
        constexpr int kCells = 64;
        auto at = [](int i, int j) {
            const double x = kDomeX * i / kCells, y = kDomeY * j / kCells;
            return kx::Point3D(x, y, DomeHeight(x, y));
        };
        for (int i = 0; i < kCells; ++i)
            for (int j = 0; j < kCells; ++j) {
                mesh.AddFacetByPoints(at(i, j), at(i + 1, j), at(i + 1, j + 1), 0, 0, 0, true);
                mesh.AddFacetByPoints(at(i, j), at(i + 1, j + 1), at(i, j + 1), 0, 0, 0, true);
            }
        project.OnGeometryReplaced(1);
        kx::Part& part = *project.GetActivePart();
        part.UpdateBoundingBox(true, true);
        if (strategy == kx::Strategy_Contour)
            part.SetAmbientLevel(2, 0.0);
        // A second operation: the first one roughs in layers, this one
        // finishes the surface in one pass.
        kx::Operation& operation = *part.AddOperation3D(&cutter);
        operation.SetStrategy(strategy);
        operation.SetStrategyCircularSpiral(circularSpiral);
        if (strategy == kx::Strategy_Contour)
            operation.SetDirection(1);
        // The contour follows the grid's cells: on a finer grid it is
        // round like the dome it goes round.
        operation.SetPrecision(strategy == kx::Strategy_Contour ? 0.25 : 1.0, diameter, 1);
        operation.ResetSegmentToPart();
        if (operation.CalculateToolpaths(false) == kx::kCalculationDone) {
            // Polar movements are counted from the corner of the area their
            // rays cover, the others from the tool-centre grid's first cell.
            double ox = 0, oy = 0;
            if (operation.IsRotaryStrategy())
                operation.GetZGridOrigin(&ox, &oy, false, false);
            else
                operation.GetGridOrigin(&ox, &oy, true, false);
            const kx::Toolpath23D_Base& path = *operation.GetToolpath();
            for (std::int64_t i = 0; i < path.GetMovementCount(); ++i) {
                const kx::CUTTERMOVEMENT& m = path.GetMovement(i);
                moves.push_back({m.x - ox, m.y - oy, m.z, (m.moveType & kx::kMoveRapid) != 0});
            }
        }
        kx::WaitForCalculationWorkers();
    }
    std::filesystem::remove_all(folder);
    return moves;
}

// A calculated path from above: cutting moves blue, rapid moves dashed
// red; place maps part millimetres to the picture.
template <class Place>
void PathFromAbove(cairo_t* cr, const std::vector<Move>& path, Place place)
{
    Path feed;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i].rapid) {
            Line(cr, feed, kFeed, 1.2);
            feed.clear();
            if (i > 0) {
                const auto [x0, y0] = place(path[i - 1].x, path[i - 1].y);
                const auto [x1, y1] = place(path[i].x, path[i].y);
                Line(cr, {{x0, y0}, {x1, y1}}, kRapid, 1.0, true);
            }
        }
        feed.push_back(place(path[i].x, path[i].y));
    }
    Line(cr, feed, kFeed, 1.2);
}

// A strategy's calculated path over the dome, from above.
void DrawStrategy(cairo_t* cr, int strategy, bool circularSpiral = false)
{
    // Calculated once for both scales.
    static std::map<std::pair<int, bool>, std::vector<Move>> calculated;
    const auto key = std::pair{strategy, circularSpiral};
    if (!calculated.count(key))
        calculated[key] = CalculatedPath(strategy, 4.0, circularSpiral);
    const std::vector<Move>& path = calculated[key];
    // 2 pixels a millimetre, the block's lower left corner at (8, 92).
    auto place = [](double x, double y) { return std::pair{8 + x * 2, 92 - y * 2}; };
    BlockTop(cr, 8, 92 - kDomeY * 2, kDomeX * 2, kDomeY * 2);
    DomeTop(cr, 8 + kDomeX, 92 - kDomeY, kDomeR * 2);
    PathFromAbove(cr, path, place);
    if (!path.empty()) {
        const auto [x, y] = place(path.back().x, path.back().y);
        CutterTop(cr, x, y, 4);
    }
}

// The skin: the layer of material roughing leaves on the surface.
void DrawSkin(cairo_t* cr)
{
    auto z = [](double x) { return Bumps(x, 62, 30, 110); };
    Relief(cr, 4, 106, 68, z);
    Path skin;
    for (double x = 4; x <= 106; x += 0.5)
        skin.push_back({x, z(x) - 7});
    Line(cr, skin, kFeed, 1.4, true);
    Dimension(cr, 80, z(80) - 7, 80, z(80));
}

// Layers: roughing steps down one layer height at a time.
void DrawLayers(cairo_t* cr)
{
    auto z = [](double x) { return Bumps(x, 62, 34, 110); };
    // The block before roughing, faint, with the part inside it.
    Rect(cr, 4, 12, 102, 56, Rgb(0xD9B68A, 0.35));
    Relief(cr, 4, 106, 68, z);
    for (int layer = 0; layer < 4; ++layer) {
        const double level = 16 + layer * 11;
        Path cut;
        bool inside = false;
        for (double x = 4; x <= 106; x += 0.5) {
            const bool free = z(x) > level + 2;
            if (free && !inside)
                cut.clear();
            if (free)
                cut.push_back({x, level});
            if (!free && inside) {
                Line(cr, cut, kFeed, 1.4);
                cut.clear();
            }
            inside = free;
        }
        if (!cut.empty())
            Line(cr, cut, kFeed, 1.4);
    }
    Dimension(cr, 100, 16, 100, 27);
    Cutter(cr, 12, 38, 4, false, 10, 14);
}

// Vertical surfaces protected: a wall with the cutter keeping off it.
void DrawProtectWalls(cairo_t* cr)
{
    Polygon(cr, {{4, 66}, {4, 50}, {56, 50}, {56, 14}, {106, 14}, {106, 66}}, kWood, kWoodDark);
    Cutter(cr, 47, 50, 5.5, false, 12, 16);
    Dimension(cr, 52.5, 40, 56, 40);
    Line(cr, {{10, 46}, {46, 46}}, kFeed, 1.4);
}

// The border: with extra for the cutter the calculated paths run on past
// the segment's edge by the cutter's radius, so the cutter clears the edge.
void DrawBorders(cairo_t* cr)
{
    constexpr double kDiameter = 8.0;
    static const std::vector<Move> path = CalculatedPath(kx::Strategy_ParallelX, kDiameter);
    // 2 pixels a millimetre, the block's lower left corner at (23, 90).
    auto place = [](double x, double y) { return std::pair{23 + x * 2, 90 - y * 2}; };
    BlockTop(cr, 23, 90 - kDomeY * 2, kDomeX * 2, kDomeY * 2);
    DomeTop(cr, 23 + kDomeX, 90 - kDomeY, kDomeR * 2);
    SegmentTop(cr, 23, 90 - kDomeY * 2, kDomeX * 2, kDomeY * 2);
    PathFromAbove(cr, path, place);
    // The cutter at both ends of the middle path.
    double left = 1e9, right = -1e9, middle = 0;
    for (const Move& m : path)
        if (!m.rapid && std::abs(m.y - kDomeY / 2) < kDiameter / 2) {
            left = std::min(left, m.x);
            right = std::max(right, m.x);
            middle = m.y;
        }
    if (left < right) {
        for (double x : {left, right}) {
            const auto [px, py] = place(x, middle);
            CutterTop(cr, px, py, kDiameter);
        }
        const auto [lx, ly] = place(left, 0);
        const auto [rx, ry] = place(right, 0);
        Dimension(cr, lx, ly + 12, 23, ly + 12);
        Dimension(cr, 23 + kDomeX * 2, ry + 12, rx, ry + 12);
        for (double x : {lx, 23.0, 23 + kDomeX * 2, rx})
            Line(cr, {{x, ly + 2}, {x, ly + 16}}, kDimension, 0.8);
    }
}

// Milling direction: the cutter turns clockwise; climb and conventional
// differ in which side the material lies.
void DrawDirection(cairo_t* cr)
{
    Rect(cr, 4, 40, 102, 26, kWood, kWoodDark);
    Rect(cr, 4, 28, 102, 12, kWoodTop);
    CutterTop(cr, 55, 34, 9);
    cairo_save(cr);
    cairo_arc(cr, 55, 34, 13, -M_PI * 0.9, -M_PI * 0.2);
    Set(cr, kDimension);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    cairo_restore(cr);
    Head(cr, 55 + 13 * std::cos(-M_PI * 0.2), 34 + 13 * std::sin(-M_PI * 0.2), 1, 1.2, kDimension);
    Arrow(cr, 74, 34, 102, 34, kFeed, 1.6);
    Arrow(cr, 36, 10, 8, 10, kFeed, 1.6);
    Line(cr, {{8, 10}, {102, 10}}, kFeed, 1.0, true);
}

// The free movement height: between cuts the cutter rises above the
// segment to this height, moves, and goes down again.
void DrawFreeHeight(cairo_t* cr)
{
    auto z = [](double x) { return Bumps(x, 64, 22, 100); };
    Relief(cr, 4, 106, 70, z);
    Line(cr, {{4, 30}, {106, 30}}, kSegment, 1.2, true);
    Line(cr, {{4, 12}, {106, 12}}, kRapid, 0.8, true);
    Path cut1, cut2;
    for (double x = 8; x <= 40; x += 0.5)
        cut1.push_back({x, z(x) - 1.5});
    for (double x = 70; x <= 102; x += 0.5)
        cut2.push_back({x, z(x) - 1.5});
    Line(cr, cut1, kFeed, 1.5);
    Line(cr, cut2, kFeed, 1.5);
    Line(cr, {{40, z(40) - 1.5}, {40, 12}, {70, 12}, {70, z(70) - 1.5}}, kRapid, 1.5);
    Head(cr, 55, 12, 1, 0, kRapid);
    Dimension(cr, 88, 12, 88, 30);
}

// The plunge feedrate: the cutter goes down into the material slower.
void DrawPlunge(cairo_t* cr)
{
    Rect(cr, 4, 36, 82, 28, kWood, kWoodDark);
    Cutter(cr, 45, 42, 6, false, 12, 14);
    for (int i = 0; i < 3; ++i)
        Arrow(cr, 62, 10 + i * 9, 62, 16 + i * 9, kValue, 1.3);
}

// A high chip load: the cutter cuts with its full width.
void DrawChipLoad(cairo_t* cr)
{
    Rect(cr, 4, 32, 82, 28, kWood, kWoodDark);
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_rectangle(cr, 4, 31, 38, 12);
    cairo_fill(cr);
    cairo_restore(cr);
    Line(cr, {{4, 43}, {42, 43}}, kWoodDark, 1.0);
    Cutter(cr, 42, 43, 6, false, 11, 12);
    Rect(cr, 48, 32, 3, 11, kValue);
    Arrow(cr, 58, 22, 80, 22, kFeed, 1.5);
}

// The ambient: the area round the part the cutter may also cover.
void DrawAmbient(cairo_t* cr)
{
    cairo_save(cr);
    cairo_rectangle(cr, 6, 6, 78, 48);
    cairo_clip(cr);
    for (double d = -60; d < 90; d += 6)
        Line(cr, {{d, 54}, {d + 48, 6}}, Rgb(0x9DB8D8), 1.0);
    cairo_restore(cr);
    SegmentTop(cr, 6, 6, 78, 48);
    BlockTop(cr, 22, 16, 46, 28);
    DomeTop(cr, 45, 30, 12);
}

// Vertical surfaces: a steep wall is one where the height between two
// neighbouring paths exceeds the path distance times the ratio.
void DrawSteepWall(cairo_t* cr)
{
    Polygon(cr, {{4, 56}, {4, 46}, {38, 46}, {50, 12}, {86, 12}, {86, 56}}, kWood, kWoodDark);
    Line(cr, {{38, 46}, {38, 12}}, kDimension, 0.8, true);
    Dimension(cr, 32, 46, 32, 12);
    Dimension(cr, 38, 52, 50, 52, kFeed);
}

// The collet: the holder above the cutter may hit a high wall.
void DrawCollet(cairo_t* cr)
{
    Polygon(cr, {{4, 56}, {4, 48}, {58, 48}, {58, 8}, {86, 8}, {86, 56}}, kWood, kWoodDark);
    Cutter(cr, 44, 48, 4, true, 12, 6);
    Polygon(cr, {{32, 26}, {56, 26}, {52, 4}, {36, 4}}, kSteelDark, kOutline);
    Circle(cr, 57, 22, 4.5, Rgb(0xFFFFFF, 0), kRemoved, 1.6);
}

// Simulation compared with the geometry: material removed too much (red)
// or rest material left (green).
void DrawCompare(cairo_t* cr, bool removed)
{
    auto z = [](double x) { return Bumps(x, 50, 22, 90); };
    Relief(cr, 4, 86, 56, z);
    auto sim = [&](double x) {
        const double d = std::exp(-std::pow((x - 45) / 9, 2)) * 6;
        return removed ? z(x) + d : z(x) - d;
    };
    Path dip{{31, z(31)}};
    for (double x = 31; x <= 59; x += 0.5)
        dip.push_back({x, sim(x)});
    for (double x = 59; x >= 31; x -= 0.5)
        dip.push_back({x, z(x)});
    Polygon(cr, dip, removed ? kRemoved : kRest);
    Path surface;
    for (double x = 4; x <= 86; x += 0.5)
        surface.push_back({x, z(x)});
    Line(cr, surface, kOutline, 0.8, true);
}

// The tilt of the 5th axis: the cutter leans from the vertical by the
// chosen angle; the fan shows the angles of the radio buttons.
void DrawTilt(cairo_t* cr)
{
    Rect(cr, 10, 96, 130, 12, kTable);
    const double px = 40, py = 92;
    for (int a = 0; a <= 90; a += 15) {
        const double t = a * M_PI / 180.0;
        Line(cr, {{px, py}, {px + std::sin(t) * 84, py - std::cos(t) * 84}}, Rgb(0x9098A0), 0.8, true);
    }
    cairo_save(cr);
    cairo_arc(cr, px, py, 50, -M_PI / 2, -M_PI / 2 + M_PI / 6);
    Set(cr, kValue);
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
    cairo_restore(cr);
    Head(cr, px + 50 * std::sin(M_PI / 6), py - 50 * std::cos(M_PI / 6), 0.9, 0.5, kValue);
    Cutter(cr, px, py, 5, true, 18, 30, 30);
}

// The machining level of a 2D operation: its depth below the workpiece
// zero point; also the project's picture of a part on its block.
void DrawMachiningLevel(cairo_t* cr)
{
    Polygon(cr, {{6, 34}, {18, 24}, {104, 24}, {92, 34}}, kWoodTop, kWoodDark);
    Polygon(cr, {{92, 34}, {104, 24}, {104, 54}, {92, 64}}, kWoodDark);
    Rect(cr, 6, 34, 86, 30, kWood, kWoodDark);
    Polygon(cr, {{36, 34}, {42, 29}, {62, 29}, {56, 34}}, Rgb(0x8A6A48));
    Rect(cr, 36, 34, 20, 12, Rgb(0xB08A60));
    Cutter(cr, 46, 46, 4, false, 10, 14);
    Circle(cr, 18, 24, 2.5, kRapid);
    Line(cr, {{18, 24}, {18, 46}, {34, 46}}, kDimension, 0.8, true);
    Dimension(cr, 24, 24, 24, 46);
}

// Projected on the 3D geometry: the contour follows the surface.
void DrawProjected(cairo_t* cr)
{
    auto z = [](double x) { return Bumps(x, 62, 26, 110); };
    Relief(cr, 4, 106, 68, z);
    Path path;
    for (double x = 24; x <= 86; x += 0.5)
        path.push_back({x, z(x) + 4});
    Line(cr, path, kFeed, 1.8);
    Line(cr, {{24, 6}, {86, 6}}, kFeed, 1.2, true);
    for (double x : {30.0, 55.0, 80.0})
        Arrow(cr, x, 8, x, z(x) - 1, kDimension, 0.9);
}

// A grey picture as pixels, each a column of the relief.
void GreyPixels(cairo_t* cr, double x, double y, int columns, int rows, double cell)
{
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const double u = (i + 0.5) / columns - 0.5, v = (j + 0.5) / rows - 0.5;
            const double g = std::clamp(0.15 + 1.6 * (u * u + v * v), 0.0, 1.0);
            Rect(cr, x + i * cell, y + j * cell, cell, cell, {g, g, g, 1});
        }
    Rect(cr, x, y, columns * cell, rows * cell, Rgb(0, 0), kOutline);
}

// The bitmap's size: its pixels laid out over X and Y.
void DrawBitmapSize(cairo_t* cr)
{
    GreyPixels(cr, 16, 8, 12, 8, 7);
    Dimension(cr, 16, 70, 100, 70);
    Dimension(cr, 108, 8, 108, 64);
}

// Grey to height: black is the deepest level, white the highest.
void DrawGreyToHeight(cairo_t* cr)
{
    for (int i = 0; i < 10; ++i) {
        const double g = i / 9.0;
        Rect(cr, 8 + i * 8, 6, 8, 12, {g, g, g, 1});
    }
    Rect(cr, 8, 6, 80, 12, Rgb(0, 0), kOutline);
    Polygon(cr, {{8, 68}, {8, 62}, {88, 30}, {88, 68}}, kWood, kWoodDark);
    Line(cr, {{8, 62}, {8, 20}}, kDimension, 0.8, true);
    Line(cr, {{88, 30}, {88, 20}}, kDimension, 0.8, true);
    Line(cr, {{92, 30}, {112, 30}}, kDimension, 0.8, true);
    Line(cr, {{12, 62}, {112, 62}}, kDimension, 0.8, true);
    Dimension(cr, 106, 30, 106, 62);
}

// Align: the three places of the contour in X (or Y) against the part.
void DrawAlign(cairo_t* cr, bool vertical)
{
    cairo_save(cr);
    if (vertical) {
        cairo_translate(cr, 0, 80);
        cairo_rotate(cr, -M_PI / 2);
    }
    BlockTop(cr, 6, 14, 68, 40);
    for (int i = 0; i < 3; ++i) {
        const double x = 8 + i * 24;
        Line(cr, {{x, 24}, {x + 16, 24}, {x + 16, 44}, {x, 44}, {x, 24}}, kFeed, 1.3);
    }
    Line(cr, {{6, 8}, {6, 60}}, kValue, 1.2, true);
    Line(cr, {{40, 8}, {40, 60}}, kValue, 1.2, true);
    Line(cr, {{74, 8}, {74, 60}}, kValue, 1.2, true);
    cairo_restore(cr);
}

// The rotation axis: its height above the working table.
void DrawRotationAxis(cairo_t* cr)
{
    Rect(cr, 4, 62, 102, 10, kTable);
    Rect(cr, 6, 26, 10, 36, kSteelDark);
    Rect(cr, 16, 24, 84, 20, kWood, kWoodDark);
    Line(cr, {{4, 34}, {106, 34}}, kRapid, 1.0, true);
    Dimension(cr, 94, 34, 94, 62);
}

// The 5th axis: the distance from the pivot of the tilt to the rotation
// axis.
void DrawFifthAxis(cairo_t* cr)
{
    Rect(cr, 4, 58, 102, 8, kTable);
    Circle(cr, 62, 44, 11, kWood, kWoodDark);
    Circle(cr, 62, 44, 2, kRapid);
    // The cutter hangs from the pivot of the tilting head.
    const double pivotX = 34, pivotY = 8, length = 26, tilt = 25 * M_PI / 180.0;
    Cutter(cr, pivotX + std::sin(tilt) * length, pivotY + std::cos(tilt) * length, 3.5, true, 9, 13, -25);
    Circle(cr, pivotX, pivotY, 3.5, kSteelDark);
    Line(cr, {{pivotX, pivotY}, {100, pivotY}}, kDimension, 0.8, true);
    Line(cr, {{62, 44}, {100, 44}}, kDimension, 0.8, true);
    Dimension(cr, 94, pivotY, 94, 44);
}

// Curved movements at one Z level become straight ones.
void DrawStripCurves(cairo_t* cr)
{
    Path curve, strip;
    for (double t = 0; t <= 1.0001; t += 0.02)
        curve.push_back({8 + t * 94, 44 - std::sin(t * M_PI) * 30});
    for (double t = 0; t <= 1.0001; t += 0.25)
        strip.push_back({8 + t * 94, 44 - std::sin(t * M_PI) * 30});
    Line(cr, curve, Rgb(0x9098A0), 1.2, true);
    Line(cr, strip, kFeed, 1.6);
    for (const auto& p : strip)
        Circle(cr, p.first, p.second, 2, kFeed);
}

// The machining time: a clock over a path.
void DrawClock(cairo_t* cr)
{
    Path zigzag;
    for (int i = 0; i < 6; ++i) {
        zigzag.push_back({4, 6 + i * 10.0});
        zigzag.push_back({30, 6 + i * 10.0});
        zigzag.push_back({30, 11 + i * 10.0});
        zigzag.push_back({4, 11 + i * 10.0});
    }
    Line(cr, zigzag, kFeed, 1.0);
    Circle(cr, 44, 32, 18, Rgb(0xFFFFFF), kOutline, 1.6);
    for (int h = 0; h < 12; ++h) {
        const double a = h * M_PI / 6;
        Line(cr, {{44 + std::cos(a) * 14, 32 + std::sin(a) * 14}, {44 + std::cos(a) * 16, 32 + std::sin(a) * 16}},
             kOutline, 1.0);
    }
    Line(cr, {{44, 32}, {44, 20}}, kDimension, 1.6);
    Line(cr, {{44, 32}, {53, 36}}, kValue, 1.6);
}

// The part's transformations: scale, mirror and rotate about its axes.
void DrawTransform(cairo_t* cr)
{
    Arrow(cr, 30, 70, 30, 8, Rgb(0x3060D0), 1.4);
    Arrow(cr, 30, 70, 100, 70, Rgb(0xD03030), 1.4);
    Arrow(cr, 30, 70, 6, 92, kSegment, 1.4);
    Polygon(cr, {{44, 58}, {70, 58}, {70, 30}, {58, 22}, {44, 30}}, kWood, kWoodDark);
    Line(cr, {{44, 58}, {70, 58}, {70, 30}, {58, 22}, {44, 30}, {44, 58}}, kWoodDark, 1.0);
    cairo_save(cr);
    cairo_arc(cr, 30, 70, 20, -M_PI / 2, -M_PI / 12);
    Set(cr, kValue);
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
    cairo_restore(cr);
    Head(cr, 30 + 20 * std::cos(-M_PI / 12), 70 + 20 * std::sin(-M_PI / 12), -0.3, 1, kValue);
}

// Male to female: the relief turned into its mould.
void DrawInverse(cairo_t* cr)
{
    auto z = [](double x) { return 36 - 20 * std::exp(-std::pow((x - 22) / 10, 2)); };
    Relief(cr, 4, 40, 44, z);
    Arrow(cr, 44, 30, 58, 30, kDimension, 1.4);
    auto m = [](double x) { return 16 + 20 * std::exp(-std::pow((x - 80) / 10, 2)); };
    Relief(cr, 62, 98, 44, m);
}

// The XY translation: the part's corner at the workpiece zero point.
void DrawTranslateXY(cairo_t* cr)
{
    Arrow(cr, 16, 74, 16, 6, Rgb(0x3060D0), 1.2);
    Arrow(cr, 16, 74, 104, 74, Rgb(0xD03030), 1.2);
    BlockTop(cr, 30, 20, 60, 40);
    DomeTop(cr, 60, 40, 14);
    Circle(cr, 16, 74, 2.5, kRapid);
    Dimension(cr, 16, 66, 30, 66);
    Dimension(cr, 24, 60, 24, 74);
}

// The Z translation: the top of the part at zero.
void DrawTranslateZ(cairo_t* cr)
{
    auto z = [](double x) { return Bumps(x, 52, 22, 80); };
    Relief(cr, 20, 96, 60, z);
    Line(cr, {{4, 24}, {104, 24}}, kRapid, 1.0, true);
    Circle(cr, 10, 24, 2.5, kRapid);
    Arrow(cr, 10, 24, 10, 6, Rgb(0x3060D0), 1.2);
}

// The 5th axis translation: the part placed under the pivot.
void DrawTranslateTilted(cairo_t* cr)
{
    DrawTranslateXY(cr);
    Cutter(cr, 60, 40, 3, true, 8, 8, 30);
}

// The ambient level: the height the area round the part is cut at.
void DrawAmbientLevel(cairo_t* cr)
{
    auto z = [](double x) { return 52 - 30 * std::exp(-std::pow((x - 55) / 16, 2)); };
    Relief(cr, 26, 84, 60, z);
    Rect(cr, 4, 52, 22, 8, kWood);
    Rect(cr, 84, 52, 22, 8, kWood);
    Line(cr, {{4, 52}, {106, 52}}, kValue, 1.4, true);
    Line(cr, {{4, 60}, {106, 60}}, kWoodDark, 1.0);
    Line(cr, {{4, 22}, {106, 22}}, kSegment, 1.0, true);
}

// The wizard's floating block size: margins beside and above the model.
void DrawBlockMargins(cairo_t* cr)
{
    BlockTop(cr, 6, 6, 98, 70);
    SegmentTop(cr, 6, 6, 98, 70);
    Rect(cr, 30, 22, 50, 38, Rgb(0xC7A27A), kWoodDark);
    DomeTop(cr, 55, 41, 14);
    Dimension(cr, 6, 41, 30, 41);
    Dimension(cr, 55, 6, 55, 22);
}

// The two-sided job's set-up on the table, from above: a ruler bar along
// X, a positioning bar across it at minimum X, the block against both and
// the workpiece zero point where the bars meet; the second side's block
// turned about X.
void DrawRulerBars(cairo_t* cr)
{
    Rect(cr, 4, 4, 152, 92, Rgb(0x7C8794, 0.35));
    // The bars in steel, the ruler bar along the bottom (minimum Y).
    Rect(cr, 14, 76, 136, 8, kSteel, kSteelDark);
    Rect(cr, 14, 12, 8, 72, kSteel, kSteelDark);
    BlockTop(cr, 22, 30, 84, 46);
    // The zero point: a cross in a circle at the bars' inner corner.
    Circle(cr, 22, 76, 4.5, Rgb(0xFFFFFF), kValue, 1.4);
    Line(cr, {{16, 76}, {28, 76}}, kValue, 1.2);
    Line(cr, {{22, 70}, {22, 82}}, kValue, 1.2);
    // X and Y from the zero point.
    Arrow(cr, 112, 90, 146, 90, kDimension);
    Arrow(cr, 8, 70, 8, 16, kDimension);
    // Turned over about X for the second side: the arrow round the X axis.
    cairo_save(cr);
    cairo_translate(cr, 130, 53);
    cairo_scale(cr, 0.45, 1.0);
    cairo_arc(cr, 0, 0, 16, -M_PI * 0.8, M_PI * 0.8);
    cairo_restore(cr);
    Set(cr, kFeed);
    cairo_set_line_width(cr, 1.4);
    cairo_stroke(cr);
    Head(cr, 130 + 16 * 0.45 * std::cos(M_PI * 0.8), 53 + 16 * std::sin(M_PI * 0.8), -1, -0.6, kFeed);
}

// --- small decorations beside the subjects of a view

void IconRendered(cairo_t* cr)
{
    Polygon(cr, {{3, 8}, {9, 4}, {17, 4}, {11, 8}}, kWoodTop, kWoodDark);
    Polygon(cr, {{11, 8}, {17, 4}, {17, 13}, {11, 17}}, kWoodDark);
    Rect(cr, 3, 8, 8, 9, kWood, kWoodDark);
}

void IconWireframe(cairo_t* cr)
{
    Line(cr, {{3, 8}, {9, 4}, {17, 4}, {11, 8}, {3, 8}, {3, 17}, {11, 17}, {17, 13}, {17, 4}}, kOutline, 1.0);
    Line(cr, {{11, 8}, {11, 17}}, kOutline, 1.0);
    Line(cr, {{3, 17}, {9, 13}, {17, 13}}, Rgb(0x9098A0), 0.8, true);
    Line(cr, {{9, 4}, {9, 13}}, Rgb(0x9098A0), 0.8, true);
}

void IconPoints(cairo_t* cr)
{
    for (auto [x, y] : Path{{3, 8}, {9, 4}, {17, 4}, {11, 8}, {3, 17}, {11, 17}, {17, 13}})
        Circle(cr, x, y, 1.4, kOutline);
}

void IconSegment(cairo_t* cr)
{
    IconRendered(cr);
    Line(cr, {{2, 2}, {18, 2}, {18, 18}, {2, 18}, {2, 2}}, kSegment, 1.1, true);
}

void IconWorkingArea(cairo_t* cr)
{
    Rect(cr, 2, 12, 16, 5, kTable);
    Line(cr, {{2, 12}, {2, 3}, {18, 3}, {18, 12}}, kOutline, 1.0, true);
    Rect(cr, 7, 8, 6, 4, kWood, kWoodDark);
}

void IconOrientator(cairo_t* cr)
{
    Arrow(cr, 5, 15, 5, 2, Rgb(0x3060D0), 1.4);
    Arrow(cr, 5, 15, 18, 15, Rgb(0xD03030), 1.4);
    Arrow(cr, 5, 15, 13, 8, kSegment, 1.4);
}

void IconToolpath(cairo_t* cr)
{
    Line(cr, {{3, 4}, {17, 4}, {17, 8}, {3, 8}, {3, 12}, {17, 12}, {17, 16}, {3, 16}}, kFeed, 1.2);
}

void IconSimulation(cairo_t* cr)
{
    Rect(cr, 2, 10, 16, 8, kWood, kWoodDark);
    Polygon(cr, {{6, 10}, {8, 14}, {12, 14}, {14, 10}}, Rgb(0x8A6A48));
    Rect(cr, 8.5, 2, 3, 10, kSteel, kSteelDark);
}

void IconSubsegment(cairo_t* cr)
{
    IconRendered(cr);
    Line(cr, {{6, 6}, {14, 6}, {14, 14}, {6, 14}, {6, 6}}, kValue, 1.1, true);
}

// --- the tool buttons of the side-view editors (22 x 22)

// A block from the given side, its face toward the viewer darker.
void GlyphView(cairo_t* cr, int side)
{
    Polygon(cr, {{4, 8}, {9, 4}, {18, 4}, {13, 8}}, kWoodTop, kWoodDark);
    Polygon(cr, {{13, 8}, {18, 4}, {18, 14}, {13, 18}}, kWood, kWoodDark);
    Rect(cr, 4, 8, 9, 10, kWood, kWoodDark);
    const Path faces[] = {
        {{4, 8}, {9, 4}, {18, 4}, {13, 8}},     // top
        {{4, 8}, {13, 8}, {13, 18}, {4, 18}},   // front
        {{13, 8}, {18, 4}, {18, 14}, {13, 18}}, // right
    };
    if (side < 3) {
        Polygon(cr, faces[side], kValue, kWoodDark);
    } else {
        // Bottom, back and left are the hidden faces: drawn dashed.
        const Path hidden[] = {
            {{4, 18}, {9, 14}, {18, 14}},
            {{9, 4}, {9, 14}, {18, 14}},
            {{4, 8}, {9, 4}, {9, 14}, {4, 18}},
        };
        Line(cr, hidden[side - 3], kValue, 1.6, true);
    }
}

void GlyphPrevious(cairo_t* cr)
{
    cairo_save(cr);
    cairo_arc_negative(cr, 11, 12, 6, 0, M_PI * 1.1);
    Set(cr, kDimension);
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
    cairo_restore(cr);
    Head(cr, 11 + 6 * std::cos(M_PI * 1.1), 12 + 6 * std::sin(M_PI * 1.1), 0.2, 1, kDimension, 5);
}

void GlyphZoomAll(cairo_t* cr)
{
    Rect(cr, 7, 7, 8, 8, kWood, kWoodDark);
    Arrow(cr, 7, 7, 3, 3, kDimension, 1.2);
    Arrow(cr, 15, 7, 19, 3, kDimension, 1.2);
    Arrow(cr, 7, 15, 3, 19, kDimension, 1.2);
    Arrow(cr, 15, 15, 19, 19, kDimension, 1.2);
}

void GlyphRendered(cairo_t* cr)
{
    cairo_pattern_t* shade = cairo_pattern_create_radial(8, 8, 1, 11, 11, 8);
    cairo_pattern_add_color_stop_rgb(shade, 0, 1, 0.95, 0.88);
    cairo_pattern_add_color_stop_rgb(shade, 1, kWoodDark.r, kWoodDark.g, kWoodDark.b);
    cairo_arc(cr, 11, 11, 7.5, 0, 2 * M_PI);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);
}

void GlyphWireframe(cairo_t* cr)
{
    cairo_save(cr);
    cairo_set_line_width(cr, 1.0);
    Set(cr, kOutline);
    cairo_arc(cr, 11, 11, 7.5, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_translate(cr, 11, 11);
    cairo_scale(cr, 1, 0.4);
    cairo_arc(cr, 0, 0, 7.5, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_stroke(cr);
    cairo_save(cr);
    cairo_translate(cr, 11, 11);
    cairo_scale(cr, 0.4, 1);
    cairo_arc(cr, 0, 0, 7.5, 0, 2 * M_PI);
    cairo_restore(cr);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void GlyphBoth(cairo_t* cr)
{
    GlyphRendered(cr);
    GlyphWireframe(cr);
}

void GlyphUndo(cairo_t* cr, bool redo)
{
    cairo_save(cr);
    if (redo) {
        cairo_translate(cr, 22, 0);
        cairo_scale(cr, -1, 1);
    }
    cairo_arc(cr, 12, 13, 6, -M_PI * 0.5, M_PI * 0.5);
    Set(cr, kDimension);
    cairo_set_line_width(cr, 1.8);
    cairo_stroke(cr);
    Line(cr, {{12, 7}, {7, 7}}, kDimension, 1.8);
    Head(cr, 3, 7, -1, 0, kDimension, 5.5);
    cairo_restore(cr);
}

void GlyphPan(cairo_t* cr)
{
    Arrow(cr, 11, 11, 11, 2, kDimension, 1.4);
    Arrow(cr, 11, 11, 11, 20, kDimension, 1.4);
    Arrow(cr, 11, 11, 2, 11, kDimension, 1.4);
    Arrow(cr, 11, 11, 20, 11, kDimension, 1.4);
}

void GlyphZoom(cairo_t* cr, bool window)
{
    if (window)
        Line(cr, {{2, 2}, {14, 2}, {14, 12}, {2, 12}, {2, 2}}, kValue, 1.1, true);
    Circle(cr, 9, 9, 5.5, Rgb(0xFFFFFF, 0.6), kDimension, 1.6);
    Line(cr, {{13, 13}, {19, 19}}, kDimension, 2.4);
}

void GlyphResize(cairo_t* cr)
{
    Line(cr, {{4, 4}, {15, 4}, {15, 15}, {4, 15}, {4, 4}}, kSegment, 1.3, true);
    Rect(cr, 13, 13, 4, 4, kSegment);
    Arrow(cr, 15, 15, 20, 20, kDimension, 1.2);
}

void GlyphSelect(cairo_t* cr)
{
    Line(cr, {{3, 3}, {19, 3}, {19, 19}, {3, 19}, {3, 3}}, kSegment, 1.3, true);
    Polygon(cr, {{8, 6}, {8, 17}, {11, 14}, {13, 19}, {15, 18}, {13, 13}, {17, 13}}, Rgb(0xFFFFFF), kDimension);
}

void GlyphCentre(cairo_t* cr)
{
    Circle(cr, 11, 11, 6.5, Rgb(0xFFFFFF, 0), kValue, 1.4);
    Line(cr, {{11, 2}, {11, 20}}, kDimension, 1.2);
    Line(cr, {{2, 11}, {20, 11}}, kDimension, 1.2);
}

void GlyphEllipse(cairo_t* cr)
{
    cairo_save(cr);
    cairo_translate(cr, 11, 11);
    cairo_scale(cr, 1, 0.65);
    cairo_arc(cr, 0, 0, 8, 0, 2 * M_PI);
    cairo_restore(cr);
    Set(cr, kFeed);
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
}

void GlyphRectangle(cairo_t* cr) { Line(cr, {{3, 6}, {19, 6}, {19, 16}, {3, 16}, {3, 6}}, kFeed, 1.6); }

const Path kPolyline{{3, 17}, {8, 6}, {14, 13}, {19, 4}};

void GlyphPoint(cairo_t* cr, bool add)
{
    Line(cr, kPolyline, kFeed, 1.4);
    for (const auto& p : kPolyline)
        Rect(cr, p.first - 1.5, p.second - 1.5, 3, 3, kFeed);
    Circle(cr, 14, 13, 3.5, add ? kRest : kRemoved);
    Line(cr, {{12, 13}, {16, 13}}, Rgb(0xFFFFFF), 1.2);
    if (add)
        Line(cr, {{14, 11}, {14, 15}}, Rgb(0xFFFFFF), 1.2);
}

void GlyphNewPolyline(cairo_t* cr)
{
    Line(cr, kPolyline, kFeed, 1.6);
    for (const auto& p : kPolyline)
        Rect(cr, p.first - 1.5, p.second - 1.5, 3, 3, kFeed);
}

void GlyphDeletePolyline(cairo_t* cr)
{
    Line(cr, kPolyline, Rgb(0x9098A0), 1.4, true);
    Line(cr, {{5, 5}, {17, 17}}, kRemoved, 2.2);
    Line(cr, {{17, 5}, {5, 17}}, kRemoved, 2.2);
}

void GlyphMovePolyline(cairo_t* cr)
{
    Line(cr, kPolyline, kFeed, 1.4);
    GlyphPan(cr);
}

std::vector<Picture> Pictures()
{
    return {
        // The strategies, by the picture of their panel.
        {689, 120, 100, [](cairo_t* cr) { DrawStrategy(cr, kx::Strategy_ParallelX); }},
        {850, 120, 100, [](cairo_t* cr) { DrawStrategy(cr, kx::Strategy_Crosswise); }},
        {2108, 120, 100, [](cairo_t* cr) { DrawStrategy(cr, kx::Strategy_BlockX); }},
        {2109, 120, 100, [](cairo_t* cr) { DrawStrategy(cr, kx::Strategy_SpiralIn); }},
        {2110, 120, 100, [](cairo_t* cr) { DrawStrategy(cr, kx::Strategy_WaterlineDown); }},
        {2111, 120, 100, [](cairo_t* cr) { DrawStrategy(cr, kx::Strategy_Contour); }},
        {846, 120, 100, [](cairo_t* cr) { DrawStrategy(cr, kx::Strategy_RadialX); }},
        {848, 120, 100, [](cairo_t* cr) { DrawStrategy(cr, kx::Strategy_CircularX); }},
        {849, 120, 100, [](cairo_t* cr) { DrawStrategy(cr, kx::Strategy_CircularX, true); }},
        {156, 110, 72, DrawSkin},
        {155, 110, 72, DrawLayers},
        {2112, 110, 72, DrawProtectWalls},
        {152, 150, 110, DrawBorders},
        {153, 110, 72, DrawDirection},
        {154, 110, 72, DrawFreeHeight},
        {161, 90, 64, DrawPlunge},
        {2096, 90, 64, DrawChipLoad},
        {2097, 90, 60, DrawAmbient},
        {2098, 90, 60, DrawSteepWall},
        {2099, 90, 60, DrawCollet},
        {806, 90, 60, [](cairo_t* cr) { DrawCompare(cr, true); }},
        {807, 90, 60, [](cairo_t* cr) { DrawCompare(cr, false); }},
        {834, 150, 110, DrawTilt},
        {2116, 110, 72, DrawMachiningLevel},
        {2113, 110, 72, DrawProjected},
        {2117, 120, 72, DrawGreyToHeight},
        {2118, 120, 80, DrawBitmapSize},
        {2120, 80, 68, [](cairo_t* cr) { DrawAlign(cr, false); }},
        {2119, 68, 80, [](cairo_t* cr) { DrawAlign(cr, true); }},
        {837, 110, 76, DrawRotationAxis},
        {836, 110, 66, DrawFifthAxis},
        {884, 110, 50, DrawStripCurves},
        {2105, 64, 64, DrawClock},
        {151, 110, 96, DrawTransform},
        {2095, 102, 48, DrawInverse},
        {158, 110, 80, DrawTranslateXY},
        {835, 110, 80, DrawTranslateTilted},
        {2106, 110, 64, DrawTranslateZ},
        {159, 110, 66, DrawAmbientLevel},
        {665, 110, 82, DrawBlockMargins},
        {451, 160, 100, DrawRulerBars},
        {798, 20, 20, IconRendered},
        {871, 20, 20, IconRendered},
        {799, 20, 20, IconWireframe},
        {872, 20, 20, IconWireframe},
        {800, 20, 20, IconPoints},
        {802, 20, 20, IconSegment},
        {803, 20, 20, IconWorkingArea},
        {870, 20, 20, IconOrientator},
        {873, 20, 20, IconToolpath},
        {874, 20, 20, IconSimulation},
        {879, 20, 20, IconSubsegment},
    };
}

std::vector<Picture> Glyphs()
{
    using Draw = std::function<void(cairo_t*)>;
    const std::pair<int, Draw> drawings[] = {
        {1560, GlyphPrevious},
        {1561, GlyphZoomAll},
        {1562, GlyphRendered},
        {1563, GlyphWireframe},
        {1564, GlyphBoth},
        {1565, [](cairo_t* cr) { GlyphUndo(cr, false); }},
        {1578, [](cairo_t* cr) { GlyphUndo(cr, true); }},
        {1566, GlyphPan},
        {1567, [](cairo_t* cr) { GlyphZoom(cr, false); }},
        {1568, [](cairo_t* cr) { GlyphZoom(cr, true); }},
        {1569, GlyphResize},
        {1570, GlyphSelect},
        {1579, GlyphCentre},
        {1571, GlyphEllipse},
        {1572, GlyphRectangle},
        {1573, [](cairo_t* cr) { GlyphPoint(cr, true); }},
        {1574, [](cairo_t* cr) { GlyphPoint(cr, false); }},
        {1575, GlyphNewPolyline},
        {1576, GlyphDeletePolyline},
        {1577, GlyphMovePolyline},
    };
    std::vector<Picture> glyphs;
    // The six views: top, front, right, bottom, back, left.
    for (int side = 0; side < 6; ++side)
        glyphs.push_back({1554 + side, 22, 22, [side](cairo_t* cr) { GlyphView(cr, side); }});
    for (const auto& [id, draw] : drawings)
        glyphs.push_back({id, 22, 22, draw});
    return glyphs;
}

cairo_surface_t* Render(const Picture& picture, int scale)
{
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, picture.width * scale, picture.height * scale);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    picture.draw(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

// The largest difference of one channel between two pictures of one size;
// 256 when the sizes differ or the file does not decode.
int Difference(cairo_surface_t* drawn, const std::string& file)
{
    cairo_surface_t* stored = cairo_image_surface_create_from_png(file.c_str());
    int worst = 256;
    if (cairo_surface_status(stored) == CAIRO_STATUS_SUCCESS &&
        cairo_image_surface_get_width(stored) == cairo_image_surface_get_width(drawn) &&
        cairo_image_surface_get_height(stored) == cairo_image_surface_get_height(drawn)) {
        worst = 0;
        const int w = cairo_image_surface_get_width(drawn), h = cairo_image_surface_get_height(drawn);
        for (int y = 0; y < h; ++y) {
            const unsigned char* a = cairo_image_surface_get_data(drawn) + y * cairo_image_surface_get_stride(drawn);
            const unsigned char* b =
                cairo_image_surface_get_data(stored) + y * cairo_image_surface_get_stride(stored);
            for (int i = 0; i < w * 4; ++i)
                worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        }
    }
    cairo_surface_destroy(stored);
    return worst;
}

} // namespace

int main(int argc, char** argv)
{
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: %s [--check] <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[argc - 1];
    // A step of rounding in the anti-aliased edges of another rasteriser.
    constexpr int kAllowed = 24;
    int failures = 0;
    for (const auto& [prefix, set] : {std::pair{"picture_", Pictures()}, std::pair{"glyph_", Glyphs()}})
        for (const Picture& picture : set)
            for (int scale : {1, 2}) {
                const std::string file =
                    folder + "/" + prefix + std::to_string(picture.id) + (scale == 2 ? "@2x" : "") + ".png";
                cairo_surface_t* surface = Render(picture, scale);
                if (check) {
                    const int off = Difference(surface, file);
                    if (off > kAllowed) {
                        std::fprintf(stderr, "%s differs from its drawing (by %d)\n", file.c_str(), off);
                        ++failures;
                    }
                } else {
                    // Beside it first, so that a failed write leaves the
                    // committed picture whole.
                    const std::string written = file + ".new";
                    if (cairo_surface_write_to_png(surface, written.c_str()) != CAIRO_STATUS_SUCCESS ||
                        std::rename(written.c_str(), file.c_str()) != 0) {
                        std::fprintf(stderr, "cannot write %s\n", file.c_str());
                        std::remove(written.c_str());
                        ++failures;
                    }
                }
                cairo_surface_destroy(surface);
            }
    return failures == 0 ? 0 : 1;
}
