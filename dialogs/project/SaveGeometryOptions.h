#pragma once

// What a saved geometry carries of the active part's placement, apart from
// any window so that it can be checked without a display. The mesh stays as
// it was read and each part places it; the writers write it through the
// active part, so a transformation left out of the file is taken out of the
// part for the time of the save and put back afterwards.
namespace kx {

class Part;

struct GeometryTransformations {
    bool rotation = false;
    bool scale = false;
    bool mirror = false;
    bool centre = false;
    bool translation = false;
    bool supportBlocks = false;

    bool Any() const { return rotation || scale || mirror || centre || translation || supportBlocks; }
};

// The transformations the part has: only these can be chosen.
GeometryTransformations TransformationsOf(const Part& part);

// Takes every transformation that is not included out of the part, then
// recomputes its box and resets its calculations.
void LeaveOutTransformations(Part& part, const GeometryTransformations& included);

// The part's placement before a save, to be put back after it.
class PartPlacementBackup {
public:
    explicit PartPlacementBackup(const Part& part);
    // Mirror, scale, rotation, centring, translation (with the distance to
    // the part of a 5th-axis part) and the support block in the mesh.
    void Restore(Part& part) const;

private:
    bool mirror_[3];
    double scale_[3];
    double rotation_[3];
    bool centre_;
    int translationMethod_[3];
    double translationCustom_[3];
    double distanceToPart_;
    bool supportBlockInMesh_;
};

} // namespace kx
