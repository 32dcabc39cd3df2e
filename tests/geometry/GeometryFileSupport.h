#pragma once

// Helpers shared by the tests of the 3D geometry files: an observer that
// records what a reader or writer reports (and can cancel), the small mesh the
// writers' golden files were made from, and a snapshot that compares meshes
// vertex by vertex and triangle by triangle.

#include "geometry/Geometry.h"
#include "common/ProgressObserver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kxtest {

class RecordingObserver : public kx::IProgressObserver {
public:
    // cancelAt: the first report at or above this percentage answers false.
    explicit RecordingObserver(int cancelAt = 1000) : cancelAt_(cancelAt) {}

    void Begin(int kind, bool) override { begins.push_back(kind); }
    void End() override { ++ends; }
    void SetOperationMessage(int, kx::Operation_Base*) override {}
    void SetMessage(int kind, std::string_view text1, std::string_view) override
    {
        messages.push_back(kind);
        messageTexts.emplace_back(text1);
    }
    void SetMessageTexts(std::string_view, std::string_view) override {}
    void ShowMessage(int) override {}
    bool SetProgress(int percent) override
    {
        progress.push_back(percent);
        return percent < cancelAt_;
    }
    bool IsPaused() override { return false; }
    int PollCancel() override { return 0; }

    std::vector<int> begins;
    std::vector<int> messages;
    std::vector<std::string> messageTexts;
    std::vector<int> progress;
    int ends = 0;

private:
    int cancelAt_;
};

// The mesh the writers' golden files hold: vertices (-1.5, 0, 0),
// (10.5, 0, 0), (10.5, 20.25, 0), (-1.5, 0, 5.125); triangles (0, 1, 2) with
// normal +Z and (0, 3, 1) with normal +Y.
inline void FillWriterMesh(kx::Geometry& mesh, const std::string& name)
{
    mesh.SetName(name);
    mesh.AddFacetByCoordinates(-1.5, 0, 0, 10.5, 0, 0, 10.5, 20.25, 0, 0, 0, 0, true);
    mesh.AddFacetByCoordinates(-1.5, 0, 0, -1.5, 0, 5.125, 10.5, 0, 0, 0, 0, 0, true);
}

// Every vertex and triangle of a mesh, to tell whether a mesh came back
// exactly as it was.
struct MeshSnapshot {
    std::vector<kx::Point3D> points;
    std::vector<kx::INDEXFACET> facets;

    explicit MeshSnapshot(const kx::Geometry& mesh)
    {
        for (std::int64_t i = 0; i < mesh.GetNumberOfPoints(); ++i)
            mesh.GetPoint(i, points.emplace_back());
        for (std::int64_t i = 0; i < mesh.GetNumberOfFacets(); ++i)
            mesh.GetFacetIndices(i, facets.emplace_back());
    }

    bool operator==(const MeshSnapshot& other) const
    {
        if (points.size() != other.points.size() || facets.size() != other.facets.size())
            return false;
        for (std::size_t i = 0; i < points.size(); ++i)
            if (points[i].x != other.points[i].x || points[i].y != other.points[i].y ||
                points[i].z != other.points[i].z)
                return false;
        for (std::size_t i = 0; i < facets.size(); ++i) {
            const kx::INDEXFACET& a = facets[i];
            const kx::INDEXFACET& b = other.facets[i];
            if (a.index0 != b.index0 || a.index1 != b.index1 || a.index2 != b.index2 ||
                a.normal.x != b.normal.x || a.normal.y != b.normal.y || a.normal.z != b.normal.z)
                return false;
        }
        return true;
    }
};

// The facets of a mesh as vertex triples, for comparing meshes that were
// written and read back (vertex indices may differ).
inline std::vector<kx::Facet> FacetsOf(const kx::Geometry& mesh)
{
    std::vector<kx::Facet> facets(static_cast<std::size_t>(mesh.GetNumberOfFacets()));
    for (std::size_t i = 0; i < facets.size(); ++i)
        mesh.GetFacet(static_cast<std::int64_t>(i), facets[i]);
    return facets;
}

// The box of every vertex of the mesh's triangles.
struct Extent {
    double min[3] = {1e300, 1e300, 1e300};
    double max[3] = {-1e300, -1e300, -1e300};
};

inline Extent ExtentOf(const kx::Geometry& mesh)
{
    Extent e;
    for (const kx::Facet& f : FacetsOf(mesh))
        for (const kx::Point3D& v : f.vertex) {
            const double c[3] = {v.x, v.y, v.z};
            for (int k = 0; k < 3; ++k) {
                e.min[k] = std::min(e.min[k], c[k]);
                e.max[k] = std::max(e.max[k], c[k]);
            }
        }
    return e;
}

} // namespace kxtest
