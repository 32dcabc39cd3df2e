// The toolpath cache: a byte-exact round trip, and files written by hand
// (as another writer or a damaged disk would leave them) that must fail
// cleanly, keeping what earlier records applied.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "calc/OperationZGrid.h"
#include "calc/Toolpath3D_Base.h"
#include "calc/Toolpath_Parallel.h"
#include "files/File_Toolpath.h"
#include "model/Operation.h"
#include "model/ProjectFixture.h"
#include "support/TempDir.h"

namespace kx {
namespace {

// Little-endian bytes of a cache, composed field by field.
class CacheBytes {
public:
    template <typename T>
    CacheBytes& Put(T value)
    {
        char b[sizeof(T)];
        std::memcpy(b, &value, sizeof(T));
        bytes.append(b, sizeof(T));
        return *this;
    }
    CacheBytes& Header(int count, const char* magic = "KTPF50")
    {
        bytes.append(magic, 6);
        return Put<std::int32_t>(count);
    }
    CacheBytes& Movement(double x, double y, double z, std::uint16_t row = 0)
    {
        Put(x).Put(y).Put(z).Put(1.0f).Put<std::int32_t>(0);
        return Put<std::uint16_t>(row).Put<std::uint16_t>(0).Put<std::uint16_t>(0xFFFF).Put<std::uint16_t>(0);
    }
    // A record of kind 3 (parallel) with n movements and a rows x columns grid.
    CacheBytes& Record(int part, int op, int n, int rows, int columns, int kind = 3)
    {
        Put<std::int32_t>(part).Put<std::int32_t>(op).Put<std::int32_t>(kind).Put<std::int64_t>(n);
        for (int k = 0; k < n; ++k)
            Movement(k, 2.0 * k, -0.5 * k, static_cast<std::uint16_t>(k));
        Put<std::int32_t>(rows).Put<std::int32_t>(columns);
        for (int c = 0; c < rows * columns; ++c)
            Put(0.25 * c);
        return *this;
    }
    std::string bytes;
};

class ToolpathCache : public kxtest::ProjectFixture {
protected:
    void SetUp() override
    {
        ProjectFixture::SetUp();
        LoadBox(0, 0, 0, 30, 20, 10);
        while (part()->GetNumberOfOperations() < 3)
            part()->AddOperation3D(&cutter);
        file = (dir / "job.kxj.ktp").string();
    }
    void Calculate(int index, int n, int rows, int columns)
    {
        Toolpath3D_Base& t = *op(index)->GetToolpath();
        t.ClearMovements();
        for (int k = 0; k < n; ++k)
            t.AddMovement(0.1 * k + index, -1.0 / (k + 1), std::nextafter(3.0, 4.0) * k, k % 3);
        const CUTTERMOVEMENT none{};
        t.AppendMovementCopies(&none, 0);
        ASSERT_TRUE(op(index)->GetZGrid()->Create(rows, columns, 0.0, true));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                op(index)->GetZGrid()->Set(r, c, r * 1000.0 + c + 1e-13);
    }
    bool Save() { return File_Toolpath(file, project.get(), nullptr).Save(); }
    bool Load() { return File_Toolpath(file, project.get(), nullptr).Load(); }

    kxtest::TempDir dir;
    std::string file;
};

TEST_F(ToolpathCache, RoundTripsBitExactAndAnUncalculatedOperationStillNeedsCalculation)
{
    Calculate(0, 25003, 7, 5);
    Calculate(2, 3, 2, 9);
    ASSERT_TRUE(Save());
    const std::string first = kxtest::ReadFileBytes(file);
    // Header, then three records: 20 + 40 N + 8 + 8 cells each.
    EXPECT_EQ(first.size(), 10u + (28 + 40 * 25003 + 8 * 35) + (28 + 0 + 8 * op(1)->GetZGrid()->GetRowCount() *
                                                                         op(1)->GetZGrid()->GetColumnCount()) +
                                (28 + 40 * 3 + 8 * 18));
    EXPECT_EQ(first.substr(0, 6), "KTPF50");

    for (int i = 0; i < 3; ++i) {
        op(i)->GetToolpath()->Invalidate(true);
        op(i)->GetZGrid()->Free();
    }
    ASSERT_TRUE(Load());
    EXPECT_EQ(op(0)->GetToolpath()->GetMovementCount(), 25003);
    EXPECT_FALSE(op(0)->GetToolpath()->IsModified());
    EXPECT_TRUE(op(1)->GetToolpath()->IsModified());
    EXPECT_EQ(op(1)->GetToolpath()->GetMovementCount(), 0);
    EXPECT_FALSE(op(1)->GetZGrid()->IsModified());
    ASSERT_TRUE(Save());
    EXPECT_EQ(kxtest::ReadFileBytes(file), first);
}

TEST_F(ToolpathCache, AMissingFileLoadsNothingAndSucceeds)
{
    Calculate(0, 4, 2, 2);
    EXPECT_TRUE(Load());
    EXPECT_EQ(op(0)->GetToolpath()->GetMovementCount(), 4);
}

TEST_F(ToolpathCache, BadFilesFailAndKeepWhatEarlierRecordsApplied)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const CacheBytes good = CacheBytes().Record(0, 0, 2, 2, 3);
    struct Case {
        const char* name;
        std::string bytes;
        bool firstApplied; // the first record (operation 0) replaced
    };
    const std::vector<Case> cases = {
        {"another magic", CacheBytes().Header(3, "KTPF49").Record(0, 0, 2, 2, 3).bytes, false},
        {"fewer than ten bytes", std::string("KTPF50\x03\0", 8), false},
        {"another operation count", CacheBytes().Header(2).Record(0, 0, 2, 2, 3).bytes, false},
        {"kind 9", CacheBytes().Header(3).bytes + good.bytes + CacheBytes().Record(0, 1, 2, 1, 1, 9).bytes, true},
        {"kind 0 on a 3D operation", CacheBytes().Header(3).bytes + good.bytes + CacheBytes().Record(0, 1, 0, 0, 0, 0).bytes,
         true},
        {"operation out of range", CacheBytes().Header(3).bytes + good.bytes + CacheBytes().Record(0, 3, 1, 1, 1).bytes,
         true},
        {"cut short in the grid",
         (CacheBytes().Header(3).bytes + good.bytes + CacheBytes().Record(0, 1, 2, 4, 4).bytes).substr(0, 10 + good.bytes.size() + 20 + 80 + 8 + 40),
         true},
        {"cut short in the movements",
         (CacheBytes().Header(3).bytes + good.bytes + CacheBytes().Record(0, 1, 5, 1, 1).bytes).substr(0, 10 + good.bytes.size() + 20 + 60),
         true},
        {"a movement count far beyond the file",
         CacheBytes().Header(3).bytes + good.bytes + CacheBytes().Put<std::int32_t>(0).Put<std::int32_t>(1).Put<std::int32_t>(3).Put<std::int64_t>(std::int64_t{1} << 59).bytes,
         true},
        {"a negative movement count",
         CacheBytes().Header(3).bytes + good.bytes + CacheBytes().Put<std::int32_t>(0).Put<std::int32_t>(1).Put<std::int32_t>(3).Put<std::int64_t>(-1).bytes,
         true},
        {"rows times columns beyond the file",
         CacheBytes().Header(3).bytes + good.bytes + CacheBytes().Record(0, 1, 0, 0, 0).bytes.substr(0, 20) +
             CacheBytes().Put<std::int32_t>(100000).Put<std::int32_t>(100000).bytes,
         true},
        {"negative rows",
         CacheBytes().Header(3).bytes + good.bytes + CacheBytes().Record(0, 1, 0, 0, 0).bytes.substr(0, 20) +
             CacheBytes().Put<std::int32_t>(-2).Put<std::int32_t>(-4).Put(1.0).Put(1.0).bytes,
         true},
        {"a coordinate that is not finite",
         CacheBytes().Header(3).bytes + good.bytes + CacheBytes().Put<std::int32_t>(0).Put<std::int32_t>(1).Put<std::int32_t>(3).Put<std::int64_t>(1).Movement(1.0, nan, 0.0).Put<std::int32_t>(0).Put<std::int32_t>(0).bytes,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Calculate(0, 4, 3, 3);
        Calculate(1, 6, 2, 2);
        const Toolpath3D_Base* before1 = op(1)->GetToolpath();
        kxtest::WriteFileBytes(file, c.bytes);
        EXPECT_FALSE(Load());
        if (c.firstApplied) {
            ASSERT_EQ(op(0)->GetToolpath()->GetMovementCount(), 2);
            EXPECT_EQ(op(0)->GetToolpath()->GetMovement(1).y, 2.0);
            EXPECT_EQ(op(0)->GetZGrid()->GetRowCount(), 2);
            EXPECT_EQ(op(0)->GetZGrid()->Get(1, 2), 0.25 * 5);
        } else {
            EXPECT_EQ(op(0)->GetToolpath()->GetMovementCount(), 4);
        }
        EXPECT_EQ(op(1)->GetToolpath(), before1);
        EXPECT_EQ(op(1)->GetToolpath()->GetMovementCount(), 6);
        EXPECT_EQ(op(1)->GetZGrid()->GetRowCount(), 2);
    }
}

} // namespace
} // namespace kx
