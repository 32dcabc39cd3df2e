#pragma once

#include <array>
#include <cstdint>
#include <string>

// What the geometry-information window shows, computed from the model apart
// from any window so that it can be checked without a display: the file the
// mesh came from with its size and counts, and five sections of extents
// (minimum, maximum and delta in X, Y and Z) of the mesh as read, as the
// active part places it, of the part's segment on the machine, of the
// visible 2D contours and of the visible bitmap milling areas. Both forms
// of the window only show it.
namespace kx {

class KxProject;

// The name of a geometry file type code: "STL Ascii" .. "VRML 2.0"; empty
// for any other code.
std::string GetGeometryFileTypeName(std::int32_t typeCode);

class GeometryInformation {
public:
    enum Section { kOriginal = 0, kTransformed, kPart, k2D, kBitmap, kSectionCount };
    // The nine values of a section: minimum X, Y, Z, maximum X, Y, Z, delta
    // X, Y, Z. "-" stands for a missing value.
    using Values = std::array<std::string, 9>;
    static constexpr int kMin = 0, kMax = 3, kDelta = 6;

    // Lengths are shown times unitFactor with decimals decimals; angles
    // unscaled with the same decimals. activeView (0 to 3) decides which
    // bitmap operations count as visible.
    GeometryInformation(const KxProject& project, int activeView, int decimals, double unitFactor);

    // The geometry file's full path, its type name, its size in bytes and
    // the mesh's numbers of facets and points.
    std::string path = "-", type = "-", size = "-", facets = "-", points = "-";
    std::array<Values, kSectionCount> sections;
    // The active part turns about a rotation axis: the Part section's middle
    // row holds angles, labelled "A".
    bool rotary = false;
    bool has2D = false;
    bool hasBitmap = false;

private:
    std::string Length(double v) const;
    std::string Angle(double v) const;

    int decimals_;
    double unitFactor_;
};

} // namespace kx
