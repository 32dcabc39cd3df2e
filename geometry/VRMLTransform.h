#pragma once

// The tree a VRML file is parsed into: grouping and transform nodes that hold
// transformation values and geometry node records (coordinate sets, indexed
// face sets, boxes). A USE refers to a node or record defined earlier; such
// entries are marked as not owned.

#include "common/HugePages.h"
#include "geometry/Geometry.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class VRMLTransform;

// Row-vector 4x4 matrix used while the tree is built: p' = (x, y, z, 1) M.
struct VRMLMatrix {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    // a x b: a applied first.
    static VRMLMatrix Product(const VRMLMatrix& a, const VRMLMatrix& b);
    static VRMLMatrix Translation(double x, double y, double z);
    static VRMLMatrix Scale(double x, double y, double z);
    // A right-handed turn by angle (radians) about the axis; the axis need
    // not be of unit length; a zero axis gives the identity.
    static VRMLMatrix AxisAngle(double x, double y, double z, double angle);
};

// A coordinate set: three values per point.
class VRMLCoordinates : public Geometry {
public:
    VRMLCoordinates() { SetKind(kKindCoordinates); }
    std::int64_t PointCount() const { return static_cast<std::int64_t>(coordinates.size() / 3); }

    HugePageVector<double> coordinates;
};

// An indexed face set: faces of point indices into its coordinate set, each
// face ended by -1. Its own mesh is built only where a reference needs it.
class VRMLFaceSet : public Geometry {
public:
    // Stands for an index that names no point whatever the coordinate set
    // (below 0, beyond 2^31 - 1); its value is kept for the message.
    static constexpr std::int32_t kBadIndex = INT32_MIN;

    VRMLFaceSet() { SetKind(kKindIndexedFaceSet); }

    // An index as the file gives it, from the given line: a fraction counts
    // as its whole part.
    void AddIndex(double value, std::int32_t line);
    // The line an index came from.
    std::int32_t LineOf(std::size_t index) const;

    VRMLCoordinates* coordinateSet = nullptr;  // not owned
    HugePageVector<std::int32_t> indices;
    std::vector<double> badValues;  // of the kBadIndex entries, in order
    // Where the indices of each line begin: (first index, line). A file
    // below the size limit holds fewer than 2^31 numbers.
    std::vector<std::pair<std::uint32_t, std::int32_t>> lineStarts;
    std::int64_t triangles = 0;  // the fans' triangles, once checked
};

class VRMLBox : public Geometry {
public:
    VRMLBox() { SetKind(kKindBox); }
    double sizeX = 2.0, sizeY = 2.0, sizeZ = 2.0;
};

// A shape the reader makes no triangles of (Cone, Cylinder, Sphere): kept
// in the tree so that each place it is drawn counts in the message of what
// was left out.
class VRMLSkippedShape : public Geometry {
public:
    // A kind of its own, beyond the mesh's kinds.
    static constexpr int kKind = 100;

    explicit VRMLSkippedShape(std::int16_t nodeType) : nodeType(nodeType) { SetKind(kKind); }
    std::int16_t nodeType;
};

struct VRMLTRANSFORM {
    VRMLTransform* node;
    bool owned;
    // False for the children of a Switch it does not choose: their DEF
    // names stand, but they are drawn only where a USE places them.
    bool drawn = true;
};

struct VRMLGEOMETRY {
    Geometry* geometry;
    bool owned;
};

class VRMLTransform {
public:
    // Any kind, for FindGeometry.
    static constexpr int kAnyKind = -1;

    explicit VRMLTransform(VRMLTransform* parent);
    ~VRMLTransform();
    VRMLTransform(const VRMLTransform&) = delete;
    VRMLTransform& operator=(const VRMLTransform&) = delete;

    // The root owns every node and record made during a parse; these add
    // them there and make an owned entry in this node. AddChild makes the
    // new child node.
    VRMLTransform* AddChild();
    void AddGeometry(std::unique_ptr<Geometry> record);
    // A record not defined in the tree (a copy made for a reference).
    Geometry* AdoptRecord(std::unique_ptr<Geometry> record);
    void SetName(std::string_view name) { name_ = name; }
    const std::string& GetName() const { return name_; }
    VRMLTransform* GetParent() const { return parent_; }
    VRMLTransform* GetRoot() const { return root_; }

    // Look-ups among what was parsed before, from this node outward: the
    // earlier children's subtrees, then this node's own records, then the
    // same at the parent. A record matches by name for kAnyKind, or by kind
    // with an empty or equal name.
    Geometry* FindGeometry(std::string_view name, int kind);
    Geometry* FindCoordinates() { return FindGeometry({}, Geometry::kKindCoordinates); }
    VRMLTransform* FindNode(std::string_view name);
    // The last face set among this node's records, or null.
    VRMLFaceSet* LastFaceSet() const;

    // The node's matrix from its transformation values.
    void BuildMatrix();

    bool hasTransform = false;
    bool matrixGiven = false;
    double centre[3] = {0, 0, 0};
    double scaleOrientation[4] = {0, 0, 1, 0};  // axis, angle in radians
    double scale[3] = {1, 1, 1};
    double rotation[4] = {0, 0, 1, 0};  // axis, angle in radians
    double translation[3] = {0, 0, 0};
    VRMLMatrix matrix;
    std::vector<VRMLTRANSFORM> children;
    std::vector<VRMLGEOMETRY> geometries;

private:
    static Geometry* FindGeometryBelow(VRMLTransform* node, std::string_view name, int kind);
    static VRMLTransform* FindNodeBelow(VRMLTransform* node, std::string_view name);

    VRMLTransform* parent_;
    VRMLTransform* root_;  // kept: transformations in a row nest deep
    std::string name_;
    std::vector<std::unique_ptr<VRMLTransform>> allNodes_;   // at the root
    std::vector<std::unique_ptr<Geometry>> allRecords_;      // at the root
};

} // namespace kx
