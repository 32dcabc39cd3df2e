#pragma once

// A project whose one part holds a synthesised mesh, calculated end to end
// into a movement list, and the brute-force cutter height over the same
// placed triangles.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <tuple>
#include <memory>
#include <vector>

#include "calc/CalculationDriver.h"
#include "calc/Toolpath3DRound_Base.h"
#include "calc/Toolpath3DSquare_Base.h"
#include "calc/Twister.h"
#include "common/ProgressObserver.h"
#include "geometry/Geometry.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "support/ScopedRegistry.h"
#include "CutterOnMesh.h"
#include "ZGridReference.h"

namespace kxtest {

// Counts progress reports and cancels at a chosen one, or at the first one
// of a chosen stage; counts the polls for a cancel between reports and
// answers one with a cancel when asked to.
class CountingObserver : public kx::Observer_NoProgress {
public:
    std::atomic<int> reports{0};
    std::atomic<int> cancelAt{-1};
    std::atomic<int> cancelInStage{-1}; // an operation message kind
    std::atomic<int> stage{-1};
    std::atomic<int> polls{0};
    std::atomic<bool> cancelAtNextPoll{false};
    // Cancels at this poll (counted from 1) when set.
    std::atomic<int> cancelAtPoll{-1};
    bool SetProgress(int) override
    {
        const int n = reports++;
        if (cancelInStage.load() >= 0 && stage.load() == cancelInStage.load())
            return false;
        return cancelAt.load() < 0 || n < cancelAt.load();
    }
    void SetOperationMessage(int kind, kx::Operation_Base*) override { stage = kind; }
    int PollCancel() override
    {
        const int n = ++polls;
        return cancelAtNextPoll.exchange(false) || n == cancelAtPoll.load() ? 1 : 0;
    }
};

// Records every progress report; cancels at report cancelAt when set.
struct ProgressRecorder : kx::Observer_NoProgress {
    std::vector<int> seen;
    int cancelAt = -1;
    bool SetProgress(int v) override
    {
        seen.push_back(v);
        return cancelAt < 0 || static_cast<int>(seen.size()) <= cancelAt;
    }
    // Reports were made, all within [from, to], the last at to.
    void ExpectWithin(int from, int to) const
    {
        ASSERT_FALSE(seen.empty());
        for (int v : seen) {
            EXPECT_GE(v, from);
            EXPECT_LE(v, to);
        }
        EXPECT_EQ(seen.back(), to);
    }
};

inline void AddBox(kx::Geometry& mesh, double x0, double y0, double z0, double x1, double y1, double z1)
{
    const kx::Point3D v[8] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                              {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                          {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    for (const auto& t : f)
        mesh.AddFacetByPoints(v[t[0]], v[t[1]], v[t[2]], 0, 0, 0, true);
}

// A smooth relief over [0, sx] x [0, sy] as nx x ny quads of two triangles.
inline double ReliefHeight(double x, double y)
{
    return 4.0 + 2.0 * std::sin(x / 7.0) * std::cos(y / 5.0) + 1.2 * std::sin(x / 2.3 + y / 3.1) +
           0.6 * std::cos(x / 1.1) * std::sin(y / 0.9);
}

inline void AddRelief(kx::Geometry& mesh, double sx, double sy, int nx, int ny)
{
    auto p = [&](int i, int j) {
        const double x = sx * i / nx, y = sy * j / ny;
        return kx::Point3D(x, y, ReliefHeight(x, y));
    };
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            mesh.AddFacetByPoints(p(i, j), p(i + 1, j), p(i + 1, j + 1), 0, 0, 0, true);
            mesh.AddFacetByPoints(p(i, j), p(i + 1, j + 1), p(i, j + 1), 0, 0, 0, true);
        }
}

class ToolpathProject : public ::testing::Test {
protected:
    void SetUp() override
    {
        machine.SetWorkingArea(300, 300, 100);
        project = std::make_unique<kx::KxProject>("", "part", "operation", &machine, &cutter, false, &observer);
        kx::CalculationThreadMode = 0;
        kx::CalculationSuspended = 0;
    }
    void TearDown() override
    {
        kx::WaitForCalculationWorkers();
        kx::CalculationThreadMode = 1;
    }

    kx::Part* part() const { return project->GetActivePart(); }
    kx::Operation& op() const { return *static_cast<kx::Operation*>(part()->GetOperation(0)); }
    kx::Toolpath3DSquare_Base& toolpath() const
    {
        return *dynamic_cast<kx::Toolpath3DSquare_Base*>(op().GetToolpath());
    }

    // The mesh is placed; the operation takes the part's segment.
    void Place(double precision)
    {
        part()->UpdateBoundingBox(true, true);
        op().SetPrecision(precision, precision, 1);
        op().ResetSegmentToPart();
    }

    void HemisphereOnBlock()
    {
        kx::Geometry& mesh = *project->GetGeometry();
        AddBox(mesh, -20, -20, -5, 20, 20, 0);
        BuildHemisphere(mesh, 12.0, 0.0, 0.0, 24, 64);
    }

    // Calculates the operation afresh, inline; the result.
    int Recalculate()
    {
        op().GetToolpath()->Invalidate(true);
        return op().CalculateToolpaths(false);
    }

    // The operation calculated on a worker thread and then inline gives the
    // same movements to the bit.
    void ExpectWorkerMatchesInline()
    {
        op().GetToolpath()->Invalidate(true);
        kx::CalculationThreadMode = 1;
        op().CalculateToolpaths(false);
        kx::WaitForCalculationWorkers();
        ASSERT_EQ(op().GetLastResult(), kx::kCalculationDone);
        const std::vector<kx::CUTTERMOVEMENT> worker = Movements();
        ASSERT_FALSE(worker.empty());
        kx::CalculationThreadMode = 0;
        ASSERT_EQ(Recalculate(), kx::kCalculationDone);
        const std::vector<kx::CUTTERMOVEMENT> inlineRun = Movements();
        ASSERT_EQ(inlineRun.size(), worker.size());
        EXPECT_EQ(std::memcmp(inlineRun.data(), worker.data(), worker.size() * sizeof(kx::CUTTERMOVEMENT)), 0);
    }

    // The placed triangles, in the part's frame.
    std::vector<Tri> PlacedTriangles() const
    {
        std::vector<Tri> out;
        for (std::int64_t k = 0; k < project->GetGeometry()->GetNumberOfFacets(); ++k) {
            kx::Facet f;
            part()->GetTransformedFacet(k, f);
            Tri t;
            for (int v = 0; v < 3; ++v) {
                t.p[v][0] = f.vertex[v].x;
                t.p[v][1] = f.vertex[v].y;
                t.p[v][2] = f.vertex[v].z;
            }
            out.push_back(t);
        }
        return out;
    }

    std::vector<kx::CUTTERMOVEMENT> Movements() const
    {
        std::vector<kx::CUTTERMOVEMENT> out;
        const kx::Toolpath23D_Base& tp = *op().GetToolpath();
        for (std::int64_t i = 0; i < tp.GetMovementCount(); ++i)
            out.push_back(tp.GetMovement(i));
        return out;
    }

    // The exact cutter height over the placed triangles, kept while the
    // cutter and mesh stay.
    const CutterOnMesh& Oracle(const CutterProfile& profile)
    {
        const auto key = std::make_tuple(profile.R, profile.corner, profile.cot);
        if (!oracle || oracleKey != key) {
            oracle = std::make_unique<CutterOnMesh>(profile, PlacedTriangles());
            oracleKey = key;
        }
        return *oracle;
    }

    // Every feed movement against the exact height at its XY and its layer's
    // bottom, and every feed move sampled along its length every
    // `sampleStep` mm (0: end points only) against the exact height there;
    // the number of feed movements checked.
    int ExpectNoGouge(double cornerRadius, double allowance, double sampleStep = 0.0)
    {
        return ExpectNoGouge(CutterProfile::BullNose(cutter.GetDiameter() / 2.0, cornerRadius), allowance,
                             sampleStep);
    }
    int ExpectNoGouge(const CutterProfile& profile, double allowance, double sampleStep = 0.0)
    {
        const CutterOnMesh& exact = Oracle(profile);
        double ox = 0.0, oy = 0.0;
        MovementOrigin(ox, oy);
        auto& tp = *dynamic_cast<kx::Toolpath3D_Base*>(op().GetToolpath());
        int checked = 0;
        const std::vector<kx::CUTTERMOVEMENT> moves = Movements();
        for (std::size_t i = 0; i < moves.size(); ++i) {
            const kx::CUTTERMOVEMENT& m = moves[i];
            if (m.moveType & kx::kMoveRapid)
                continue;
            EXPECT_GE(m.z, exact.TipHeight(m.x - ox, m.y - oy) - allowance)
                << "movement " << i << " at " << m.x - ox << "," << m.y - oy << " cell " << m.gridRow << ","
                << m.gridColumn << " type " << m.moveType << " layer " << m.layer;
            if (m.layer != 0xFFFF) {
                tp.ComputeLayerBounds(m.layer);
                EXPECT_GE(m.z, tp.GetLayerBottom() - 1e-9) << "movement " << i << " layer " << m.layer;
            }
            if (sampleStep > 0.0 && i > 0)
                ExpectMoveAbove(exact, moves[i - 1], m, ox, oy, allowance, sampleStep, i);
            ++checked;
            if (::testing::Test::HasFailure())
                break;
        }
        return checked;
    }

    // Where the part's origin lies in the frame of the movements: square
    // grids move in the unturned grid frame, also under a strategy angle;
    // the polar layout in the segment's frame shifted onto its box.
    void MovementOrigin(double& ox, double& oy) const
    {
        if (dynamic_cast<const kx::Toolpath3DRound_Base*>(op().GetToolpath())) {
            const kx::Twister& layout = *op().GetTwister();
            ox = layout.GetBoxShiftX() - op().GetSegmentMinX();
            oy = layout.GetBoxShiftY() - op().GetSegmentMinY();
            return;
        }
        op().GetGridOrigin(&ox, &oy, true, false);
    }

    // The straight move from a to b sampled between its ends.
    static void ExpectMoveAbove(const CutterOnMesh& exact, const kx::CUTTERMOVEMENT& a, const kx::CUTTERMOVEMENT& b,
                                double ox, double oy, double allowance, double sampleStep, std::size_t index)
    {
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        const int samples = static_cast<int>(length / sampleStep) + 1;
        for (int s = 1; s < samples; ++s) {
            const double t = static_cast<double>(s) / samples;
            const double x = a.x + t * (b.x - a.x) - ox, y = a.y + t * (b.y - a.y) - oy;
            const double z = a.z + t * (b.z - a.z);
            EXPECT_GE(z, exact.TipHeight(x, y) - allowance)
                << "move to " << index << " at " << x << "," << y << " from " << a.x - ox << "," << a.y - oy << ","
                << a.z << " to " << b.x - ox << "," << b.y - oy << "," << b.z;
            if (::testing::Test::HasFailure())
                return;
        }
    }

    std::unique_ptr<CutterOnMesh> oracle;
    std::tuple<double, double, double> oracleKey;
    CountingObserver observer;
    ScopedRegistry registry;
    kx::Cutter cutter;
    kx::MillingMachine machine;
    std::unique_ptr<kx::KxProject> project;
};

} // namespace kxtest
