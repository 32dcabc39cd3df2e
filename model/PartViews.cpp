// A part's four views: which operations each one shows and selects, and the
// extents the views centre and scale the picture with.
#include <algorithm>
#include <vector>
#include <cmath>
#include <stdexcept>

#include "calc/OperationZGrid.h"
#include "calc/Toolpath3D_Base.h"
#include "model/ActiveView.h"
#include "model/Drawing_Scene.h"
#include "model/Operation.h"
#include "calc/Toolpath2D.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"

namespace kx {

// Any index outside 0 to kSceneCount - 1 throws, including the -1 that ForEachScene takes for all
// scenes. The scene stays owned by the part, so callers must not delete the returned pointer.
Drawing_Scene* Part::GetDrawingScene(int index) const
{
    if (index < 0 || index >= kSceneCount)
        throw std::out_of_range("view index out of range");
    return scenes[index].get();
}

// A scene keeps its drawing groups in the order of operations, so the operation's index also finds
// its group. An operation that is not in this part gives null, and because that is tested first,
// the scene number is then not checked at all.
Drawing_Operation_Base* Part::GetOperationDrawing(const Operation_Base* operation, int scene) const
{
    const int index = IndexOfOperation(operation);
    if (index < 0)
        return nullptr;
    return &GetDrawingScene(scene)->GetOperationDrawing(index);
}

// Scene -1 visits all scenes from the last to the first. Any other number goes through
// GetDrawingScene, so a bad one throws before visit has changed anything. The method is const, yet
// visit receives scenes it may alter.
template <class Visit>
void Part::ForEachScene(int scene, Visit visit) const
{
    if (scene == -1) {
        for (int i = kSceneCount - 1; i >= 0; --i)
            visit(*scenes[i]);
    } else {
        visit(*GetDrawingScene(scene));
    }
}

// With no operations the loop finds nothing hidden and the answer is true. AreNoOperationsShown is
// true in that case as well, so the two are not opposites.
bool Part::AreAllOperationsShown(int scene) const
{
    const Drawing_Scene& s = *GetDrawingScene(scene);
    for (int i = 0; i < GetNumberOfOperations(); ++i)
        if (!s.GetOperationDrawing(i).IsVisible())
            return false;
    return true;
}

bool Part::AreNoOperationsShown(int scene) const
{
    const Drawing_Scene& s = *GetDrawingScene(scene);
    for (int i = 0; i < GetNumberOfOperations(); ++i)
        if (s.GetOperationDrawing(i).IsVisible())
            return false;
    return true;
}

// A null operation means all operations of the part. An operation that is not in the part changes
// nothing and raises no error.
void Part::SetOperationsShown(bool visible, int scene, const Operation_Base* operation)
{
    ForEachScene(scene, [&](Drawing_Scene& s) {
        if (operation) {
            if (const int index = IndexOfOperation(operation); index >= 0)
                s.GetOperationDrawing(index).SetVisible(visible);
            // Leaves only the lambda, not the method: with scene -1 the remaining scenes still get
            // their turn.
            return;
        }
        for (int i = GetNumberOfOperations() - 1; i >= 0; --i)
            s.GetOperationDrawing(i).SetVisible(visible);
    });
}

// Works on one scene only, since GetDrawingScene throws for -1. It sets the flag of the grid
// drawing inside each group and leaves the group's own flag, which SetOperationsShown controls, as
// it was.
void Part::ShowZGridDrawings(bool visible, int scene)
{
    Drawing_Scene& s = *GetDrawingScene(scene);
    for (int i = GetNumberOfOperations() - 1; i >= 0; --i)
        s.GetOperationDrawing(i).GetZGridDrawing().SetVisible(visible);
}

void Part::ShowToolpathDrawings(bool visible, int scene)
{
    Drawing_Scene& s = *GetDrawingScene(scene);
    for (int i = GetNumberOfOperations() - 1; i >= 0; --i)
        s.GetOperationDrawing(i).GetToolpathDrawing().SetVisible(visible);
}

// For 2D operations only the toolpath drawing is switched, while the other kinds switch their
// results as a whole through ShowResults. The kind is read from operations[i] and applied to group
// i, so both lists must keep the same order.
void Part::ShowCalculationDrawings(bool visible, int scene)
{
    ForEachScene(scene, [&](Drawing_Scene& s) {
        for (int i = GetNumberOfOperations() - 1; i >= 0; --i) {
            Drawing_Operation_Base& group = s.GetOperationDrawing(i);
            if (operations[i]->GetKind() == OperationKind_2D)
                group.GetToolpathDrawing().SetVisible(visible);
            else
                group.ShowResults(visible);
        }
    });
}

// Mode 1 remembers the present state and then sets the new one, mode 2 brings the remembered state
// back and ignores visible, and any other mode just sets visible. With onlySelected, operations
// whose group is hidden in that scene are passed over. 2D operations are skipped in every mode.
void Part::SetSimulationDrawingsShown(bool visible, int scene, bool onlySelected, int mode)
{
    ForEachScene(scene, [&](Drawing_Scene& s) {
        for (int i = 0; i < GetNumberOfOperations(); ++i) {
            if (operations[i]->GetKind() == OperationKind_2D)
                continue;
            Drawing_Operation_Base& group = s.GetOperationDrawing(i);
            if (onlySelected && !group.IsVisible())
                continue;
            Drawing& simulation = group.GetSimulationDrawing();
            if (mode == 1) {
                // Must come before SetVisible, or the remembered state would be the new one and
                // mode 2 would have nothing to go back to.
                simulation.SaveVisible();
                simulation.SetVisible(visible);
            } else if (mode == 2) {
                simulation.RestoreVisible();
            } else {
                simulation.SetVisible(visible);
            }
        }
    });
}

// Pairs with RestoreSimulationDrawings. Both reach only the groups visible at the moment of the
// call, so the same groups should be shown at both calls for each saved state to be restored.
void Part::ShowSimulationDrawings(bool visible)
{
    SetSimulationDrawingsShown(visible, -1, true, 1);
}

void Part::RestoreSimulationDrawings()
{
    SetSimulationDrawingsShown(true, -1, true, 2);
}

// Reads the toolpath drawings' own flags without asking whether the group is shown, unlike
// IsAnyCalculatedResultShown, which skips hidden groups first.
bool Part::IsAnyToolpathShown(int scene) const
{
    const Drawing_Scene& s = *GetDrawingScene(scene);
    for (int i = 0; i < GetNumberOfOperations(); ++i)
        if (s.GetOperationDrawing(i).GetToolpathDrawing().IsVisible())
            return true;
    return false;
}

// Searches all scenes and stops at the first hit. A hit needs three things together: a visible
// group, a visible grid or toolpath drawing in it, and data behind that drawing whose IsModified
// is true. The plain and the rendered grid drawing count alike.
bool Part::IsAnyCalculatedResultShown() const
{
    for (const auto& scene : scenes)
        for (int i = 0; i < GetNumberOfOperations(); ++i) {
            const Drawing_Operation_Base& group = scene->GetOperationDrawing(i);
            if (!group.IsVisible())
                continue;
            if (const auto* outline = dynamic_cast<const Operation2D*>(operations[i])) {
                const bool gridShown =
                    group.GetZGridDrawing().IsVisible() || group.GetRenderedZGridDrawing().IsVisible();
                if (gridShown && outline->GetProjectionGrid()->IsModified())
                    return true;
                if (group.GetToolpathDrawing().IsVisible() && outline->GetToolpath()->IsModified())
                    return true;
                continue;
            }
            // The unchecked cast relies on the branch above having dealt with each Operation2D:
            // whatever arrives here must derive from Operation.
            const auto* operation = static_cast<const Operation*>(operations[i]);
            const bool gridShown = group.GetZGridDrawing().IsVisible() || group.GetRenderedZGridDrawing().IsVisible();
            if (gridShown && operation->GetZGrid()->IsModified())
                return true;
            if (group.GetToolpathDrawing().IsVisible() && operation->GetToolpath()->IsModified())
                return true;
        }
    return false;
}

// The search starts at 0.0, so a part without operations, or with negative heights only, gives 0.
double Part::GetHighestFreeMovementHeight() const
{
    double highest = 0.0;
    for (const Operation_Base* operation : operations)
        highest = std::max(highest, operation->GetFreeMovementHeight());
    return highest;
}

// Index 0 is also the answer when there are no operations or no 3D operation is tilted above 0, so
// callers must check the count and the type before using it. Among equal angles the first wins: 3D
// operations tilted 0, 15, 30 and 30 give index 2.
int Part::GetHighestTiltOperationIndex() const
{
    int index = 0;
    double highest = 0.0;
    for (int i = 0; i < GetNumberOfOperations(); ++i)
        if (operations[i]->GetKind() == OperationKind_3D && operations[i]->GetTiltAngle() > highest) {
            highest = operations[i]->GetTiltAngle();
            index = i;
        }
    return index;
}

// Starts from the centre of partBox and moves x and y only where an included contour or bitmap
// makes the box wider. z always stays at the centre of partBox.
void Part::GetCentre(double* x, double* y, double* z) const
{
    *x = partBox.CentreX();
    *y = partBox.CentreY();
    *z = partBox.CentreZ();
    // The contours of 2D operations and the pictures of bitmap operations
    // widen the centre's box; 3D operations do not.
    const bool mesh = HasMesh();
    BoundingBox q = partBox;
    double tx = 0.0, ty = 0.0, tz = 0.0;
    if (mesh)
        GetTranslation(&tx, &ty, &tz);
    else
        q.SetEmpty();
    const bool rotary = UsesRotationAxis();
    for (const Operation_Base* base : operations) {
        const auto* bitmap = dynamic_cast<const OperationBitmap*>(base);
        const auto* outline = dynamic_cast<const Operation2D*>(base);
        const BoundingBox* extent = nullptr;
        if (includeBitmapsInViewBox && bitmap && bitmap->IsBitmapLoaded())
            extent = &bitmap->GetBitmapBox();
        else if (includeContoursInViewBox && outline && outline->HasGeometry())
            extent = &outline->GetContourBox();
        if (extent == nullptr)
            continue;
        const BoundingBox& b = *extent;
        // With a rotation axis, Y shrinks to the axis line at 0 and X is measured from 0. With a
        // mesh as well, Y is then not widened at all.
        const double x0 = rotary ? 0.0 : b.minX - tx;
        const double x1 = b.maxX - tx;
        const double y0 = rotary ? 0.0 : b.minY - ty;
        const double y1 = rotary ? 0.0 : b.maxY - ty;
        // The widths are taken before the box grows, so the centre moves only if this extent added
        // something. For a box from 0 to 100 in X, an extent from 20 to 150 gives 0 to 150 and
        // centre 75, while one from 20 to 80 changes nothing.
        const double widthX = q.maxX - q.minX;
        const double widthY = q.maxY - q.minY;
        q.minX = std::min({q.minX, x0, x1});
        q.maxX = std::max({q.maxX, x0, x1});
        if (!rotary || !mesh) {
            q.minY = std::min({q.minY, y0, y1});
            q.maxY = std::max({q.maxY, y0, y1});
        }
        if (q.maxX - q.minX > widthX)
            *x = (q.minX + q.maxX) / 2;
        if (q.maxY - q.minY > widthY)
            *y = (q.minY + q.maxY) / 2;
    }
}

BoundingBox Part::GetVisible2DOperationsBox() const
{
    // Only 2D operations with loaded contours that the active view shows
    // widen the box; without them it is the zero box.
    const Drawing_Scene& scene = *GetDrawingScene(ActiveViewIndex());
    std::vector<const Operation2D*> shown;
    for (int i = 0; i < GetNumberOfOperations(); ++i) {
        const auto* outline = dynamic_cast<const Operation2D*>(operations[i]);
        if (outline && outline->HasGeometry() && scene.GetOperationDrawing(i).IsVisible())
            shown.push_back(outline);
    }
    BoundingBox box;
    if (shown.empty())
        return box;
    // Done only once there is something to extend with; the early return above hands out the box
    // as constructed.
    box.SetEmpty();
    const bool rotary = UsesRotationAxis();
    double tx = 0.0, ty = 0.0, tz = 0.0;
    GetTranslation(&tx, &ty, &tz);
    for (const Operation2D* outline : shown) {
        const BoundingBox& c = outline->GetContourBox();
        box.ExtendX(c.minX);
        box.ExtendX(c.maxX);
        if (!rotary) {
            box.ExtendY(c.minY);
            box.ExtendY(c.maxY);
        }
        box.ExtendZ(outline->GetFreeMovementHeight() + segment.maxZ + tz);
        // A pen-down level relative to the part is counted from the ambient level plus the Z
        // translation, otherwise it is taken as it is. With level -1, ambientlevelZ 0 and tz 5 the
        // box reaches down to 4 in the first case and to -1 in the second.
        box.ExtendZ(outline->GetZLevelPenDown() + (outline->GetRelativeToPart() ? ambientlevelZ + tz : 0.0));
    }
    return box;
}

// Overwrites box, so its old content does not matter. The order counts: heights and tilt are
// worked out on the part's box, then the translation is applied, then the operations widen the
// result, and only the finished box is made symmetric about the centre from GetCentre.
void Part::GetSceneBox(BoundingBox& box, bool symmetric, bool withOperationAreas, bool translated) const
{
    box = partBox;
    double tx = 0.0, ty = 0.0, tz = 0.0;
    GetTranslation(&tx, &ty, &tz);
    double cx, cy, cz;
    GetCentre(&cx, &cy, &cz);
    const double highestFree = GetHighestFreeMovementHeight();
    if (UsesRotationAxis())
        box.maxZ = std::max(box.maxZ, highestFree + rotaryRadius);
    const bool mesh = HasMesh();
    if (Uses5thAxis() && mesh && GetNumberOfOperations() > 0) {
        // The count test above makes index 0 valid, and the cast is still needed because that
        // fallback index may belong to another type of operation.
        if (auto* operation = dynamic_cast<Operation*>(operations[GetHighestTiltOperationIndex()])) {
            operation->SetUpTilt();
            double x0 = box.minX, z0 = box.maxZ, x1 = box.maxX, z1 = box.maxZ;
            operation->ToTiltedFrame(&x0, &z0, 0.0, 0.0);
            operation->ToTiltedFrame(&x1, &z1, 0.0, 0.0);
            // Only the right upper corner sets the rise, and the bottom drops by the same amount.
            // With maxZ 10 and that corner turned to 14, the rise is 4: the top becomes 14 and
            // minZ goes down by 4.
            const double rise = z1 - box.maxZ;
            box.minX = x0;
            box.maxZ = z1;
            box.minZ -= rise;
        }
    }
    box.maxZ = std::max(box.maxZ, highestFree + segment.maxZ);
    box.minZ = std::min(box.minZ, ambientlevelZ);
    box.maxZ = std::max(box.maxZ, ambientlevelZ);
    // Without a mesh the heights gathered so far are dropped and the box is built from the
    // operations alone.
    if (mesh)
        box.Union(segment);
    else
        box.SetEmpty();
    // Comes before the loop because the contour and bitmap extents there take off tx and ty
    // themselves and would otherwise be shifted twice.
    if (translated)
        box.Translate(-tx, -ty, -tz);
    bool pictures = false;
    for (Operation_Base* base : operations) {
        if (auto* outline = dynamic_cast<Operation2D*>(base)) {
            if (!includeContoursInViewBox)
                continue;
            if (outline->HasGeometry()) {
                pictures = true;
                const BoundingBox& c = outline->GetContourBox();
                box.ExtendX(c.minX - tx);
                box.ExtendX(c.maxX - tx);
                if (UsesRotationAxis()) {
                    box.ExtendY(0.0);
                } else {
                    box.ExtendY(c.minY - ty);
                    box.ExtendY(c.maxY - ty);
                }
            }
            if (outline->GetMovementCount() > 0 && withOperationAreas) {
                box.ExtendZ(outline->GetFreeMovementHeight() + segment.maxZ);
                box.ExtendZ(outline->GetZLevelPenDown());
            } else if (!mesh) {
                // Contours give X and Y only, so without a mesh the plane at 0 supplies a Z range.
                box.ExtendZ(0.0);
            }
            continue;
        }
        auto* bitmap = dynamic_cast<OperationBitmap*>(base);
        const bool picture = bitmap && includeBitmapsInViewBox && bitmap->IsBitmapLoaded();
        // A loaded bitmap that is to be included always counts. Otherwise the area is added only
        // for a 3D operation of a part with a mesh, and only when areas are wanted.
        if (!picture && (base->GetKind() != OperationKind_3D || !mesh || !withOperationAreas))
            continue;
        auto* operation = static_cast<Operation*>(base);
        SegmentBox area;
        operation->GetSegmentBox(area);
        int mx, my, px, py;
        operation->GetAmbientCells(&mx, &my, &px, &py, false);
        const double dx = operation->GetGridDistanceX();
        const double dy = operation->GetGridDistanceY();
        // The area grows by whole grid cells on each side: 3 cells at a distance of 0.5 move minX
        // out by 1.5.
        area.minX -= mx * dx;
        area.minY -= my * dy;
        area.maxX += px * dx;
        area.maxY += py * dy;
        box.Union(area);
        if (!picture)
            continue;
        pictures = true;
        const BoundingBox& b = bitmap->GetBitmapBox();
        double ptx = 0.0, pty = 0.0, ptz = 0.0;
        GetTranslation(&ptx, &pty, &ptz);
        box.minX = std::min(box.minX, b.minX - ptx);
        box.maxX = std::max(box.maxX, b.maxX - ptx);
        if (!UsesRotationAxis()) {
            box.minY = std::min(box.minY, b.minY - pty);
            box.maxY = std::max(box.maxY, b.maxY - pty);
        }
        if (!mesh) {
            box.minZ = std::min(box.minZ, 0.0);
            box.maxZ = std::max(box.maxZ, 0.0);
        }
    }
    // A box without size would leave nothing to scale by, so it gets a margin of at least 1.
    if (box.IsPoint() && (mesh || pictures))
        box.Inflate(std::max({1.0, ambientlevelZ, highestFree}));
    if (symmetric) {
        const double centre[3] = {cx, cy, cz};
        double* low[3] = {&box.minX, &box.minY, &box.minZ};
        double* high[3] = {&box.maxX, &box.maxY, &box.maxZ};
        for (int axis = 0; axis < 3; ++axis) {
            // The larger distance is used on both sides, so nothing falls out of the box: centre
            // 50 with a range of 0 to 120 has reach 70 and becomes -20 to 120.
            const double reach = std::max(centre[axis] - *low[axis], *high[axis] - centre[axis]);
            *low[axis] = centre[axis] - reach;
            *high[axis] = centre[axis] + reach;
        }
    }
}

// Measures the symmetric box with operation areas included, so an off-centre part gives a longer
// diagonal than its own size. Sides of 3, 4 and 12 give 13.
double Part::GetSceneDiagonal(bool translated) const
{
    BoundingBox box;
    GetSceneBox(box, true, true, translated);
    return box.DiagonalLength();
}

} // namespace kx
