/*
 * Turns placement values into a matrix and loads a file into the project's mesh on trial. Preview
 * copies the current mesh before it loads, and that copy is what tells whether there is something
 * to take out. RestoreGeometry hands it back to the project; a new preview, Ok with other values
 * and Cancel go through it. The destructor drops the copy without restoring it, so giving up a
 * preview takes a call of Cancel first.
 */
#include "dialogs/project/GeometryPlacement.h"

#include "calc/CalculationDriver.h"
#include "geometry/File_Geometry.h"
#include "geometry/Geometry.h"
#include "model/KxProject.h"
#include "model/Part.h"

namespace kx {

int InvalidScaleAxis(const GeometryPlacementValues& values)
{
    // The negated comparison also refuses NaN, for which > is false.
    if (!(values.scale[0] > 0.0))
        return 1;
    if (!values.uniform) {
        if (!(values.scale[1] > 0.0))
            return 2;
        if (!(values.scale[2] > 0.0))
            return 3;
    }
    return 0;
}

void ApplyToTransformation(const GeometryPlacementValues& values, double unitFactor, TransformationMatrix& matrix)
{
    const double factors[3] = {values.scale[0], values.ScaleY(), values.ScaleZ()};
    double signed_[3];
    // A mirrored axis gets a negative factor: scale 2 with the mirror on gives -2.
    for (int i = 0; i < 3; ++i)
        signed_[i] = (values.mirror[i] ? -1.0 : 1.0) * factors[i];
    matrix.SetIdentity();
    // Dividing by display units per millimetre gives millimetres: 1 inch at a factor of 1/25.4
    // becomes 25.4.
    matrix.SetScaleRotateTranslate(signed_[0], signed_[1], signed_[2], values.rotation[0], values.rotation[1],
                                   values.rotation[2], values.translation[0] / unitFactor,
                                   values.translation[1] / unitFactor, values.translation[2] / unitFactor);
}

GeometryPlacementPreview::GeometryPlacementPreview(KxProject& project, std::string file, bool inch,
                                                   TransformationMatrix& matrix)
    : project_(project), file_(std::move(file)), inch_(inch), matrix_(matrix),
      supportBlockType_(project.GetPartCount() > 0 ? project.GetActivePart()->RemoveSupportBlock() : 0)
{
}

GeometryPlacementPreview::~GeometryPlacementPreview()
{
    backup_.reset();
    if (project_.GetPartCount() > 0) {
        Part* part = project_.GetActivePart();
        part->StoreSupportBlockType(supportBlockType_);
        part->UpdateSupportBlock(true);
    }
    CalculationSuspended = 0;
}

int GeometryPlacementPreview::Preview(const GeometryPlacementValues& values, double unitFactor)
{
    // The views show the mesh alone meanwhile and start no calculation.
    CalculationSuspended = 1;
    // Has to come before the copy below, or the copy would hold the earlier preview and the file
    // would be added twice.
    RestoreGeometry();
    ApplyToTransformation(values, unitFactor, matrix_);
    backup_ = std::make_unique<Geometry>(*project_.GetGeometry());
    const int result = project_.LoadGeometry(file_, true, &matrix_, inch_);
    // The copy stays after a failed load too, so the old mesh can still be put back.
    previewKept_ = result == 0;
    return result;
}

bool GeometryPlacementPreview::Ok(const GeometryPlacementValues& values, double unitFactor)
{
    // matrix_ holds the previewed values until the next line overwrites them.
    const TransformationMatrix previewed = matrix_;
    ApplyToTransformation(values, unitFactor, matrix_);
    if (!matrix_.IsEqual(&previewed))
        RestoreGeometry();
    return previewKept_;
}

void GeometryPlacementPreview::RestoreGeometry()
{
    if (!backup_)
        return;
    project_.ExchangeGeometry(std::move(backup_));
    const File_Geometry* file = project_.GetGeometryFile();
    project_.OnGeometryReplaced(file ? file->GetTypeCode() : 1);
    previewKept_ = false;
}

} // namespace kx
