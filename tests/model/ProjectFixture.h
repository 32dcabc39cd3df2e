#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "calc/OperationZGrid.h"
#include "calc/CutterZGrid.h"
#include "calc/SimulationZGrid.h"
#include "calc/Toolpath3D_Base.h"
#include "calc/ZLevelContours.h"
#include "common/Texts.h"
#include "geometry/Geometry.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "model/PostProcessor.h"

namespace kxtest {

// A project on a 6 mm flat cutter and a default machine with a
// postprocessor that writes feed rates and spindle speeds.
class ProjectFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine.SetPostProcessor(&post);
        project = std::make_unique<kx::KxProject>("", kx::LoadStr(553), kx::LoadStr(554), &machine, &cutter, false,
                                                  nullptr);
    }

    kx::Part* part() const { return project->GetActivePart(); }
    kx::Operation* op(int index = 0) const { return static_cast<kx::Operation*>(part()->GetOperation(index)); }

    // A closed box from (x0, y0, z0) to (x1, y1, z1) as 12 triangles in the
    // shared mesh, then the part's box and segment.
    void LoadBox(double x0, double y0, double z0, double x1, double y1, double z1)
    {
        kx::Geometry& mesh = *project->GetGeometry();
        const double v[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                                {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
        const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
        for (const auto& t : f)
            mesh.AddFacetByCoordinates(v[t[0]][0], v[t[0]][1], v[t[0]][2], v[t[1]][0], v[t[1]][1], v[t[1]][2],
                                       v[t[2]][0], v[t[2]][1], v[t[2]][2], 0, 0, 1, true);
        for (int i = 0; i < project->GetPartCount(); ++i)
            project->GetPart(i)->UpdateBoundingBox(true, true);
    }

    kx::Cutter cutter;
    kx::MillingMachine machine;
    kx::PostProcessor post;
    // A second cutter a test may give an operation; it outlives the project,
    // whose operations leave its observer list when they are deleted.
    kx::Cutter otherCutter;
    std::unique_ptr<kx::KxProject> project;
};

// What an operation holds as calculated, so a change shows what it dropped.
struct Calculated {
    explicit Calculated(kx::Operation& operation) : op(operation)
    {
        op.GetZGrid()->SetModified(false);
        op.GetCutterZGrid()->SetModified(false);
        op.GetToolpath()->Invalidate(false);
        op.GetToolpath()->AddMovement(1, 2, 3, 0);
        op.GetSimulationZGrid()->Create(2, 2, 0.0);
        // Contours of a small block above their level.
        surface.Create(3, 3, 1.0);
        kx::ZLevelInput input;
        input.grid = &surface;
        input.classMap = &classes;
        op.GetZLevelContours()->Compute(input, nullptr);
        EXPECT_TRUE(op.GetZLevelContours()->IsComputed());
    }
    bool zGrid() const { return op.GetZGrid()->IsModified(); }
    bool cutterGrid() const { return op.GetCutterZGrid()->IsModified(); }
    bool toolpath() const { return op.GetToolpath()->IsModified() && op.GetToolpath()->GetMovementCount() == 0; }
    bool simulation() const { return op.GetSimulationZGrid()->GetRowCount() == 0; }
    bool contours() const { return !op.GetZLevelContours()->IsComputed(); }

    kx::Operation& op;
    kx::DoubleArray2D surface;
    kx::ByteArray2D classes;
};

} // namespace kxtest
