/*
 * Turns a height grid into a point list, a triangle mesh handed to a geometry writer, or grey
 * pixels in memory. The three share one rule for the covered window and return before producing
 * output when it holds no cell. For a mesh, the placement comes first, then the top surface is
 * clipped cell by cell, the walls are added and the result is moved to the part's centre. Progress
 * advances by grid line, and a refused step ends the work as cancelled.
 */
#include "files/GridExport.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <system_error>

#include "common/FileBase.h"
#include "common/ProgressObserver.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "files/File_XYZ.h"
#include "geometry/Arrays.h"
#include "geometry/File_Geometry.h"
#include "geometry/Geometry.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

namespace {

// Compared by exact equality, so a point without material must hold this very value, not merely a
// very low one.
constexpr double kNoMaterial = std::numeric_limits<double>::lowest();

// The exported point range of one axis: first .. last, empty when the
// border takes every point.
struct Span {
    int first;
    int last;
    bool Empty() const { return last < first; }
};

// With 10 points and a border of 2 the span is 2..7; with 4 points and the same border it is 2..1,
// which is empty.
Span PointsAlong(int count, int border) { return {border, count - 1 - border}; }

// A cell needs two neighbouring points on both axes, so a single line of points does not count.
// The strict comparison rejects empty spans too, which lets the callers size and loop without a
// further test.
bool HasCells(const DoubleArray2D& grid, const GridWindow& window)
{
    const Span x = PointsAlong(grid.GetRowCount(), window.bx), y = PointsAlong(grid.GetColumnCount(), window.by);
    return x.last > x.first && y.last > y.first;
}

// Begin, the message with the file name, End on every way out.
class ExportProgress {
public:
    // observer_ may point at this object's own silent_, so a copy of the object would refer to the
    // first one's member.
    ExportProgress(IProgressObserver* observer, bool simulation, const std::string& path)
        : observer_(observer ? observer : &silent_)
    {
        const int kind = GridExportProgressKind(simulation);
        observer_->Begin(kind, false);
        observer_->SetMessage(kind, path, {});
    }
    ~ExportProgress() { observer_->End(); }
    IProgressObserver* Observer() { return observer_; }
    bool Set(int percent) { return observer_->SetProgress(percent); }

private:
    Observer_NoProgress silent_;
    IProgressObserver* observer_;
};

} // namespace

GridMeshPlacement GridMeshPlacementOf(Operation& operation)
{
    GridMeshPlacement at;
    operation.GetZGridExtent(&at.offsetX, &at.offsetY, &at.offsetZ, nullptr, nullptr, nullptr, false);
    const int kind = operation.GetKind();
    if (kind == OperationKind_3D || kind == OperationKind_Bitmap) {
        // Other kinds keep the default bottom of 0. The offset is subtracted because mesh heights
        // have it subtracted too: a part bottom of -20 with an offset of -5 gives -15.
        double bottom = 0.0, top = 0.0;
        operation.GetPartZRange(&bottom, &top);
        at.bottom = bottom - at.offsetZ;
    }
    if (const Part* part = operation.GetPart()) {
        const BoundingBox box = part->GetPartBox();
        at.centre.Set(box.CentreX(), box.CentreY(), box.CentreZ());
    }
    return at;
}

void ClipFacetAtLevel(Geometry& mesh, const Facet& triangle, bool reverse, double level)
{
    Facet whole = triangle;
    whole.ComputeNormal(reverse);
    const Point3D* p = whole.vertex;
    // A corner exactly at the level counts as not above, so a triangle lying flat in that plane
    // adds nothing.
    const bool above[3] = {p[0].z > level, p[1].z > level, p[2].z > level};
    const int count = above[0] + above[1] + above[2];
    if (count == 0)
        return;
    const Point3D& n = whole.normal;
    if (count == 3) {
        mesh.AddFacet(whole, false);
        return;
    }
    // The crossing of edge a-b with the level; only asked for edges whose
    // ends lie on different sides, whose heights therefore differ.
    auto cut = [&](int a, int b) {
        // From z 2 to z 10 with the level at 4, t is 0.25. The result takes level itself as its z
        // instead of an interpolated one, so rounding cannot lift or lower the cut edge.
        const double t = (level - p[a].z) / (p[b].z - p[a].z);
        return Point3D(p[a].x + (p[b].x - p[a].x) * t, p[a].y + (p[b].y - p[a].y) * t, level);
    };
    auto add = [&](const Point3D& a, const Point3D& b, const Point3D& c) {
        mesh.AddFacetByPoints(a, b, c, n.x, n.y, n.z, false);
    };
    // The two low corners are replaced in place by the cuts on their edges to the high corner,
    // which keeps the corner order of the whole triangle.
    if (count == 1) {
        if (above[0])
            add(p[0], cut(0, 1), cut(2, 0));
        else if (above[1])
            add(cut(0, 1), p[1], cut(1, 2));
        else
            add(cut(2, 0), cut(1, 2), p[2]);
        return;
    }
    // Two corners above leave a four-sided piece, added as two triangles. The cut on their common
    // diagonal is computed once, so both get identical coordinates there.
    if (!above[2]) {
        const Point3D i20 = cut(2, 0);
        add(p[0], p[1], i20);
        add(i20, p[1], cut(1, 2));
    } else if (!above[1]) {
        const Point3D i01 = cut(0, 1);
        add(p[0], i01, p[2]);
        add(i01, cut(1, 2), p[2]);
    } else {
        const Point3D i01 = cut(0, 1);
        add(i01, p[1], p[2]);
        add(cut(2, 0), i01, p[2]);
    }
}

bool GridToMesh(IProgressObserver* observer, Geometry& mesh, const GridMeshPlacement& at, const DoubleArray2D& grid,
                const GridWindow& window)
{
    if (!HasCells(grid, window))
        return true;
    Observer_NoProgress silent;
    IProgressObserver& progress = observer ? *observer : silent;
    const int nx = grid.GetRowCount(), ny = grid.GetColumnCount();
    const Span xs = PointsAlong(nx, window.bx), ys = PointsAlong(ny, window.by);
    const double e = at.bottom;
    auto point = [&](int i, int k, double z) {
        return Point3D(i * window.dx - at.offsetX, k * window.dy - at.offsetY, z - at.offsetZ);
    };
    auto node = [&](int i, int k) { return point(i, k, grid.Get(i, k)); };

    for (int i = xs.first; i < xs.last; ++i) {
        for (int k = ys.first; k < ys.last; ++k) {
            const double u = grid.Get(i, k), t = grid.Get(i + 1, k), w = grid.Get(i, k + 1), a = grid.Get(i + 1, k + 1);
            const double lo = std::min({u, t, w, a}), hi = std::max({u, t, w, a});
            // b and c are the mid-heights of the diagonals U-A and T-W. For a lone peak u = 10
            // with the others 0, b is 5 and c is 0, so dB = 5 exceeds dC = 0 and T-W is the split:
            // the peak gets a triangle of its own. A tie, as in a flat cell, splits along U-A.
            const double b = (u + a) / 2, c = (t + w) / 2;
            const double dB = std::min(b - lo, hi - b), dC = std::min(c - lo, hi - c);
            const Point3D U = node(i, k), T = node(i + 1, k), W = node(i, k + 1), A = node(i + 1, k + 1);
            // Split along the diagonal whose middle lies nearer an extreme of
            // the cell, so that a lone peak or a ridge stays in the surface.
            if (dB > dC) {
                // The reverse flag follows the corner order so that both normals point up for
                // positive spacing: seen from above, U, T, W runs counterclockwise and A, T, W
                // clockwise. Changing the order of corners means changing the flag.
                ClipFacetAtLevel(mesh, Facet{{U, T, W}, {}}, true, e);
                ClipFacetAtLevel(mesh, Facet{{A, T, W}, {}}, false, e);
            } else {
                ClipFacetAtLevel(mesh, Facet{{T, U, A}, {}}, false, e);
                ClipFacetAtLevel(mesh, Facet{{W, U, A}, {}}, true, e);
            }
        }
        // The product is taken in 64 bits so that a long axis cannot overflow it. Stopping here
        // also skips the walls and the final move.
        if (!progress.SetProgress(static_cast<int>(95LL * (i - xs.first) / nx)))
            return false;
    }

    // The sides from the surface down to the bottom level, where both ends
    // of a strip stand above it.
    auto strip = [&](const Point3D& p1, const Point3D& p2, double nxv, double nyv) {
        if (!(p1.z > e && p2.z > e))
            return;
        const Point3D p1e(p1.x, p1.y, e), p2e(p2.x, p2.y, e);
        // Opposite walls are walked in the same index direction, so corner order cannot tell
        // inside from outside; the outward normal is passed explicitly.
        mesh.AddFacetByPoints(p1, p2, p2e, nxv, nyv, 0.0, false);
        mesh.AddFacetByPoints(p1, p1e, p2e, nxv, nyv, 0.0, false);
    };
    for (int i = xs.first; i < xs.last; ++i)
        strip(node(i, ys.last), node(i + 1, ys.last), 0, 1);
    for (int i = xs.first; i < xs.last; ++i)
        strip(node(i, ys.first), node(i + 1, ys.first), 0, -1);
    for (int k = ys.first; k < ys.last; ++k)
        strip(node(xs.first, k), node(xs.first, k + 1), -1, 0);
    for (int k = ys.first; k < ys.last; ++k)
        strip(node(xs.last, k), node(xs.last, k + 1), 1, 0);

    // The move comes last because clipping and walls compare heights with a bottom level that does
    // not include the centre.
    mesh.Translate(at.centre.x, at.centre.y, at.centre.z);
    return true;
}

int GridExportProgressKind(bool simulation)
{
    return simulation ? kProgressExportSimulation : kProgressExportZGrid;
}

int ExportXYZ(IProgressObserver* observer, bool simulation, const std::string& path, bool inch,
              const DoubleArray2D& grid, const GridWindow& window)
{
    if (!HasCells(grid, window))
        return kGridExportNothing;
    File_XYZ file(path, inch);
    if (!file.OpenWriteText()) {
        file.GetErrorText();
        return kGridExportFailed;
    }
    bool failed = false;
    {
        ExportProgress progress(observer, simulation, path);
        const int ny = grid.GetColumnCount();
        const Span xs = PointsAlong(grid.GetRowCount(), window.bx), ys = PointsAlong(ny, window.by);
        try {
            file.WriteComment("Korvantix XYZ export");
            for (int k = ys.first; k <= ys.last; ++k) {
                // Coordinates count from the grid's own origin, not from the border: with bx = 2
                // and dx = 0.5 the first x is 1.0.
                for (int i = xs.first; i <= xs.last; ++i)
                    file.WritePoint(i * window.dx, k * window.dy, grid.Get(i, k));
                // A cut-off file would read like a whole one: none is left.
                if (!progress.Set(static_cast<int>(98LL * k / ny))) {
                    file.Discard();
                    return kGridExportCancelled;
                }
            }
            // Closing inside the try means that a FileError raised here discards the file just as
            // one from a point line does.
            file.Close();
        } catch (const FileError&) {
            file.Discard();
            failed = true;
        }
    }
    // Handled after the block so that the progress has ended before the error is reported.
    if (failed) {
        file.GetErrorText();
        return kGridExportFailed;
    }
    return kGridExportDone;
}

int ExportGeometry(IProgressObserver* observer, bool simulation, const std::string& path, int format, bool inch,
                   const GridMeshPlacement& at, const DoubleArray2D& grid, const GridWindow& window)
{
    if (!HasCells(grid, window))
        return kGridExportNothing;
    std::unique_ptr<File_Geometry> writer = KxProject::MakeGeometryWriter(path, format, nullptr);
    // A format for which no writer is made falls back to STL text.
    if (!writer)
        writer = KxProject::MakeGeometryWriter(path, kTypeSTLAscii, nullptr);
    Geometry mesh;
    mesh.SetName(writer->GetTitleWithoutExtension());
    {
        // The path is asked of the writer because it can differ from the argument by an added
        // extension. The block ends this progress before the writer receives the observer for its
        // own work.
        ExportProgress progress(observer, simulation, writer->GetFilePath());
        if (!GridToMesh(progress.Observer(), mesh, at, grid, window))
            return kGridExportCancelled;
    }
    switch (writer->Write(observer, &mesh, inch, false)) {
    case kGeometryWriteDone: return kGridExportDone;
    case kGeometryWriteCancelled: return kGridExportCancelled;
    default: writer->GetErrorText(); return kGridExportFailed;
    }
}

std::uint8_t GreyOfHeight(double z, double low, double high)
{
    // Tested first so that such a point stays black even in a range without height whose low level
    // is this same value.
    if (z == kNoMaterial)
        return 0;
    if (!(high > low))
        return z >= low ? 255 : 0;
    // Adding 0.5 makes the later cast round to nearest: for -10..0 a height of -5 gives 127.5 +
    // 0.5, hence 128.
    const double g = (z - low) * 255.0 / (high - low) + 0.5;
    // Written as a negation so that a NaN also ends as black; casting it or a negative value to a
    // byte would be undefined.
    if (!(g >= 0.0))
        return 0;
    return g >= 255.0 ? 255 : static_cast<std::uint8_t>(g);
}

int MakeGreyImage(IProgressObserver* observer, const DoubleArray2D& grid, double low, double high, int bx, int by,
                  GreyImage& image)
{
    const int nx = grid.GetRowCount(), ny = grid.GetColumnCount();
    const Span xs = PointsAlong(nx, bx), ys = PointsAlong(ny, by);
    // The spacing of 1.0 is only filler, since the cell test reads nothing but the borders.
    if (!HasCells(grid, GridWindow{1.0, 1.0, bx, by}))
        return kGridExportNothing;
    const int width = xs.last - xs.first + 1, height = ys.last - ys.first + 1;
    try {
        // Both factors are widened before multiplying: 50000 x 50000 pixels would overflow an int.
        // The zero fill leaves rows not reached before a cancel black.
        image.grey.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        image.grey.clear();
        return kGridExportFailed;
    }
    image.width = width;
    image.height = height;
    Observer_NoProgress silent;
    IProgressObserver& progress = observer ? *observer : silent;
    for (int k = ys.first; k <= ys.last; ++k) {
        // Rows are stored from the top while k grows upwards, so the first grid line goes to the
        // last row: with height 4, ys.first lands in row 3 and ys.last in row 0.
        std::uint8_t* row = image.grey.data() + static_cast<std::size_t>(height - 1 - (k - ys.first)) * width;
        for (int i = xs.first; i <= xs.last; ++i)
            row[i - xs.first] = GreyOfHeight(grid.Get(i, k), low, high);
        if (!progress.SetProgress(static_cast<int>(98LL * k / ny)))
            return kGridExportCancelled;
    }
    return kGridExportDone;
}

void ReportImageTooLarge(const std::string& path, std::int64_t width, std::int64_t height)
{
    // Joins the system's own out-of-memory text with the pixel size, so that the user sees which
    // dimensions were too much.
    const std::string reason = std::system_category().message(ENOMEM) + " (" + std::to_string(width) + " x " +
                               std::to_string(height) + " pixels)";
    ShowMessage(FormatText(LoadStr(141), {path, reason}), LoadStr(288), kMsgOk | kMsgIconError);
}

} // namespace kx
