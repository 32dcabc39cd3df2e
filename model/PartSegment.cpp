// A part's segment, its translation to the machine origin and its ambient
// level.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

#include "calc/OperationZGrid.h"
#include "calc/Toolpath2D.h"
#include "calc/Toolpath3D_Base.h"
#include "geometry/FreeformSegment.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// Without a preferences object the factor is 1.0, so callers get lengths back in the units the
// part stores.
double DisplayFactor()
{
    const Preferences* preferences = ThePreferences();
    return preferences ? preferences->GetUnitFactor() : 1.0;
}

// One absolute tolerance serves lengths and angles alike: a shift of 0.00005 counts as no change,
// one of 0.001 does.
bool Differs(double a, double b)
{
    return std::fabs(a - b) > 1e-4;
}

} // namespace

// Methods 0 and 2 derive the range from partBox and ignore the bounds passed in; method 1 takes
// those bounds and runs each through SnapWithin against the matching side of the box. The result
// is true on every path, even for a method that is ignored.
bool Part::SetSegmentRange(int method, double minX, double minY, double minZ, double maxX, double maxY, double maxZ,
                           double minAngle, double maxAngle)
{
    // The cast turns a negative method into a huge value, so one comparison rejects both -1 and 3.
    // Nothing is touched in that case, not even the bounding box.
    if (static_cast<unsigned>(method) > 2u)
        return true;
    if (method != segmentMethod) {
        segmentMethod = method;
        SetModified();
    }
    const bool rotary = UsesRotationAxis();
    const double r = rotaryRadius;
    double t[6] = {minX, minY, minZ, maxX, maxY, maxZ};
    if (method == 0 || method == 2) {
        partBox.Get(t[0], t[1], t[2], t[3], t[4], t[5]);
        // On the rotation axis the height comes from the radius instead of the box. With r = 30,
        // method 0 gives Z -30 to 30 and method 2 gives 0 to 30, both over the full turn whatever
        // angles were passed.
        if (rotary) {
            t[2] = method == 0 ? -r : 0.0;
            t[5] = r;
            minAngle = 0.0;
            maxAngle = 360.0;
        } else if (method == 2) {
            // Method 2 keeps only the upper half: a box from -20 to 0 gives a segment from -10 to
            // 0.
            t[2] = (t[2] + t[5]) / 2.0;
        }
    } else {
        double b[6];
        partBox.Get(b[0], b[1], b[2], b[3], b[4], b[5]);
        for (int i = 0; i < 6; ++i)
            SnapWithin(t[i], b[i]);
    }
    // A rotary part is compared by angles and not by Y, a flat one by Y and not by angles, so a
    // difference in the bounds that do not apply causes no recalculation.
    bool changed;
    if (rotary)
        changed = Differs(t[0], segment.minX) || Differs(t[3], segment.maxX) || Differs(t[2], segment.minZ) ||
                  Differs(t[5], segment.maxZ) || Differs(minAngle, segment.minAngle) ||
                  Differs(maxAngle, segment.maxAngle);
    else
        changed = Differs(t[0], segment.minX) || Differs(t[1], segment.minY) || Differs(t[2], segment.minZ) ||
                  Differs(t[3], segment.maxX) || Differs(t[4], segment.maxY) || Differs(t[5], segment.maxZ);
    // Operations are reset only when the range really moved. Automatic refreshes can therefore
    // repeat on an unchanged box without throwing toolpaths away.
    if (changed) {
        segment.Set(t[0], t[1], t[2], t[3], t[4], t[5], minAngle, maxAngle, rotary);
        SetModified();
        for (int i = GetNumberOfOperations() - 1; i >= 0; --i) {
            const int kind = operations[i]->GetKind();
            // Operation2D has to be sorted out first: it takes only the toolpath invalidation, and
            // the unchecked cast to Operation further down must not see it.
            if (auto* outline = dynamic_cast<Operation2D*>(operations[i])) {
                outline->GetToolpath()->Invalidate(true);
                continue;
            }
            auto* operation = static_cast<Operation*>(operations[i]);
            if (kind == OperationKind_Bitmap) {
                auto* bitmap = static_cast<OperationBitmap*>(operation);
                bitmap->ResetSegment();
                bitmap->UpdateBitmapSize();
            } else {
                operation->ResetSegmentToPart();
            }
            operation->GetZGrid()->SetModified(true);
            operation->GetToolpath()->Invalidate(true);
        }
    }
    // Runs for an unchanged range as well.
    UpdateBoundingBox(false, true);
    return true;
}

// The zeros are mere placeholders, since methods 0 and 2 overwrite all six bounds from partBox. A
// segment with method 1 is left as it was set. Call this after partBox has been recomputed, as
// SetSupportBlock does.
void Part::RefreshAutomaticSegment()
{
    if (segmentMethod == 0 || segmentMethod == 2)
        SetSegmentRange(segmentMethod, 0, 0, 0, 0, 0, 0, 0, 360);
}

// The results are offsets to be added to part coordinates. A method without a case leaves its
// output as the caller set it, which is why the single-axis getters start from 0.0.
void Part::ComputeTranslation(int methodX, int methodY, int methodZ, double* x, double* y, double* z) const
{
    const SegmentBox& s = segment;
    // DBL_MAX stands for "no 3D operation": std::min in case 2 then falls back to the segment's
    // own minimum. The operations are walked only if an axis uses that case.
    double lowestX = DBL_MAX, lowestY = DBL_MAX;
    if (methodX == 2 || methodY == 2)
        GetOperationsGridStart(&lowestX, &lowestY);
    switch (methodX) {
    case 0: *x = 0.0; break;
    case 1: *x = -s.minX; break;
    // Puts the lower of segment start and operation grid start at zero: with minX = 0 and a grid
    // starting at -3 the offset is 3.
    case 2: *x = -std::min(s.minX, lowestX); break;
    case 3: *x = -(s.minX + (s.maxX - s.minX) * 0.5); break;
    case 4: *x = translationCustomX; break;
    // Leaves the requested distance before the segment: distance 5 and minX 10 give -5, so the
    // edge at 10 lands on 5.
    case 5: *x = translationDist2Part - s.minX; break;
    default: break;
    }
    switch (methodY) {
    case 0: *y = 0.0; break;
    case 1: *y = -s.minY; break;
    case 2: *y = -std::min(s.minY, lowestY); break;
    case 3: *y = -(s.minY + (s.maxY - s.minY) * 0.5); break;
    case 4: *y = translationCustomY; break;
    default: break;
    }
    switch (methodZ) {
    case 0: *z = 0.0; break;
    // Case 1 brings the top of the segment to zero, case 2 the bottom.
    case 1: *z = -s.maxZ; break;
    case 2: *z = -s.minZ; break;
    case 3: *z = -(s.minZ + (s.maxZ - s.minZ) * 0.5); break;
    case 4: *z = translationCustomZ; break;
    default: break;
    }
    // Overrides every Y method, the custom value included: a part on the rotation axis is not
    // shifted in Y.
    if (UsesRotationAxis())
        *y = 0.0;
}

void Part::GetTranslation(double* x, double* y, double* z) const
{
    ComputeTranslation(translationMethodX, translationMethodY, translationMethodZ, x, y, z);
}

double Part::GetTranslationX() const
{
    double x = 0.0, y = 0.0, z = 0.0;
    GetTranslation(&x, &y, &z);
    return x;
}

double Part::GetTranslationY() const
{
    double x = 0.0, y = 0.0, z = 0.0;
    GetTranslation(&x, &y, &z);
    return y;
}

double Part::GetTranslationZ() const
{
    double x = 0.0, y = 0.0, z = 0.0;
    GetTranslation(&x, &y, &z);
    return z;
}

// Takes the lowest negated grid origin of the 3D operations, so an origin of 3 counts as a start
// at -3. Both outputs stay at DBL_MAX if there is no such operation.
void Part::GetOperationsGridStart(double* x, double* y) const
{
    *x = DBL_MAX;
    *y = DBL_MAX;
    for (int i = GetNumberOfOperations() - 1; i >= 0; --i) {
        if (operations[i]->GetKind() != OperationKind_3D)
            continue;
        double ox, oy;
        static_cast<Operation*>(operations[i])->GetGridOrigin(&ox, &oy, false, false);
        *x = std::min(*x, -ox);
        *y = std::min(*y, -oy);
    }
}

void Part::SetTranslation(int methodX, int methodY, int methodZ, double customX, double customY, double customZ,
                          double distanceToPart)
{
    // A method outside the known range does not count as a change by itself. X accepts one choice
    // more than Y and Z, the distance method 5.
    const bool sameX = methodX == translationMethodX || static_cast<unsigned>(methodX) > 5u;
    const bool sameY = methodY == translationMethodY || static_cast<unsigned>(methodY) > 4u;
    const bool sameZ = methodZ == translationMethodZ || static_cast<unsigned>(methodZ) > 4u;
    if (customX == translationCustomX && customY == translationCustomY && customZ == translationCustomZ &&
        distanceToPart == translationDist2Part && sameX && sameY && sameZ)
        return;
    // Bitmap operations on the picture's own segment move with the part:
    // their segments are taken out of the old translation here and put into
    // the new one below.
    double oldX, oldY, oldZ;
    // Must be read before the fields below change, because the translation is computed from them
    // on each call.
    GetTranslation(&oldX, &oldY, &oldZ);
    // Slots share their index with operations; an empty slot marks an operation whose segment is
    // not carried over. The copies are freed on return.
    std::vector<std::unique_ptr<FreeformSegment>> bitmapSegments(operations.size());
    for (int i = GetNumberOfOperations() - 1; i >= 0; --i) {
        auto* bitmap = dynamic_cast<OperationBitmap*>(operations[i]);
        if (bitmap == nullptr || (bitmap->GetSegmentMethod() != 0 && bitmap->GetSegmentMethod() != 3))
            continue;
        // The shift is applied to a copy, so the operation keeps its segment until SetSegment is
        // called. With an old X offset of 10, a point at 15 is held here as 5.
        auto copy = std::make_unique<FreeformSegment>();
        copy->CopyFrom(bitmap->GetSegment());
        copy->Translate(-oldX, -oldY, -oldZ);
        bitmapSegments[static_cast<std::size_t>(i)] = std::move(copy);
    }
    // Method 5 also records its offset as the custom X, the same value ComputeTranslation yields
    // for case 5 while minX stays put.
    translationCustomX = methodX == 5 ? distanceToPart - segment.minX : customX;
    translationCustomY = customY;
    translationCustomZ = customZ;
    // Has to be compared before the next line overwrites the old distance.
    const bool distanceChanged = distanceToPart != translationDist2Part;
    translationDist2Part = distanceToPart;
    translationMethodX = methodX;
    translationMethodY = methodY;
    translationMethodZ = methodZ;
    SetModified();
    for (int i = GetNumberOfOperations() - 1; i >= 0; --i) {
        Operation_Base* base = operations[i];
        if (auto* outline = dynamic_cast<Operation2D*>(base)) {
            outline->GetToolpath()->Invalidate(true);
            outline->GetProjectionGrid()->SetModified(true);
            continue;
        }
        auto* operation = static_cast<Operation*>(base);
        if (base->GetKind() == OperationKind_Bitmap) {
            // The bitmap's segment setter places the segment by the new
            // translation; moving it by the custom values too would count
            // them twice.
            if (FreeformSegment* copy = bitmapSegments[static_cast<std::size_t>(i)].get())
                operation->SetSegment(operation->GetSegmentMethod(), copy, false);
        } else if (!distanceChanged || !Uses5thAxis()) {
            // Other operations keep their toolpath when the part is merely shifted. They are
            // recalculated only if the distance changed and the part uses the 5th axis.
            continue;
        }
        operation->GetToolpath()->Invalidate(true);
        operation->GetZGrid()->SetModified(true);
    }
}

// Method 0 follows the bottom of the segment and method 1 its top; with any other method the level
// stays and nothing is reset.
void Part::UpdateAmbientLevelZ()
{
    double level = ambientlevelZ;
    if (ambientlevelMethod == 0)
        level = segment.minZ;
    else if (ambientlevelMethod == 1)
        level = inverseMilling ? segment.maxZ - 1e-6 : segment.maxZ;
    // The new level is stored even for a smaller step, but only a larger one resets the
    // calculation. The 1e-6 offset for inverse milling therefore causes no reset on its own.
    const bool moved = std::fabs(level - ambientlevelZ) > 1e-4;
    ambientlevelZ = level;
    if (moved) {
        ResetCalculation(true, false);
        SetModified();
    }
}

void Part::SetAmbientLevel(int method, double z)
{
    if (method != ambientlevelMethod) {
        // Entering or leaving method 0 resets the calculation even if the height stays the same,
        // unless all cutters are pointed. The test needs the old method, so the assignment comes
        // after it.
        if ((method == 0 || ambientlevelMethod == 0) && !AllCuttersPointed())
            ResetCalculation(true, false);
        SetModified();
        ambientlevelMethod = method;
    }
    // Here z is ignored; UpdateAmbientLevelZ reads the method just stored and does its own reset
    // if the level moves.
    if (method == 0 || method == 1) {
        UpdateAmbientLevelZ();
    } else if (method == 2 && z != ambientlevelZ) {
        ambientlevelZ = z;
        ResetCalculation(true, false);
        SetModified();
    }
}

// The argument z is already in display units, while radii and segments are stored lengths and need
// the factor. An operation with segment method 0 is measured from z: z = -10 and a radius of 2 in
// display units give -12. The result is never above z.
double Part::GetLowestToolZ(double z) const
{
    const double factor = DisplayFactor();
    double lowest = z;
    for (const Operation_Base* base : operations) {
        const auto* operation = dynamic_cast<const Operation*>(base);
        if (operation == nullptr)
            continue;
        const double corner = operation->GetCutterCornerRadius() * factor;
        if (operation->GetSegmentMethod() != 0)
            lowest = std::min(lowest, (operation->GetSegment().minZ - operation->GetCutterCornerRadius()) * factor);
        else
            lowest = std::min(lowest, z - corner);
    }
    return lowest;
}

// Counterpart of GetLowestToolZ: z = 0 and a free movement height of 5 in display units give 5,
// and the result is never below z.
double Part::GetHighestFreeMovementZ(double z) const
{
    const double factor = DisplayFactor();
    double highest = z;
    for (const Operation_Base* base : operations) {
        const auto* operation = dynamic_cast<const Operation*>(base);
        if (operation == nullptr)
            continue;
        const double height = operation->GetFreeMovementHeight();
        if (operation->GetSegmentMethod() != 0)
            highest = std::max(highest, (height + operation->GetSegment().maxZ) * factor);
        else
            highest = std::max(highest, height * factor + z);
    }
    return highest;
}

// Also true for a part without operations, in which case SetAmbientLevel skips its reset on a
// method change.
bool Part::AllCuttersPointed() const
{
    for (const Operation_Base* base : operations) {
        const auto* operation = dynamic_cast<const Operation*>(base);
        if (operation && operation->GetToolpath()->GetCutterTipWidth() > 0.0)
            return false;
    }
    return true;
}

} // namespace kx
