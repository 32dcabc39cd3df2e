#include "geometry/VRMLTransform.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kx {

VRMLMatrix VRMLMatrix::Product(const VRMLMatrix& a, const VRMLMatrix& b)
{
    VRMLMatrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
    return r;
}

VRMLMatrix VRMLMatrix::Translation(double x, double y, double z)
{
    VRMLMatrix r;
    r.m[3][0] = x;
    r.m[3][1] = y;
    r.m[3][2] = z;
    return r;
}

VRMLMatrix VRMLMatrix::Scale(double x, double y, double z)
{
    VRMLMatrix r;
    r.m[0][0] = x;
    r.m[1][1] = y;
    r.m[2][2] = z;
    return r;
}

VRMLMatrix VRMLMatrix::AxisAngle(double x, double y, double z, double angle)
{
    VRMLMatrix r;
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0))
        return r;
    x /= length;
    y /= length;
    z /= length;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1.0 - c;
    // The transpose of the column-vector rotation: points are rows here.
    r.m[0][0] = t * x * x + c;
    r.m[0][1] = t * x * y + s * z;
    r.m[0][2] = t * x * z - s * y;
    r.m[1][0] = t * x * y - s * z;
    r.m[1][1] = t * y * y + c;
    r.m[1][2] = t * y * z + s * x;
    r.m[2][0] = t * x * z + s * y;
    r.m[2][1] = t * y * z - s * x;
    r.m[2][2] = t * z * z + c;
    return r;
}

void VRMLFaceSet::AddIndex(double value, std::int32_t line)
{
    if (lineStarts.empty() || lineStarts.back().second != line)
        lineStarts.emplace_back(static_cast<std::uint32_t>(indices.size()), line);
    if (value == -1.0) {
        indices.push_back(-1);
    } else if (value >= 0.0 && value < 2147483648.0) {
        indices.push_back(static_cast<std::int32_t>(value));
    } else {
        indices.push_back(kBadIndex);
        badValues.push_back(value);
    }
}

std::int32_t VRMLFaceSet::LineOf(std::size_t index) const
{
    const auto after = std::upper_bound(lineStarts.begin(), lineStarts.end(), index,
                                        [](std::size_t i, const auto& start) { return i < start.first; });
    return after == lineStarts.begin() ? 0 : std::prev(after)->second;
}

VRMLTransform::VRMLTransform(VRMLTransform* parent) : parent_(parent), root_(parent ? parent->root_ : this) {}

VRMLTransform::~VRMLTransform() = default;

VRMLTransform* VRMLTransform::AddChild()
{
    auto child = std::make_unique<VRMLTransform>(this);
    VRMLTransform* added = child.get();
    children.push_back({added, true});
    GetRoot()->allNodes_.push_back(std::move(child));
    return added;
}

void VRMLTransform::AddGeometry(std::unique_ptr<Geometry> record)
{
    geometries.push_back({record.get(), true});
    GetRoot()->allRecords_.push_back(std::move(record));
}

Geometry* VRMLTransform::AdoptRecord(std::unique_ptr<Geometry> record)
{
    Geometry* adopted = record.get();
    GetRoot()->allRecords_.push_back(std::move(record));
    return adopted;
}

VRMLFaceSet* VRMLTransform::LastFaceSet() const
{
    for (auto entry = geometries.rbegin(); entry != geometries.rend(); ++entry)
        if (entry->geometry->GetKind() == Geometry::kKindIndexedFaceSet)
            return static_cast<VRMLFaceSet*>(entry->geometry);
    return nullptr;
}

namespace {

bool Matches(const Geometry* record, std::string_view name, int kind)
{
    if (kind == VRMLTransform::kAnyKind)
        return record->GetName() == name;
    return record->GetKind() == kind && (name.empty() || record->GetName() == name);
}

// Index of the entry at which a node is defined; the end when not found.
std::size_t DefinitionIndex(const std::vector<VRMLTRANSFORM>& children, const VRMLTransform* child)
{
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i].owned && children[i].node == child)
            return i;
    return children.size();
}

// Visits the subtree below node (without node itself) as a search wants it:
// each owned child from the last to the first, its subtree before itself.
// Only owned entries are descended into: a referenced node is also reached
// at the place that defines it, which always lies before the reference, so
// nothing is missed, and the search stays linear however often nodes are
// shared. Without recursion: transformations in a row nest as deep as the
// file is long. visit answers true to stop; the node it stopped at is
// returned.
template <class Visit>
VRMLTransform* SearchBelow(VRMLTransform* node, Visit&& visit)
{
    struct Frame {
        VRMLTransform* node;
        std::size_t left;  // children not yet entered, counted from the end
    };
    std::vector<Frame> stack{{node, node->children.size()}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.left > 0) {
            const VRMLTRANSFORM& child = top.node->children[--top.left];
            if (child.owned)
                stack.push_back({child.node, child.node->children.size()});
            continue;
        }
        VRMLTransform* done = top.node;
        stack.pop_back();
        if (done != node && visit(done))
            return done;
    }
    return nullptr;
}

} // namespace

Geometry* VRMLTransform::FindGeometryBelow(VRMLTransform* node, std::string_view name, int kind)
{
    Geometry* found = nullptr;
    const auto inNode = [&](VRMLTransform* n) {
        for (auto entry = n->geometries.rbegin(); entry != n->geometries.rend(); ++entry)
            if (Matches(entry->geometry, name, kind)) {
                found = entry->geometry;
                return true;
            }
        return false;
    };
    // The child itself counts: its subtree, then its own records.
    if (SearchBelow(node, inNode) || inNode(node))
        return found;
    return nullptr;
}

Geometry* VRMLTransform::FindGeometry(std::string_view name, int kind)
{
    const VRMLTransform* from = nullptr;
    for (VRMLTransform* node = this; node; from = node, node = node->parent_) {
        const std::size_t end = from ? DefinitionIndex(node->children, from) : node->children.size();
        for (std::size_t i = end; i-- > 0;)
            if (node->children[i].owned)
                if (Geometry* found = FindGeometryBelow(node->children[i].node, name, kind))
                    return found;
        for (auto entry = node->geometries.rbegin(); entry != node->geometries.rend(); ++entry)
            if (Matches(entry->geometry, name, kind))
                return entry->geometry;
    }
    return nullptr;
}

VRMLTransform* VRMLTransform::FindNodeBelow(VRMLTransform* node, std::string_view name)
{
    VRMLTransform* found = nullptr;
    const auto amongChildren = [&](VRMLTransform* n) {
        for (auto child = n->children.rbegin(); child != n->children.rend(); ++child)
            if (child->node->name_ == name) {
                found = child->node;
                return true;
            }
        return false;
    };
    if (SearchBelow(node, amongChildren) || amongChildren(node))
        return found;
    return nullptr;
}

VRMLTransform* VRMLTransform::FindNode(std::string_view name)
{
    const VRMLTransform* from = nullptr;
    for (VRMLTransform* node = this; node; from = node, node = node->parent_) {
        const std::size_t end = from ? DefinitionIndex(node->children, from) : node->children.size();
        for (std::size_t i = end; i-- > 0;)
            if (node->children[i].owned)
                if (VRMLTransform* found = FindNodeBelow(node->children[i].node, name))
                    return found;
        for (std::size_t i = end; i-- > 0;)
            if (node->children[i].node->name_ == name)
                return node->children[i].node;
    }
    return nullptr;
}

void VRMLTransform::BuildMatrix()
{
    if (!hasTransform || matrixGiven)
        return;
    // (x, y, z, 1) is moved by -centre, turned into the scale orientation's
    // axes, scaled, turned back, rotated, moved back and translated.
    const double* so = scaleOrientation;
    const double* r = rotation;
    VRMLMatrix m = VRMLMatrix::Translation(-centre[0], -centre[1], -centre[2]);
    m = VRMLMatrix::Product(m, VRMLMatrix::AxisAngle(so[0], so[1], so[2], -so[3]));
    m = VRMLMatrix::Product(m, VRMLMatrix::Scale(scale[0], scale[1], scale[2]));
    m = VRMLMatrix::Product(m, VRMLMatrix::AxisAngle(so[0], so[1], so[2], so[3]));
    m = VRMLMatrix::Product(m, VRMLMatrix::AxisAngle(r[0], r[1], r[2], r[3]));
    m = VRMLMatrix::Product(m, VRMLMatrix::Translation(centre[0], centre[1], centre[2]));
    matrix = VRMLMatrix::Product(m, VRMLMatrix::Translation(translation[0], translation[1], translation[2]));
}

} // namespace kx
