#pragma once

// A project whose one part holds a synthesised mesh, calculated end to end
// into a movement list, and the brute-force cutter height over the same
// placed triangles.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>
#include <memory>
#include <vector>

#include "calc/CalculationDriver.h"
#include "calc/Toolpath3DSquare_Base.h"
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

// Counts progress reports and cancels at a chosen one; counts the polls
// for a cancel between reports and answers one with a cancel when asked to.
class CountingObserver : public kx::Observer_NoProgress {
public:
    std::atomic<int> reports{0};
    std::atomic<int> cancelAt{-1};
    std::atomic<int> polls{0};
    std::atomic<bool> cancelAtNextPoll{false};
    bool SetProgress(int) override
    {
        const int n = reports++;
        return cancelAt.load() < 0 || n < cancelAt.load();
    }
    int PollCancel() override
    {
        ++polls;
        return cancelAtNextPoll.exchange(false) ? 1 : 0;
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

    // Every feed movement against the brute-force height at its XY and its
    // layer's bottom; the number of feed movements checked.
    // A cell's chord error is the oracle's slack of half a cell's diagonal.
    // The heights found are kept per XY while the cutter and mesh stay, so
    // that the orders of the same cells are checked at the cost of one.
    // A strategy that places points between cell centres and takes the
    // nearest cell's height misplaces them by up to half a diagonal more:
    // it passes cellSlack 2.
    int ExpectNoGouge(double cornerRadius, double allowance, double cellSlack = 1.0)
    {
        const double radius = cutter.GetDiameter() / 2.0;
        const double slack = cellSlack * std::hypot(op().GetGridDistanceX(), op().GetGridDistanceY()) / 2.0;
        if (!oracle || oracleKey != std::make_tuple(radius, cornerRadius, slack)) {
            oracle = std::make_unique<CutterOnMesh>(radius, cornerRadius, PlacedTriangles(), slack);
            oracleKey = std::make_tuple(radius, cornerRadius, slack);
            known.clear();
        }
        // Movements lie in the unturned grid frame, also under a strategy angle.
        double ox = 0.0, oy = 0.0;
        op().GetGridOrigin(&ox, &oy, true, false);
        kx::Toolpath3DSquare_Base& tp = toolpath();
        int checked = 0;
        const std::vector<kx::CUTTERMOVEMENT> moves = Movements();
        for (std::size_t i = 0; i < moves.size(); ++i) {
            const kx::CUTTERMOVEMENT& m = moves[i];
            if (m.moveType & kx::kMoveRapid)
                continue;
            const auto key = std::make_pair(m.x - ox, m.y - oy);
            auto found = known.find(key);
            if (found == known.end())
                found = known.emplace(key, oracle->TipHeight(key.first, key.second)).first;
            EXPECT_GE(m.z, found->second - allowance)
                << "movement " << i << " at " << key.first << "," << key.second << " cell " << m.gridRow << ","
                << m.gridColumn << " type " << m.moveType << " layer " << m.layer;
            if (m.layer != 0xFFFF) {
                tp.ComputeLayerBounds(m.layer);
                EXPECT_GE(m.z, tp.GetLayerBottom() - 1e-9) << "movement " << i << " layer " << m.layer;
            }
            ++checked;
            if (::testing::Test::HasFailure())
                break;
        }
        return checked;
    }

    std::unique_ptr<CutterOnMesh> oracle;
    std::tuple<double, double, double> oracleKey;
    std::map<std::pair<double, double>, double> known;
    CountingObserver observer;
    ScopedRegistry registry;
    kx::Cutter cutter;
    kx::MillingMachine machine;
    std::unique_ptr<kx::KxProject> project;
};

} // namespace kxtest
