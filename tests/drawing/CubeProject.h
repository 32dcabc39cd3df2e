#pragma once

#include <cmath>
#include <memory>

#include "common/Texts.h"
#include "geometry/Geometry.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Part.h"
#include "model/PostProcessor.h"

namespace kxtest {

// Two triangles a b c and a c d.
inline void AddQuad(kx::Geometry& mesh, const kx::Point3D& a, const kx::Point3D& b, const kx::Point3D& c,
                    const kx::Point3D& d)
{
    mesh.AddFacetByPoints(a, b, c, 0, 0, 0, true);
    mesh.AddFacetByPoints(a, c, d, 0, 0, 0, true);
}

// A closed cylinder of radius r about the X axis from x0 to x1, of the given
// number of flat sectors.
inline void AddCylinderAboutX(kx::Geometry& mesh, double r, double x0, double x1, int sectors)
{
    for (int k = 0; k < sectors; ++k) {
        const double a = 2 * kx::kPi * k / sectors, b = 2 * kx::kPi * (k + 1) / sectors;
        const kx::Point3D p0(x0, r * std::cos(a), r * std::sin(a)), p1(x0, r * std::cos(b), r * std::sin(b));
        const kx::Point3D q0(x1, p0.y, p0.z), q1(x1, p1.y, p1.z);
        AddQuad(mesh, p0, p1, q1, q0);
        mesh.AddFacetByPoints(kx::Point3D(x0, 0, 0), p1, p0, 0, 0, 0, true);
        mesh.AddFacetByPoints(kx::Point3D(x1, 0, 0), q0, q1, 0, 0, 0, true);
    }
}

// A project on a default machine and cutter, with no geometry until Cube.
struct DrawingProject {
    DrawingProject()
    {
        machine.SetPostProcessor(&post);
        project = std::make_unique<kx::KxProject>("", kx::LoadStr(553), kx::LoadStr(554), &machine, &cutter, false,
                                                  nullptr);
    }

    kx::Part* part() const { return project->GetActivePart(); }

    // A closed cube of side s at the origin, 12 outward-facing triangles.
    void Cube(double s)
    {
        kx::Geometry& mesh = *project->GetGeometry();
        const double v[8][3] = {{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0},
                                {0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s}};
        struct Face {
            int a, b, c;
            double nx, ny, nz;
        } faces[12] = {{0, 2, 1, 0, 0, -1}, {0, 3, 2, 0, 0, -1}, {4, 5, 6, 0, 0, 1},  {4, 6, 7, 0, 0, 1},
                       {0, 1, 5, 0, -1, 0}, {0, 5, 4, 0, -1, 0}, {1, 2, 6, 1, 0, 0},  {1, 6, 5, 1, 0, 0},
                       {2, 3, 7, 0, 1, 0},  {2, 7, 6, 0, 1, 0},  {3, 0, 4, -1, 0, 0}, {3, 4, 7, -1, 0, 0}};
        for (const auto& f : faces)
            mesh.AddFacetByCoordinates(v[f.a][0], v[f.a][1], v[f.a][2], v[f.b][0], v[f.b][1], v[f.b][2], v[f.c][0],
                                       v[f.c][1], v[f.c][2], f.nx, f.ny, f.nz, true);
        for (int i = 0; i < project->GetPartCount(); ++i)
            project->GetPart(i)->UpdateBoundingBox(true, true);
    }

    kx::Cutter cutter;
    kx::MillingMachine machine;
    kx::PostProcessor post;
    std::unique_ptr<kx::KxProject> project;
};

} // namespace kxtest
