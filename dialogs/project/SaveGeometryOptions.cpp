/*
 * Takes parts of a part's placement out for a save and puts them back afterwards.
 * TransformationsOf tells which ones differ from neutral, and LeaveOutTransformations resets the
 * ones not wanted. PartPlacementBackup has to be built before that call, since it copies the
 * values the call overwrites, and Restore has to get the same part after the save.
 */
#include "dialogs/project/SaveGeometryOptions.h"

#include "model/KxProject.h"
#include "model/Part.h"
#include "model/SupportBlock.h"

namespace kx {

GeometryTransformations TransformationsOf(const Part& part)
{
    GeometryTransformations has;
    has.supportBlocks = part.GetSupportBlock().InGeometry;
    has.centre = part.GetCentreAroundRotationAxis();
    // Compared exactly, so a scale of 1.0001 on a single axis already counts.
    has.scale = part.GetScaleX() != 1.0 || part.GetScaleY() != 1.0 || part.GetScaleZ() != 1.0;
    has.mirror = part.GetMirrorX() || part.GetMirrorY() || part.GetMirrorZ();
    has.translation =
        part.GetTranslationMethodX() != 0 || part.GetTranslationMethodY() != 0 || part.GetTranslationMethodZ() != 0;
    has.rotation = part.GetRotationX() != 0.0 || part.GetRotationY() != 0.0 || part.GetRotationZ() != 0.0;
    return has;
}

void LeaveOutTransformations(Part& part, const GeometryTransformations& included)
{
    if (!included.rotation)
        part.SetRotation(0.0, 0.0, 0.0);
    if (!included.centre)
        part.SetCentreAroundRotationAxis(false);
    if (!included.mirror)
        part.SetMirror(false, false, false);
    if (!included.scale)
        part.SetScale(1.0, 1.0, 1.0);
    // Only the methods and the distance go to 0; the custom values are passed back unchanged.
    if (!included.translation)
        part.SetTranslation(0, 0, 0, part.GetTranslationCustomX(), part.GetTranslationCustomY(),
                            part.GetTranslationCustomZ(), 0.0);
    // The block is taken out of the project's mesh, so a part without a project has nothing to
    // take it from.
    if (!included.supportBlocks && part.GetProject())
        part.GetSupportBlock().RemoveFromGeometry(part.GetProject()->GetGeometry());
    // Runs after the setters, as the box depends on the placement they leave.
    part.UpdateBoundingBox(true, true);
    part.ResetCalculation(true, false);
}

PartPlacementBackup::PartPlacementBackup(const Part& part)
    : mirror_{part.GetMirrorX(), part.GetMirrorY(), part.GetMirrorZ()},
      scale_{part.GetScaleX(), part.GetScaleY(), part.GetScaleZ()},
      rotation_{part.GetRotationX(), part.GetRotationY(), part.GetRotationZ()},
      centre_(part.GetCentreAroundRotationAxis()),
      translationMethod_{part.GetTranslationMethodX(), part.GetTranslationMethodY(), part.GetTranslationMethodZ()},
      translationCustom_{part.GetTranslationCustomX(), part.GetTranslationCustomY(), part.GetTranslationCustomZ()},
      distanceToPart_(part.GetTranslationDist2Part()), supportBlockInMesh_(part.GetSupportBlock().InGeometry)
{
}

void PartPlacementBackup::Restore(Part& part) const
{
    part.SetMirror(mirror_[0], mirror_[1], mirror_[2]);
    part.SetScale(scale_[0], scale_[1], scale_[2]);
    part.SetRotation(rotation_[0], rotation_[1], rotation_[2]);
    part.SetCentreAroundRotationAxis(centre_);
    part.SetTranslation(translationMethod_[0], translationMethod_[1], translationMethod_[2], translationCustom_[0],
                        translationCustom_[1], translationCustom_[2], distanceToPart_);
    // A block that wasn't in the mesh at backup is not put into it here.
    if (supportBlockInMesh_)
        part.UpdateSupportBlock(true);
    part.UpdateBoundingBox(true, true);
}

} // namespace kx
