/*
 * Supplies the picture for a tool bar command as a bitmap bundle that renders itself at whatever
 * pixel size is requested. ToolPicture first looks for an icon of the desktop theme, then for a
 * drawing made here, and wraps the one it finds in a RenderedBundle, which keeps each size once
 * made. Drawings are functions that paint on a grid of 16 x 16 units; DrawnImage scales that grid
 * to the real size, so the same coordinates serve every resolution. The shape helpers leave their
 * pen and brush set, so each drawing step sets its own.
 */
#include "app/ToolPictures.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <wx/artprov.h>
#include <wx/graphics.h>
#include <wx/image.h>

namespace kx::app {

namespace {

// A bundle that makes each size it is asked for when first asked.
class RenderedBundle : public wxBitmapBundleImpl {
public:
    using Render = std::function<wxImage(const wxSize&)>;

    RenderedBundle(const wxSize& size, Render render) : size_(size), render_(std::move(render)) {}

    wxSize GetDefaultSize() const override { return size_; }
    // Scales the default size exactly instead of choosing among fixed sizes: 24 x 24 at 1.5 gives
    // 36 x 36.
    wxSize GetPreferredBitmapSizeAtScale(double scale) const override
    {
        return {static_cast<int>(std::lround(size_.x * scale)), static_cast<int>(std::lround(size_.y * scale))};
    }
    wxBitmap GetBitmap(const wxSize& size) override
    {
        // The index operator adds an empty bitmap for a new size, and that is what the test below
        // recognises. A rendering that yields no valid bitmap is tried again at the next request.
        wxBitmap& bitmap = made_[{size.x, size.y}];
        if (!bitmap.IsOk())
            bitmap = wxBitmap(render_(size));
        return bitmap;
    }

private:
    wxSize size_;
    Render render_;
    std::map<std::pair<int, int>, wxBitmap> made_;
};

// The theme's icon, square at the larger side and centred on the size.
wxImage StockImage(const wxArtID& id, const wxSize& size)
{
    // The icon is requested as a square of the larger side, so it covers the whole size and needs
    // no padding.
    const int side = std::max(size.x, size.y);
    const wxBitmap icon = wxArtProvider::GetBitmap(id, wxART_TOOLBAR, wxSize(side, side));
    if (!icon.IsOk()) {
        // A theme without the icon leaves the button empty, not broken.
        wxImage empty(size);
        // InitAlpha starts fully opaque, so the alpha values are then cleared to make the picture
        // invisible.
        empty.InitAlpha();
        std::fill_n(empty.GetAlpha(), size.x * size.y, 0);
        return empty;
    }
    wxImage image = icon.ConvertToImage();
    // The art provider may return another size than the one requested.
    if (image.GetSize() != wxSize(side, side))
        image.Rescale(side, side, wxIMAGE_QUALITY_HIGH);
    // InitAlpha may only be called on an image without alpha; it also turns a mask colour into
    // transparency.
    if (!image.HasAlpha())
        image.InitAlpha();
    // The offsets are zero or negative, so this crops and never pads: for 24 x 16 the side is 24
    // and the offset (0, -4), which drops four rows at the top and four at the bottom.
    return image.Size(size, wxPoint((size.x - side) / 2, (size.y - side) / 2));
}

// Pictures of the program's own are drawn on a grid of 16 x 16 units.
using Drawing = std::function<void(wxGraphicsContext&)>;

wxImage DrawnImage(const Drawing& draw, const wxSize& size)
{
    wxImage image(size);
    image.InitAlpha();
    // The canvas begins fully transparent, so whatever a drawing leaves untouched shows the tool
    // bar.
    std::fill_n(image.GetAlpha(), size.x * size.y, 0);
    {
        // The context writes its result into the image when it is destroyed, so it must go out of
        // scope before the image is returned.
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
        if (!gc)
            return image;
        gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
        // At 32 x 32 the scale is 2, so the grid point (8, 4) lands on pixel (16, 8). Line widths
        // grow along with it.
        gc->Scale(size.x / 16.0, size.y / 16.0);
        draw(*gc);
    }
    return image;
}

const wxColour kOutline(0x40, 0x40, 0x40);
const wxColour kAccent(0x2f, 0x6f, 0xc0);
const wxColour kLight(0xdc, 0xe4, 0xee);
const wxColour kPath(0x1c, 0x8c, 0x3c);
const wxColour kMark(0xe0, 0x80, 0x10);

using Points = std::vector<wxPoint2DDouble>;

// Draws a closed shape from at least one point. An invalid colour, such as wxColour(), leaves out
// the fill or the outline. The fill comes first because it would otherwise cover the inner half of
// the outline.
void Polygon(wxGraphicsContext& gc, const Points& points, const wxColour& fill, const wxColour& line, double width = 1)
{
    wxGraphicsPath path = gc.CreatePath();
    path.MoveToPoint(points[0]);
    for (std::size_t i = 1; i < points.size(); ++i)
        path.AddLineToPoint(points[i]);
    path.CloseSubpath();
    gc.SetBrush(fill.IsOk() ? gc.CreateBrush(wxBrush(fill)) : wxNullGraphicsBrush);
    gc.SetPen(line.IsOk() ? gc.CreatePen(wxGraphicsPenInfo(line).Width(width)) : wxNullGraphicsPen);
    if (fill.IsOk())
        gc.FillPath(path);
    if (line.IsOk())
        gc.StrokePath(path);
}

// Draws an open line through the points; unlike Polygon, the last is not joined to the first.
void Lines(wxGraphicsContext& gc, const Points& points, const wxColour& colour, double width,
           wxPenStyle style = wxPENSTYLE_SOLID)
{
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(colour).Width(width).Style(style).Cap(wxCAP_ROUND)));
    gc.StrokeLines(points.size(), points.data());
}

// A filled triangle with its point at tip, facing away from the second point, which must differ
// from tip since the distance is a divisor. With tip (8, 0.5) and from (8, 8) the direction is (0,
// -1), and the other two corners are (10.5, 4) and (5.5, 4).
void Arrowhead(wxGraphicsContext& gc, wxPoint2DDouble tip, wxPoint2DDouble from, const wxColour& colour)
{
    const wxPoint2DDouble along = tip - from;
    const double length = std::hypot(along.m_x, along.m_y);
    const wxPoint2DDouble d(along.m_x / length, along.m_y / length);
    const wxPoint2DDouble n(-d.m_y, d.m_x);
    Polygon(gc, {tip, tip - d * 3.5 + n * 2.5, tip - d * 3.5 - n * 2.5}, colour, wxColour());
}

// A cube seen from above, front and right: the corners of its top and its
// bottom, back, right, front and left in turn.
const wxPoint2DDouble kTop[4] = {{8, 1}, {15, 4.5}, {8, 8}, {1, 4.5}};
// The top moved down by 7 units. The front corner of the top and the back corner of the bottom
// therefore coincide at (8, 8).
const wxPoint2DDouble kBottom[4] = {{8, 8}, {15, 11.5}, {8, 15}, {1, 11.5}};

enum Face { Top, Front, Right, Bottom, Back, Left };

// Corners are listed around the edge of the face, so that Polygon's outline does not cross itself.
// Front, for example, joins the left and front corners of the top to the front and left corners of
// the bottom.
Points FacePoints(Face face)
{
    const auto* t = kTop;
    const auto* b = kBottom;
    switch (face) {
    case Top: return {t[0], t[1], t[2], t[3]};
    case Front: return {t[3], t[2], b[2], b[3]};
    case Right: return {t[2], t[1], b[1], b[2]};
    case Bottom: return {b[0], b[1], b[2], b[3]};
    case Back: return {t[0], t[1], b[1], b[0]};
    case Left: return {t[3], t[0], b[0], b[3]};
    }
    return {};
}

// The cube with one face marked: a face the viewer sees is filled, a face
// behind shows through the edges it hides.
void CubeMarked(wxGraphicsContext& gc, Face face)
{
    const bool hidden = face == Bottom || face == Back || face == Left;
    if (hidden) {
        // Has to be painted before the visible faces, which are then laid over it.
        Polygon(gc, FacePoints(face), kAccent, wxColour());
        // The three edges that meet at the bottom's back corner are the ones the cube hides;
        // dashes show them as lying behind.
        Lines(gc, {kTop[0], kBottom[0], kBottom[1]}, kOutline, 0.8, wxPENSTYLE_SHORT_DASH);
        Lines(gc, {kBottom[0], kBottom[3]}, kOutline, 0.8, wxPENSTYLE_SHORT_DASH);
    }
    for (const Face shown : {Top, Front, Right}) {
        // With a hidden face marked, the visible ones become white at alpha 120, a little under
        // half opaque, so the marked face and the dashes show through. Otherwise they are solid
        // and the marked one takes the accent colour.
        const wxColour fill = shown == face ? kAccent : hidden ? wxColour(255, 255, 255, 120) : kLight;
        Polygon(gc, FacePoints(shown), fill, kOutline);
    }
}

void CubeShaded(wxGraphicsContext& gc, const wxColour& top, const wxColour& front, const wxColour& right)
{
    Polygon(gc, FacePoints(Top), top, kOutline);
    Polygon(gc, FacePoints(Front), front, kOutline);
    Polygon(gc, FacePoints(Right), right, kOutline);
}

// Arms reach 4 units from the centre and are 2 wide. Centred on (11.5, 11.5) the plus spans 7.5 to
// 15.5 and stays on the grid; its white outline sets it off from the part behind.
void Plus(wxGraphicsContext& gc, double x, double y, const wxColour& colour)
{
    Polygon(gc, {{x - 1, y - 4}, {x + 1, y - 4}, {x + 1, y - 1}, {x + 4, y - 1}, {x + 4, y + 1}, {x + 1, y + 1},
                 {x + 1, y + 4}, {x - 1, y + 4}, {x - 1, y + 1}, {x - 4, y + 1}, {x - 4, y - 1}, {x - 1, y - 1}},
            colour, *wxWHITE, 0.6);
}

void Page(wxGraphicsContext& gc)
{
    Polygon(gc, {{3, 1}, {10, 1}, {13, 4}, {13, 15}, {3, 15}}, *wxWHITE, kOutline);
    // Adds the two inner edges of the folded corner, whose slanted edge belongs to the page
    // outline.
    Lines(gc, {{10, 1}, {10, 4}, {13, 4}}, kOutline, 1);
}

void Magnifier(wxGraphicsContext& gc, double x, double y, double r)
{
    gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(kOutline).Width(1.5)));
    gc.SetBrush(gc.CreateBrush(wxBrush(wxColour(255, 255, 255, 200))));
    gc.DrawEllipse(x - r, y - r, 2 * r, 2 * r);
    // The handle starts at 0.7 r on both axes, which is about where the 45 degree line meets the
    // rim. For the lens at 9.5 with radius 3.2 it runs from 11.74 to 15.58, just inside the grid.
    Lines(gc, {{x + r * 0.7, y + r * 0.7}, {x + r * 1.9, y + r * 1.9}}, kOutline, 2.2);
}

// The program's own pictures, for commands without a stock meaning.
Drawing DrawingOf(int command)
{
    // The functions returned capture nothing, so they can be stored and called long after this
    // returns. A command without a drawing gets an empty function, which ToolPicture tests for.
    switch (command) {
    case 32772: // Load geometry: a part and a plus
        return [](wxGraphicsContext& gc) {
            CubeShaded(gc, kLight, wxColour(0xa8, 0xb8, 0xcc), wxColour(0x80, 0x94, 0xb0));
            Plus(gc, 11.5, 11.5, kPath);
        };
    case 32821: // Calculate toolpaths: a zigzag path
        return [](wxGraphicsContext& gc) {
            Lines(gc, {{2, 2.5}, {14, 2.5}, {14, 6.2}, {2, 6.2}, {2, 9.9}, {14, 9.9}, {14, 13.5}, {2, 13.5}}, kPath,
                  1.6);
        };
    case 32823: // Write NC program: a page of program lines
        return [](wxGraphicsContext& gc) {
            Page(gc);
            // The comparison with 8.5 is exact because the loop value is that same literal; it
            // makes the second line shorter.
            for (const double y : {6.0, 8.5, 11.0, 13.0})
                Lines(gc, {{5, y}, {y == 8.5 ? 9.0 : 11.0, y}}, kPath, 1.2);
        };
    case 32779: // Custom viewpoint: a cube and the three axes
        return [](wxGraphicsContext& gc) {
            CubeShaded(gc, kLight, kLight, kLight);
            // The axes start at the bottom's back corner and follow the three edges that meet
            // there, each ending a little short of the next corner.
            Lines(gc, {{8, 8}, {8, 1.5}}, wxColour(0x20, 0x60, 0xe0), 1.6);
            Lines(gc, {{8, 8}, {2, 11}}, wxColour(0xd0, 0x20, 0x20), 1.6);
            Lines(gc, {{8, 8}, {14, 11}}, wxColour(0x20, 0xa0, 0x20), 1.6);
        };
    case 32780: return [](wxGraphicsContext& gc) { CubeMarked(gc, Top); };
    case 32781: return [](wxGraphicsContext& gc) { CubeMarked(gc, Front); };
    case 32782: return [](wxGraphicsContext& gc) { CubeMarked(gc, Right); };
    case 32783: return [](wxGraphicsContext& gc) { CubeMarked(gc, Bottom); };
    case 32784: return [](wxGraphicsContext& gc) { CubeMarked(gc, Back); };
    case 32785: return [](wxGraphicsContext& gc) { CubeMarked(gc, Left); };
    case 32786: // Isometric: the three faces in three shades
        return [](wxGraphicsContext& gc) {
            CubeShaded(gc, wxColour(0x9c, 0xc0, 0xec), wxColour(0x5a, 0x8c, 0xd0), kAccent);
        };
    case 32787: // Default view: the part as the program first shows it
        return [](wxGraphicsContext& gc) {
            CubeShaded(gc, kLight, wxColour(0xa8, 0xb8, 0xcc), wxColour(0x80, 0x94, 0xb0));
            // The white ring separates the dot, which spans 9.5 to 15.5, from the cube underneath.
            gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(*wxWHITE).Width(0.8)));
            gc.SetBrush(gc.CreateBrush(wxBrush(kMark)));
            gc.DrawEllipse(9.5, 9.5, 6, 6);
        };
    case 32788: // Previous view: an arrow turning back
        return [](wxGraphicsContext& gc) {
            wxGraphicsPath path = gc.CreatePath();
            // Runs clockwise on screen from the left end (3, 9) over the top to 18 degrees below
            // the right end. The arrowhead sits at the starting point and points down, so the
            // arrow reads as turning back.
            path.AddArc(8, 9, 5, M_PI * 1.0, M_PI * 0.1, true);
            gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(kAccent).Width(2)));
            gc.StrokePath(path);
            Arrowhead(gc, {2.8, 11.5}, {3, 7}, kAccent);
        };
    case 32806: // Panning: arrows to the four sides
        return [](wxGraphicsContext& gc) {
            Lines(gc, {{8, 3}, {8, 13}}, kOutline, 1.4);
            Lines(gc, {{3, 8}, {13, 8}}, kOutline, 1.4);
            // Each head is 3.5 units long with its tip half a unit from the border, so its base
            // lies at 4 or 12 and hides the ends of the shafts at 3 and 13.
            Arrowhead(gc, {8, 0.5}, {8, 8}, kOutline);
            Arrowhead(gc, {8, 15.5}, {8, 8}, kOutline);
            Arrowhead(gc, {0.5, 8}, {8, 8}, kOutline);
            Arrowhead(gc, {15.5, 8}, {8, 8}, kOutline);
        };
    case 32808: // Zoom window: a window drawn with the mouse, and the lens
        return [](wxGraphicsContext& gc) {
            gc.SetPen(gc.CreatePen(wxGraphicsPenInfo(kAccent).Width(1.2).Style(wxPENSTYLE_SHORT_DASH)));
            // Without a brush only the dashed frame is drawn and its inside stays transparent.
            gc.SetBrush(wxNullGraphicsBrush);
            gc.DrawRectangle(1, 1, 11, 9);
            Magnifier(gc, 9.5, 9.5, 3.2);
        };
    case 57669: // Context help: the pointer with a question mark
        return [](wxGraphicsContext& gc) {
            Polygon(gc, {{2, 1}, {2, 13}, {5, 10}, {7.5, 15}, {9.5, 14}, {7, 9}, {11, 9}}, *wxWHITE, kOutline);
            gc.SetFont(wxFont(wxFontInfo(7).Bold()), kAccent);
            gc.DrawText("?", 10.5, 0);
        };
    default:
        return {};
    }
}

// Commands whose meaning the desktop's icon theme knows.
wxArtID StockOf(int command)
{
    // Holds both wxWidgets art identifiers and plain icon names of the desktop theme. No number
    // here also appears in DrawingOf, so the order of the two lookups does not decide a picture.
    // The empty identifier means that there is no stock icon.
    switch (command) {
    case 57600: return wxART_NEW;
    case 57601: return wxART_FILE_OPEN;
    case 57603: return wxART_FILE_SAVE;
    case 57607: return wxART_PRINT;
    case 57609: return "document-print-preview";
    case 32775: return wxART_INFORMATION;
    case 32777: return "view-grid-symbolic";
    case 32778: return "view-reveal-symbolic";
    case 32805: return "object-rotate-left";
    case 32807: return "zoom-in";
    case 32802: return "zoom-fit-best";
    case 32865: return wxART_HELP;
    default: return {};
    }
}

} // namespace

// The size is the bundle's default size at scale 1. The bundle owns the implementation created
// here, and the functions capture the identifier or drawing by value because they run after this
// call has ended.
wxBitmapBundle ToolPicture(int command, const wxSize& size)
{
    if (const wxArtID stock = StockOf(command); !stock.empty())
        return wxBitmapBundle::FromImpl(
            new RenderedBundle(size, [stock](const wxSize& at) { return StockImage(stock, at); }));
    if (Drawing draw = DrawingOf(command))
        return wxBitmapBundle::FromImpl(
            new RenderedBundle(size, [draw](const wxSize& at) { return DrawnImage(draw, at); }));
    // Commands with neither a theme icon nor a drawing get an empty bundle, which callers have to
    // expect.
    return {};
}

} // namespace kx::app
