#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "calc/CutterZGrid.h"

namespace kx {
namespace {

CutterShape Ball(double diameter)
{
    CutterShape s;
    s.type = 3;
    s.diameter = diameter;
    return s;
}

int Leaves(const RowIntervalNode& node)
{
    return node.HasChildren() ? Leaves(*node.LeftChild()) + Leaves(*node.RightChild()) : 1;
}

TEST(RowIntervalTree, GroupsHalfRowsByTheirDistanceFromTheEdge)
{
    CutterZGrid small(nullptr);
    ASSERT_EQ(small.BuildShape(21, 21, 0.1, 0.1, Ball(2.0), false), 0);
    EXPECT_EQ(small.GetTree().GetHalfRows(), 11);
    EXPECT_FALSE(small.GetTree().GetRoot().HasChildren()) << "fewer than 12 half-rows: the root narrows itself";

    CutterZGrid large(nullptr);
    ASSERT_EQ(large.BuildShape(101, 101, 0.1, 0.1, Ball(10.0), false), 0);
    const RowIntervalNode& root = large.GetTree().GetRoot();
    ASSERT_TRUE(root.HasChildren());
    EXPECT_EQ(root.LeftChild()->LastHalfRow() + 1, root.RightChild()->FirstHalfRow());
    EXPECT_GT(Leaves(root), 2);
}

TEST(RowIntervalTree, FootprintsFollowTheCutter)
{
    CutterZGrid grid(nullptr);
    ASSERT_EQ(grid.BuildShape(31, 31, 0.1, 0.1, Ball(3.0), false), 0);
    const RowIntervalTree& tree = grid.GetTree();
    for (int i = 0; i < tree.GetHalfRows(); ++i) {
        const int w = tree.HalfWidth(i);
        EXPECT_EQ(tree.FootprintFirst(i), 15 - w);
        EXPECT_EQ(tree.FootprintLast(i), 15 + w);
        for (int c = 0; c < 31; ++c)
            EXPECT_EQ(grid.Get(i, c) != std::numeric_limits<double>::lowest(), c >= 15 - w && c <= 15 + w);
    }
    EXPECT_EQ(tree.HalfWidth(15), 15);
}

// Over a row equal to the centre height everywhere each side narrows to the
// column beside the centre; a half-row that reaches no further keeps its
// range.
TEST(RowIntervalTree, ALevelRowNarrowsToTheColumnBesideTheCentre)
{
    CutterZGrid grid(nullptr);
    ASSERT_EQ(grid.BuildShape(31, 31, 0.1, 0.1, Ball(3.0), false), 0);
    const RowIntervalTree& tree = grid.GetTree();
    std::vector<double> row(61, 2.5);
    RowIntervalQuery query;
    ASSERT_TRUE(query.BeginQueries(tree, 15));
    query.SetGeometryOffset(30 - 15);
    query.ResetClipRanges(0, 30);
    query.BeginCell(-100.0);
    query.NarrowLeft(row.data(), 2.5);
    query.NarrowRight(row.data(), 2.5);
    for (int i = 0; i < tree.GetHalfRows(); ++i) {
        if (tree.HalfWidth(i) < 2) {
            EXPECT_EQ(query.LeftStart(i), tree.FootprintFirst(i)) << i;
            continue;
        }
        EXPECT_EQ(query.LeftStart(i), 14) << i;
        EXPECT_EQ(query.LeftEnd(i), 14) << i;
        EXPECT_EQ(query.RightStart(i), 16) << i;
        EXPECT_EQ(query.RightEnd(i), 16) << i;
    }
}

// A slope rising to the left: the contact lies where the ball's side is as
// steep as the slope, and the narrowed range keeps it and drops part of the
// footprint.
TEST(RowIntervalTree, ASlopeKeepsOnlyColumnsNearTheContact)
{
    CutterZGrid grid(nullptr);
    ASSERT_EQ(grid.BuildShape(31, 31, 0.1, 0.1, Ball(3.0), false), 0);
    const RowIntervalTree& tree = grid.GetTree();
    std::vector<double> row(61);
    for (int c = 0; c < 61; ++c)
        row[c] = -0.1 * c; // slope 1, rising to the left
    RowIntervalQuery query;
    ASSERT_TRUE(query.BeginQueries(tree, 15));
    query.SetGeometryOffset(30 - 15);
    query.ResetClipRanges(0, 30);
    query.BeginCell(-100.0);
    query.NarrowLeft(row.data(), row[30]);
    const int centre = 15;
    for (int i = 0; i < tree.GetHalfRows(); ++i) {
        // The best column by examining all of them.
        int best = centre;
        double bestValue = grid.Get(i, centre) + row[30];
        for (int c = tree.FootprintFirst(i); c < centre; ++c) {
            const double v = grid.Get(i, c) + row[15 + c];
            if (v > bestValue) {
                bestValue = v;
                best = c;
            }
        }
        if (best != centre) {
            EXPECT_LE(query.LeftStart(i), best) << i;
            EXPECT_GE(query.LeftEnd(i), best) << i;
        }
        // The inner group of half-rows shares footprints wide enough to drop
        // columns from both ends.
        if (i >= 8) {
            EXPECT_LE(query.LeftEnd(i) - query.LeftStart(i) + 1, 3) << i;
        }
    }
}

} // namespace
} // namespace kx
