// The four bridges that hold a part in its material. Their triangles live in
// the project's shared mesh, and only while the part is the active one.
#include <algorithm>
#include <cmath>

#include "geometry/Geometry.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/Operation_Base.h"
#include "model/Part.h"

namespace kx {

// The index is checked against both ends before it is used, and a part without a project is never
// active.
bool Part::IsActivePart() const
{
    return project && project->GetActivePartIndex() >= 0 && project->GetActivePartIndex() < project->GetPartCount() &&
           project->GetPart(project->GetActivePartIndex()) == this;
}

Part* Part::FirstPart() const
{
    return project && project->GetPartCount() > 0 ? project->GetPart(0) : nullptr;
}

// A cutter flagged with multiple diameters counts with its shaft. Without any cutter the result is
// 0, which gives the automatic bridges a length of 0.
double Part::GetLargestCutterWidth() const
{
    double largest = 0.0;
    for (const Operation_Base* operation : operations) {
        const Cutter* cutter = operation->GetCutter();
        if (cutter == nullptr)
            continue;
        largest = std::max(largest, cutter->GetMultipleDiameter() ? cutter->GetShaftDiameter() : cutter->GetDiameter());
    }
    return largest;
}

// Overwrites size and place of all four stored bridges but leaves type and active flag to the
// caller. p0 to p3 are references, so the height corrections below also move the contact points
// inside partBox.
void Part::ComputeAutomaticSupportBlock()
{
    Point3D& p0 = partBox.atMinX;
    Point3D& p1 = partBox.atMaxX;
    Point3D& p2 = partBox.atMinY;
    Point3D& p3 = partBox.atMaxY;
    const double sizeX = partBox.maxX - p0.x;
    const double sizeY = p3.y - p2.y;
    // A part of 100 by 60 gives a width of 6, a height of 3 and m = 1.5, half the height; a 6 wide
    // cutter gives a length of 8.
    const double w = std::min(sizeX, sizeY) / 10.0;
    const double l = 4.0 / 3.0 * GetLargestCutterWidth();
    const double h = w / 2.0;
    const double m = h / 2.0;
    // Keep the blocks inside the part's height.
    for (Point3D* p : {&p0, &p1, &p2, &p3})
        if (p->z + m > partBox.maxZ)
            p->z -= m;
    // Runs after the downward correction, so the lower limit has the last word in a part too thin
    // for both.
    for (Point3D* p : {&p0, &p1, &p3, &p2})
        if (p->z - m < partBox.minZ)
            p->z += m;
    // Left and right bridges run along X, front and back along Y, hence the swapped length and
    // width.
    supportBlock.Leftbridge.size.Set(l, w, h);
    supportBlock.Rightbridge.size.Set(l, w, h);
    supportBlock.Frontbridge.size.Set(w, l, h);
    supportBlock.Backbridge.size.Set(w, l, h);
    // Place is handed a copy, so partBox keeps its contact points whatever happens to the
    // argument.
    Point3D at = p0;
    supportBlock.Leftbridge.Place(at, 1);
    at = p1;
    supportBlock.Rightbridge.Place(at, 2);
    at = p2;
    supportBlock.Frontbridge.Place(at, 3);
    at = p3;
    supportBlock.Backbridge.Place(at, 4);
}

// Takes the old blocks out of the mesh, builds the new set by type, inserts it if the part is
// active, and then measures the box again. Non-null arguments are outputs too and receive the
// stored bridges at the end.
void Part::SetSupportBlock(int type, BoxSolid* left, BoxSolid* right, BoxSolid* front, BoxSolid* back, bool reset)
{
    Geometry* mesh = project ? project->GetGeometry() : nullptr;
    // Comes before the early return and before any measuring, while supportBlock still describes
    // the blocks that are in the mesh.
    supportBlock.RemoveFromGeometry(mesh);
    if (type == SupportBlock_None && supportBlockType == SupportBlock_None)
        return;
    // The automatic bridges are sized from partBox, so old blocks still counted in it would make
    // the new ones grow.
    if (HasMesh()) {
        // The part box without the blocks.
        transformation.SetIdentityFlag();
        UpdateBoundingBox(false, false);
    }
    const bool active = IsActivePart();
    // Both arrays use the order left, right, front, back and are walked with one index.
    BoxSolid* stored[4] = {&supportBlock.Leftbridge, &supportBlock.Rightbridge, &supportBlock.Frontbridge,
                           &supportBlock.Backbridge};
    BoxSolid* given[4] = {left, right, front, back};
    switch (type) {
    case SupportBlock_Automatic:
        // BuildRotaryEndBlocks gives two bridges type 1; this puts them back to 0.
        for (BoxSolid* block : stored)
            block->SetType(0);
        ComputeAutomaticSupportBlock();
        for (BoxSolid* block : {&supportBlock.Leftbridge, &supportBlock.Frontbridge, &supportBlock.Backbridge,
                                &supportBlock.Rightbridge}) {
            block->active = true;
            block->Positioned = false;
            // Must precede AddToGeometry, as the mesh takes the blocks in the state this call
            // leaves them in.
            TransformBoxSolid(-1, *block);
        }
        if (active && mesh)
            supportBlock.AddToGeometry(*mesh);
        break;
    case SupportBlock_Custom: {
        // Custom needs all four blocks. The break leaves only the switch, so the steps after it
        // still run and the type is stored.
        if (!left || !right || !front || !back)
            break;
        // Provides the default for each block not yet positioned; of such a block only the active
        // flag is taken over.
        ComputeAutomaticSupportBlock();
        for (int i = 0; i < 4; ++i)
            stored[i]->active = given[i]->active;
        bool anyActive = false;
        for (int i = 0; i < 4; ++i) {
            if (given[i]->Positioned) {
                // Transforming a copy leaves the caller's block unchanged until the results are
                // written back at the end.
                BoxSolid placed = *given[i];
                TransformBoxSolidAboutCentre(-1, placed);
                *stored[i] = placed;
            } else {
                TransformBoxSolid(-1, *stored[i]);
            }
            anyActive = anyActive || given[i]->active;
        }
        if (anyActive && active && mesh)
            supportBlock.AddToGeometry(*mesh);
        // Once the mesh has its blocks, the stored ones are carried back with direction 1. So
        // custom bridges are kept in a different state from automatic ones, which stay as
        // direction -1 left them.
        for (BoxSolid* block : stored) {
            if (!block->Positioned)
                block->UpdateCentre();
            TransformBoxSolidAboutCentre(1, *block);
        }
        // From now on UpdateSupportBlock hands these blocks in as positioned, so they are kept
        // instead of being replaced by the automatic layout.
        if (active)
            for (BoxSolid* block : stored)
                block->Positioned = true;
        break;
    }
    case SupportBlock_FirstPart: {
        Part* first = FirstPart();
        if (first == nullptr || first == this)
            break;
        supportBlock = first->supportBlock;
        // Custom bridges were carried back with direction 1 when the first part stored them, so
        // they need -1 again before entering the mesh. Automatic ones are already in that state.
        if (first->supportBlockType == SupportBlock_Custom)
            for (BoxSolid* block : stored)
                first->TransformBoxSolidAboutCentre(-1, *block);
        if (active && mesh)
            supportBlock.AddToGeometry(*mesh);
        break;
    }
    default:
        break;
    }
    SetModified();
    if (reset)
        ResetCalculation(true, false);
    if (HasMesh()) {
        // The part box with the blocks that entered the mesh.
        transformation.SetIdentityFlag();
        UpdateBoundingBox(false, false);
        // Comes after the measuring, so an automatic segment follows the box that includes the
        // bridges.
        RefreshAutomaticSegment();
    }
    for (int i = 0; i < 4; ++i)
        if (given[i])
            *given[i] = *stored[i];
    supportBlockType = type;
}

void Part::SetSupportBlockFrom(int type, SupportBlock& record, bool reset)
{
    SetSupportBlock(type, &record.Leftbridge, &record.Rightbridge, &record.Frontbridge, &record.Backbridge, reset);
}

// Copies are needed because SetSupportBlock rewrites the stored bridges before it reads the given
// ones; passing the members themselves would lose custom positions.
void Part::UpdateSupportBlock(bool reset)
{
    BoxSolid left = supportBlock.Leftbridge;
    BoxSolid right = supportBlock.Rightbridge;
    BoxSolid front = supportBlock.Frontbridge;
    BoxSolid back = supportBlock.Backbridge;
    SetSupportBlock(supportBlockType, &left, &right, &front, &back, reset);
}

// Returns the former type so that the caller can restore it; it has to be read before the call
// resets it.
int Part::RemoveSupportBlock()
{
    const int previous = supportBlockType;
    SetSupportBlock(SupportBlock_None, nullptr, nullptr, nullptr, nullptr, true);
    return previous;
}

namespace {

// Widens q by the points where the edge a-b crosses one of the planes
// y = +-f, z = +-g inside the rectangle |y| <= f, |z| <= g.
void AddCrossings(BoundingBox& q, const Point3D& a, const Point3D& b, double f, double g)
{
    // alongY tells that the plane is one of constant y, so the hit is then checked in z against g;
    // otherwise in y against f.
    auto cross = [&](double va, double vb, double plane, bool alongY) {
        // A positive product means both ends lie on the same side. Equal values are dropped too,
        // which keeps the division below from dividing by zero; an end exactly on the plane still
        // counts.
        if ((va - plane) * (vb - plane) > 0.0 || va == vb)
            return;
        // An edge from y = -2 to y = 6 meets the plane y = 2 at t = 4 / 8 = 0.5.
        const double t = (plane - va) / (vb - va);
        if (t < 0.0 || t > 1.0)
            return;
        const Point3D p(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
        const double other = alongY ? p.z : p.y;
        const double limit = alongY ? g : f;
        if (std::fabs(other) <= limit)
            q.ExtendXYZ(p.x, p.y, p.z);
    };
    cross(a.y, b.y, -f, true);
    cross(a.y, b.y, f, true);
    cross(a.z, b.z, -g, false);
    cross(a.z, b.z, g, false);
}

} // namespace

// Makes two blocks along X that reach from outside the part into the first material within a sizeY
// by sizeZ section around the X axis. Without a mesh only the automatic layout, block type 1 and
// the custom type are set. The blocks are not added to the mesh here.
void Part::BuildRotaryEndBlocks(double sizeY, double sizeZ, double extension)
{
    ComputeAutomaticSupportBlock();
    supportBlock.Leftbridge.SetType(1);
    supportBlock.Rightbridge.SetType(1);
    supportBlockType = SupportBlock_Custom;
    if (!HasMesh())
        return;
    // The points and facets read below are transformed ones, so the matrix is brought up to date
    // first.
    UpdateTransformationMatrix();
    const Geometry* mesh = project->GetGeometry();
    const double f = std::fabs(sizeY) / 2.0;
    const double g = std::fabs(sizeZ) / 2.0;
    BoundingBox q;
    q.SetEmpty();
    const std::int64_t points = mesh->GetNumberOfPoints();
    for (std::int64_t i = 0; i < points; ++i) {
        Point3D p;
        GetTransformedPoint(i, p);
        if (-f < p.y && p.y < f && -g < p.z && p.z < g)
            q.ExtendXYZ(p.x, p.y, p.z);
    }
    // A large facet can pass through the section without having a corner inside it, so the edges
    // are cut with the section's sides as well.
    const std::int64_t facets = mesh->GetNumberOfFacets();
    for (std::int64_t i = 0; i < facets; ++i) {
        Facet facet;
        GetTransformedFacet(i, facet);
        for (int k = 0; k < 3; ++k)
            AddCrossings(q, facet.vertex[k], facet.vertex[(k + 1) % 3], f, g);
    }
    // The extra tenth makes the block overlap the material. With the part starting at 0, material
    // at 4 and an extension of 10, the left block is 15 long, centred at -2.5, and runs from -10
    // to 5.
    const double h = extension * 0.1;
    const double leftLength = q.minX - partBox.minX + extension + h;
    const double rightLength = partBox.maxX - q.maxX + extension + h;
    BoxSolid& leftBlock = supportBlock.Leftbridge;
    BoxSolid& rightBlock = supportBlock.Rightbridge;
    leftBlock.size.Set(leftLength, sizeY, sizeZ);
    Point3D at(partBox.minX - extension + leftLength / 2.0, 0.0, 0.0);
    leftBlock.Place(at, 0);
    rightBlock.size.Set(rightLength, sizeY, sizeZ);
    at.Set(partBox.maxX + extension - rightLength / 2.0, 0.0, 0.0);
    rightBlock.Place(at, 0);
    for (BoxSolid* block : {&leftBlock, &rightBlock}) {
        block->active = true;
        block->Positioned = true;
        block->UpdateCentre();
        TransformBoxSolidAboutCentre(1, *block);
        TransformBoxSolid(-1, *block);
    }
    // The automatic layout filled these two as well, but only the end blocks are to hold the part.
    supportBlock.Frontbridge.active = false;
    supportBlock.Backbridge.active = false;
}

} // namespace kx
