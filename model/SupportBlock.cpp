/*
 * Puts the four bridges of a part into a shared mesh and takes them out again by the index ranges
 * recorded on adding. The ranges hold while InGeometry is set, so other changes to the mesh must
 * not shift them in between.
 */
#include "model/SupportBlock.h"

#include "geometry/Geometry.h"

namespace kx {

SupportBlock& SupportBlock::operator=(const SupportBlock& other)
{
    Leftbridge = other.Leftbridge;
    Rightbridge = other.Rightbridge;
    Frontbridge = other.Frontbridge;
    Backbridge = other.Backbridge;
    // The copied bridges have no triangles in a mesh yet, so the ranges start empty.
    InGeometry = false;
    FirstFacet = 0;
    FirstPoint = 0;
    LastPoint = -1;
    LastFacet = -1;
    return *this;
}

void SupportBlock::SetVisible(bool visible)
{
    Leftbridge.active = visible;
    Rightbridge.active = visible;
    Frontbridge.active = visible;
    Backbridge.active = visible;
}

void SupportBlock::AddToGeometry(Geometry& mesh)
{
    FirstFacet = mesh.GetNumberOfFacets();
    FirstPoint = mesh.GetNumberOfPoints();
    if (FirstFacet == 0 || FirstPoint == 0)
        return;
    Leftbridge.AddTriangles(mesh);
    Rightbridge.AddTriangles(mesh);
    Frontbridge.AddTriangles(mesh);
    Backbridge.AddTriangles(mesh);
    // Both ends are inclusive: 48 facets added to 100 occupy 100 to 147.
    LastPoint = mesh.GetNumberOfPoints() - 1;
    LastFacet = mesh.GetNumberOfFacets() - 1;
    InGeometry = LastFacet != FirstFacet && LastPoint != FirstPoint;
}

void SupportBlock::RemoveFromGeometry(Geometry* mesh)
{
    if (!InGeometry)
        return;
    // With a null mesh the record is dropped and nothing is deleted.
    if (mesh) {
        mesh->DeleteItems(FirstFacet, FirstPoint, LastFacet, LastPoint);
        mesh->RecomputeAllPointsBox();
    }
    InGeometry = false;
    FirstFacet = 0;
    FirstPoint = 0;
    LastPoint = -1;
    LastFacet = -1;
}

} // namespace kx
