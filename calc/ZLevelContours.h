#pragma once

#include "geometry/Arrays.h"
#include "geometry/Geometry.h"

namespace kx {

class IProgressObserver;
class Operation;

// What a slicing needs of the simulation: the simulated heights, their class
// map, the border cells to leave out and where the grid lies. Cell corner
// (i, j) lies at (i dx - x0, j dy - y0, value - z0); the level is in the same
// frame; the meshes are then moved by the part's position.
struct ZLevelInput {
    const DoubleArray2D* grid = nullptr;
    const ByteArray2D* classMap = nullptr;
    int borderRows = 0;
    int borderColumns = 0;
    double dx = 1.0;
    double dy = 1.0;
    double x0 = 0.0;
    double y0 = 0.0;
    double z0 = 0.0;
    double level = 0.0;
    double shiftX = 0.0;
    double shiftY = 0.0;
    double shiftZ = 0.0;
};

// The simulated surface of an operation above the floor of its machining
// segment as three triangle meshes: cells marked 1 (rest material), cells
// marked 2 (removed too much) and all others.
class ZLevelContours {
public:
    explicit ZLevelContours(Operation* operation);

    bool IsComputed() const { return computed; }
    // Empties the meshes when they were computed.
    void Clear();
    // Builds the meshes from the operation's simulation once.
    void Compute(IProgressObserver* observer);
    // Builds the meshes from the given input once; a cancel leaves them
    // incomplete and not computed.
    void Compute(const ZLevelInput& input, IProgressObserver* observer);

    // Whether the class map sorts the triangles (both off at construction).
    void SetClassSwitches(bool first, bool second)
    {
        classSwitch[0] = first;
        classSwitch[1] = second;
    }
    const Geometry& GetMesh(int index) const { return meshes[index]; }

private:
    void LookupClass(int row, int column);
    void AddToMesh(const Facet& facet);
    void SliceTriangle(int row, int column, Facet facet, const int offsets[3][2], bool rightHanded);

    Geometry meshes[3];
    Operation* operation;
    const ZLevelInput* input = nullptr;
    double level = 0.0;
    bool classSwitch[2] = {false, false};
    int currentClass = 0;
    bool computed = false;
};

} // namespace kx
