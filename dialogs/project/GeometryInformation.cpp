/*
 * Turns the project's geometry into ready-made texts, all within the constructor. The sections
 * start as dashes and are overwritten only where data exists, so a reader needs no separate test
 * for missing values. The mesh supplies the file data and the first sections, and the active part,
 * if there is one, supplies the rest. Length and Angle do the formatting, and only Length applies
 * the unit factor.
 */
#include "dialogs/project/GeometryInformation.h"

#include "common/NumberText.h"
#include "geometry/File_Geometry.h"
#include "geometry/Geometry.h"
#include "model/Drawing.h"
#include "model/Drawing_Scene.h"
#include "model/KxProject.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"

namespace kx {

namespace {

// A mesh not read from a file is given the size of a binary STL record
// per facet.
constexpr std::int64_t kBytesPerFacet = 96;

} // namespace

std::string GetGeometryFileTypeName(std::int32_t typeCode)
{
    static const char* const kNames[] = {"STL Ascii", "STL Binary", "DXF", "DXF Polyface Mesh",
                                         "DXF 3D Face", "VRML 1.0", "VRML 2.0"};
    // The code is checked at both ends before it is used as an index; with seven names, 0 to 6 are
    // valid.
    if (typeCode < 0 || typeCode >= static_cast<std::int32_t>(std::size(kNames)))
        return {};
    return kNames[typeCode];
}

GeometryInformation::GeometryInformation(const KxProject& project, int activeView, int decimals, double unitFactor)
    : decimals_(decimals), unitFactor_(unitFactor)
{
    for (Values& values : sections)
        values.fill("-");
    // The active part is asked for only when the project has parts; otherwise part stays null and
    // rotary false.
    const Part* part = project.GetPartCount() > 0 ? project.GetActivePart() : nullptr;
    rotary = part && part->UsesRotationAxis();

    // The box rows of a section; the middle row of the 2D and bitmap
    // sections means nothing on a rotary part.
    auto box = [&](Section section, const BoundingBox& b, bool withY) {
        Values& v = sections[section];
        const double mins[3] = {b.minX, b.minY, b.minZ};
        const double maxs[3] = {b.maxX, b.maxY, b.maxZ};
        const double sizes[3] = {b.SizeX(), b.SizeY(), b.SizeZ()};
        // A row is one axis, and its three values lie three places apart: row 1 fills 1, 4 and 7.
        // When withY is false, those three keep their dashes.
        for (int row = 0; row < 3; ++row) {
            if (row == 1 && !withY)
                continue;
            v[kMin + row] = Length(mins[row]);
            v[kMax + row] = Length(maxs[row]);
            v[kDelta + row] = Length(sizes[row]);
        }
    };

    const Geometry* mesh = project.GetGeometry();
    if (project.IsGeometryLoaded() && mesh) {
        // Path and type keep their dashes when the mesh has no file.
        if (const File_Geometry* file = project.GetGeometryFile()) {
            path = file->GetFilePath();
            type = GetGeometryFileTypeName(file->GetTypeCode());
            size = IntToText(static_cast<long long>(file->GetFileSize()));
        } else {
            size = IntToText(mesh->GetNumberOfFacets() * kBytesPerFacet);
        }
        facets = IntToText(mesh->GetNumberOfFacets());
        points = IntToText(mesh->GetNumberOfPoints());
        box(kOriginal, mesh->GetBoundingBox(), true);
        if (part) {
            box(kTransformed, part->GetPartBox(), true);
            double tx = 0.0, ty = 0.0, tz = 0.0;
            part->GetTranslation(&tx, &ty, &tz);
            const SegmentBox& s = part->GetSegment();
            Values& v = sections[kPart];
            // The segment is relative to the part, so its limits are shifted by the translation
            // while its size is not. With tx 10 and a segment from 5 to 25, the row reads 15, 35
            // and 20.
            v[kMin + 0] = Length(tx + s.minX);
            v[kMax + 0] = Length(tx + s.maxX);
            v[kDelta + 0] = Length(s.SizeX());
            // Angles are shown as they are, without the Y translation.
            if (rotary) {
                v[kMin + 1] = Angle(s.minAngle);
                v[kMax + 1] = Angle(s.maxAngle);
                v[kDelta + 1] = Angle(s.GetAngleSpan());
            } else {
                v[kMin + 1] = Length(ty + s.minY);
                v[kMax + 1] = Length(ty + s.maxY);
                v[kDelta + 1] = Length(s.SizeY());
            }
            v[kMin + 2] = Length(tz + s.minZ);
            v[kMax + 2] = Length(tz + s.maxZ);
            v[kDelta + 2] = Length(s.SizeZ());
            // Milled upside down where it lies: the part is turned over about
            // X, so its Y and Z extents are mirrored.
            if (part->GetInverseMilling() && part->GetTranslationMethodX() == 0 &&
                part->GetTranslationMethodY() == 0 && part->GetTranslationMethodZ() == 0) {
                // The limits swap roles as their signs turn. With ty 10 and Y from 2 to 6, the row
                // changes from 12 and 16 to 4 and 8; the delta remains 4 and is not written again.
                v[kMax + 1] = Length(ty - s.minY);
                v[kMin + 1] = Length(ty - s.maxY);
                v[kMax + 2] = Length(tz - s.minZ);
                v[kMin + 2] = Length(tz - s.maxZ);
            }
        }
    }
    // The contour and bitmap sections come from the part's operations, so without a part they keep
    // their dashes and both flags stay false.
    if (!part)
        return;

    // The search ends at the first outline that has geometry; whether it is visible plays no role
    // in has2D.
    for (int i = 0; i < part->GetNumberOfOperations() && !has2D; ++i) {
        const auto* outline = dynamic_cast<const Operation2D*>(part->GetOperation(i));
        has2D = outline && outline->HasGeometry();
    }
    if (has2D)
        box(k2D, part->GetVisible2DOperationsBox(), !rotary);

    // A view index outside 0 to 3 falls back to view 0.
    const Drawing_Scene* scene = part->GetDrawingScene(activeView >= 0 && activeView < 4 ? activeView : 0);
    BoundingBox areas;
    // The union must start from an empty box, or the starting values would count as part of the
    // extents.
    areas.SetEmpty();
    for (int i = 0; i < part->GetNumberOfOperations(); ++i) {
        const auto* bitmap = dynamic_cast<const OperationBitmap*>(part->GetOperation(i));
        if (!bitmap || !bitmap->IsBitmapLoaded())
            continue;
        // An operation is left out only if the scene has a drawing for it that is hidden. Without
        // a scene, or with an index past its drawings, the bitmap counts as visible.
        if (scene && i < scene->GetOperationDrawingCount() && !scene->GetOperationDrawing(i).IsVisible())
            continue;
        areas.Union(bitmap->GetSegment());
        hasBitmap = true;
    }
    // Without a visible loaded bitmap, areas is still empty and its limits mean nothing, so the
    // dashes stay.
    if (hasBitmap)
        box(kBitmap, areas, !rotary);
}

std::string GeometryInformation::Length(double v) const
{
    return FormatFixed(v * unitFactor_, decimals_);
}

std::string GeometryInformation::Angle(double v) const
{
    return FormatFixed(v, decimals_);
}

} // namespace kx
