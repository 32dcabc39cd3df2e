#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/Point3D.h"

// An operation's height grid (its Z-grid or its simulation) written out as
// XYZ points, as a closed-sided triangle mesh or as grey values of an image.
// Grid cells are [i][k], i along X and k along Y; the lowest double marks a
// point without material. A border of bx and by points is left out on each
// side.
namespace kx {

class DoubleArray2D;
class Geometry;
class IProgressObserver;
class Operation;

// What an export ended with.
enum GridExportResult : int {
    kGridExportDone = 0,
    kGridExportCancelled = 1,
    kGridExportFailed = 2, // the user has been told why
    kGridExportNothing = 3, // no grid or no cells: nothing written
};

// The part of the grid an export covers and the grid's spacing.
struct GridWindow {
    double dx = 1.0;
    double dy = 1.0;
    int bx = 0;
    int by = 0;
};

// Where the grid's points lie in the mesh: point (i, k) with height z at
// (i dx - offsetX, k dy - offsetY, z - offsetZ), then moved by the centre.
// Triangles are cut off below bottom (in the moved-back frame, before the
// centre is added).
struct GridMeshPlacement {
    double offsetX = 0.0;
    double offsetY = 0.0;
    double offsetZ = 0.0;
    double bottom = 0.0;
    Point3D centre;
};

// The placement of the operation's grids in its part's geometry.
GridMeshPlacement GridMeshPlacementOf(Operation& operation);

// Adds the part of the triangle above level to the mesh: nothing, the
// triangle, or one or two pieces cut at level, all with the normal of the
// whole triangle (of (P1 - P0) x (P2 - P0) when reverse, else of
// (P2 - P0) x (P1 - P0)).
void ClipFacetAtLevel(Geometry& mesh, const Facet& triangle, bool reverse, double level);

// Fills the mesh with the grid's top surface, two triangles per cell split
// along the diagonal that keeps ridges and peaks, cut at the bottom level,
// and four side walls down to it; no bottom. False when the user cancelled
// (the mesh then holds part of the surface).
bool GridToMesh(IProgressObserver* observer, Geometry& mesh, const GridMeshPlacement& at, const DoubleArray2D& grid,
                const GridWindow& window);

// The progress kind of an export of a Z-grid (simulation false) or of a
// simulation; the message kind has the same number.
int GridExportProgressKind(bool simulation);

// Writes "# Korvantix XYZ export" and then one line per point, X fastest, in
// millimetres or inches. Cancelled or failed: no file, an older file of that
// name kept; a failure is shown to the user with the file and the reason.
int ExportXYZ(IProgressObserver* observer, bool simulation, const std::string& path, bool inch,
              const DoubleArray2D& grid, const GridWindow& window);

// Writes the grid's mesh (GridToMesh) named after the file's title in the
// save format (0 STL text, 1 STL binary, 3 DXF polyface mesh, 4 DXF 3D
// faces, 5 VRML 1.0, 6 VRML 2.0); a name without extension gets the
// format's. Cancelled or failed: no file, an older one kept.
int ExportGeometry(IProgressObserver* observer, bool simulation, const std::string& path, int format, bool inch,
                   const GridMeshPlacement& at, const DoubleArray2D& grid, const GridWindow& window);

// The grey value of a height between the low level (black) and the high
// level (white), limited to 0..255; a point without material is black. A
// range without height makes the points at or above it white.
std::uint8_t GreyOfHeight(double z, double low, double high);

// An image of grey values, rows from the top.
struct GreyImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> grey;
};

// The grid as grey values: n_x - 2 bx pixels wide, n_y - 2 by high, the
// first grid line at the bottom. Progress goes to the observer's running
// piece of work. kGridExportFailed when the image cannot be had in memory,
// kGridExportNothing for a grid without cells.
int MakeGreyImage(IProgressObserver* observer, const DoubleArray2D& grid, double low, double high, int bx, int by,
                  GreyImage& image);

// Tells the user that an image of width x height pixels for path does not
// fit in memory.
void ReportImageTooLarge(const std::string& path, std::int64_t width, std::int64_t height);

} // namespace kx
