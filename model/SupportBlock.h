#pragma once

#include <cstdint>

#include "geometry/BoundingBox.h"

namespace kx {

class Geometry;

// The support block types of a part.
enum SupportBlockType : std::int32_t {
    SupportBlock_None = 0,
    SupportBlock_Automatic = 1,
    SupportBlock_Custom = 2,
    SupportBlock_FirstPart = 3,
};

// The four bridges that hold a part in its material, and the ranges of the
// shared mesh their triangles occupy while they are in it.
class SupportBlock {
public:
    SupportBlock() = default;
    // Copies the four blocks; the copy is not in any mesh.
    SupportBlock(const SupportBlock& other) { *this = other; }
    SupportBlock& operator=(const SupportBlock& other);

    // Sets active on all four blocks.
    void SetVisible(bool visible);
    // Appends the active blocks' triangles to the mesh and records where;
    // a mesh without triangles or vertices is refused.
    void AddToGeometry(Geometry& mesh);
    // Takes the recorded triangles and vertices out of the mesh again.
    void RemoveFromGeometry(Geometry* mesh);

    bool InGeometry = false;
    BoxSolid Leftbridge;
    BoxSolid Rightbridge;
    BoxSolid Frontbridge;
    BoxSolid Backbridge;
    std::int64_t FirstFacet = 0;
    std::int64_t FirstPoint = 0;
    std::int64_t LastPoint = -1;
    std::int64_t LastFacet = -1;
};

} // namespace kx
