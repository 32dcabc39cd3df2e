#pragma once

#include <memory>
#include <string>

#include "geometry/TransformationMatrix.h"

// Placing a geometry file that is added to the project's mesh: the values
// the user types, the matrix they make, and the preview that loads the file
// into the mesh at once and takes it out again. Apart from any window so
// that it can be checked without a display.
namespace kx {

class Geometry;
class KxProject;

struct GeometryPlacementValues {
    bool mirror[3] = {false, false, false};
    bool uniform = true;
    // With uniform on, Y and Z take the X factor.
    double scale[3] = {1.0, 1.0, 1.0};
    double rotation[3] = {0.0, 0.0, 0.0}; // degrees
    double translation[3] = {0.0, 0.0, 0.0}; // display unit

    double ScaleY() const { return uniform ? scale[0] : scale[1]; }
    double ScaleZ() const { return uniform ? scale[0] : scale[2]; }
};

// 0 when the scale factors may be used, else the axis (1 X, 2 Y, 3 Z) of
// the first factor that is not above 0.
int InvalidScaleAxis(const GeometryPlacementValues& values);

// The matrix of the values: the signed scale (the mirror), rotations about
// X, Y and Z, then the translation turned into millimetres by unitFactor
// (the display unit per millimetre).
void ApplyToTransformation(const GeometryPlacementValues& values, double unitFactor, TransformationMatrix& matrix);

// What Preview, OK and Cancel do to the project. For its whole life the
// active part has no support block; from the first preview on drawing and
// calculations stay suspended.
class GeometryPlacementPreview {
public:
    // matrix: the caller's, which OK leaves holding the values to load with.
    GeometryPlacementPreview(KxProject& project, std::string file, bool inch, TransformationMatrix& matrix);
    ~GeometryPlacementPreview();
    GeometryPlacementPreview(const GeometryPlacementPreview&) = delete;
    GeometryPlacementPreview& operator=(const GeometryPlacementPreview&) = delete;

    // Loads the file with the values into the mesh, after taking out an
    // earlier preview. The load result (0 done, 1 cancelled, else an error
    // code).
    int Preview(const GeometryPlacementValues& values, double unitFactor);
    // The values become the caller's matrix; a preview made with other
    // values is taken out. True when the previewed mesh is the result.
    bool Ok(const GeometryPlacementValues& values, double unitFactor);
    // Takes a preview out.
    void Cancel() { RestoreGeometry(); }
    // Puts back the mesh from before the preview; nothing without one.
    void RestoreGeometry();
    bool PreviewKept() const { return previewKept_; }

private:
    KxProject& project_;
    std::string file_;
    bool inch_;
    TransformationMatrix& matrix_;
    std::unique_ptr<Geometry> backup_;
    bool previewKept_ = false;
    int supportBlockType_;
};

} // namespace kx
