// The toolpath cache: a byte-exact round trip, files written by hand (as
// another writer or a damaged disk would leave them) that must fail cleanly,
// keeping what earlier records applied, and records that do not fit their
// operation, which are left out with one warning.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "calc/OperationZGrid.h"
#include "calc/Toolpath3D_Base.h"
#include "calc/Toolpath_Parallel.h"
#include "common/ContentHash.h"
#include "files/File_Toolpath.h"
#include "model/Operation.h"
#include "model/ProjectFixture.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"

namespace kx {
namespace {

// Little-endian bytes of a cache, composed field by field.
class CacheBytes {
public:
    // Appends the object representation of the value, so the field width is sizeof(T). Callers
    // name the type wherever a plain literal would pick another width: Put<std::int64_t>(2) writes
    // 8 bytes, Put(2) would write 4 and shift everything behind it.
    template <typename T>
    CacheBytes& Put(T value)
    {
        char b[sizeof(T)];
        std::memcpy(b, &value, sizeof(T));
        bytes.append(b, sizeof(T));
        return *this;
    }
    // Writes 10 bytes, six of magic and four of count. It adds no entry to starts, so the header
    // belongs to no record's hash.
    CacheBytes& Header(int count, const char* magic = "KTPF50")
    {
        bytes.append(magic, 6);
        return Put<std::int32_t>(count);
    }
    // One movement takes 40 bytes: three doubles (24), a float (4), the 32-bit type (4) and four
    // 16-bit fields (8). The size sums and cut positions in the tests depend on this.
    CacheBytes& Movement(double x, double y, double z, std::uint16_t row = 0)
    {
        Put(x).Put(y).Put(z).Put(1.0f).Put<std::int32_t>(0);
        return Put<std::uint16_t>(row).Put<std::uint16_t>(0).Put<std::uint16_t>(0xFFFF).Put<std::uint16_t>(0);
    }
    // A record of kind 3 (parallel) with n movements and a rows x columns grid.
    CacheBytes& Record(int part, int op, int n, int rows, int columns, int kind = 3)
    {
        // Must run before the first field, since the hash in Table covers a record from its head
        // to its last grid cell.
        Begin();
        Put<std::int32_t>(part).Put<std::int32_t>(op).Put<std::int32_t>(kind).Put<std::int64_t>(n);
        for (int k = 0; k < n; ++k)
            Movement(k, 2.0 * k, -0.5 * k, static_cast<std::uint16_t>(k));
        Put<std::int32_t>(rows).Put<std::int32_t>(columns);
        // Cells are numbered through row by row, so cell (r, c) holds 0.25 * (r * columns + c).
        // The tests compute expected grid values from this.
        for (int c = 0; c < rows * columns; ++c)
            Put(0.25 * c);
        return *this;
    }
    // Where the next record starts.
    CacheBytes& Begin()
    {
        starts.push_back(bytes.size());
        return *this;
    }
    // The table after the records: per record the fingerprint of its
    // operation and the hash of its bytes, the table's offset and the tag.
    CacheBytes& Table(const std::vector<std::uint64_t>& sources)
    {
        const std::size_t offset = bytes.size();
        // The table's offset serves as the end of the last record, so record r spans starts[r] to
        // starts[r + 1]. That is why Table comes after all records and is called once per object.
        starts.push_back(offset);
        Put<std::int32_t>(static_cast<std::int32_t>(sources.size()));
        for (std::size_t r = 0; r < sources.size(); ++r) {
            ContentHash h;
            // There may be fewer records than fingerprints. With two records starts holds three
            // entries, so r = 2 fails the check and gets the hash of no bytes instead of reading
            // past the end of starts.
            if (r + 1 < starts.size())
                h.Add(bytes.data() + starts[r], starts[r + 1] - starts[r]);
            Put(sources[r]).Put(h.Value());
        }
        Put<std::uint64_t>(offset);
        bytes.append(File_Toolpath::kSourceTag, 8);
        return *this;
    }
    std::string bytes;
    std::vector<std::size_t> starts;
};

// Gives each test a project with at least three operations on part 0, a directory of its own and a
// scripted user interface whose messages can be counted. Calculate stands in for a real
// calculation, and Save and Load go through the cache file.
class ToolpathCache : public kxtest::ProjectFixture {
protected:
    void SetUp() override
    {
        ProjectFixture::SetUp();
        LoadBox(0, 0, 0, 30, 20, 10);
        // The tests address operations 0 to 2 and write a count of 3 into their headers, so the
        // project has to have exactly that many for those files to match.
        while (part()->GetNumberOfOperations() < 3)
            part()->AddOperation3D(&cutter);
        file = (dir / "job.kxj.ktp").string();
    }
    // The grid of the operation's size, as a calculation makes it.
    void GridSize(int index, int* rows, int* columns) { op(index)->GetZGridSize(rows, columns, false); }
    // Fills an operation with n movements and a full grid, replacing what it had. The ASSERT
    // inside returns only from this helper, not from the calling test.
    void Calculate(int index, int n)
    {
        Toolpath3D_Base& t = *op(index)->GetToolpath();
        t.ClearMovements();
        // Values such as 0.1 * k and multiples of the double just above 3 have no short exact
        // form, so storing them as float or rounded text would change bytes. Adding index makes
        // the x values differ between operations.
        for (int k = 0; k < n; ++k)
            t.AddMovement(0.1 * k + index, -1.0 / (k + 1), std::nextafter(3.0, 4.0) * k, (k % 3) & kMoveRapid);
        const CUTTERMOVEMENT none{};
        t.AppendMovementCopies(&none, 0);
        int rows = 0, columns = 0;
        GridSize(index, &rows, &columns);
        ASSERT_TRUE(op(index)->GetZGrid()->Create(rows, columns, 0.0, true));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                op(index)->GetZGrid()->Set(r, c, r * 1000.0 + c + 1e-13);
    }
    std::vector<std::uint64_t> Sources() { return File_Toolpath::Fingerprints(*project); }
    // Save and Load each construct a new File_Toolpath, so nothing but the file itself carries
    // data from one to the other.
    bool Save() { return File_Toolpath(file, project.get(), nullptr).Save(); }
    bool Load() { return File_Toolpath(file, project.get(), nullptr).Load(); }

    kxtest::TempDir dir;
    kxtest::ScriptedUserInterface ui;
    std::string file;
};

TEST_F(ToolpathCache, RoundTripsBitExactAndAnUncalculatedOperationStillNeedsCalculation)
{
    // Operation 1 is deliberately left uncalculated between two calculated ones, so its empty
    // record has to be read through to reach operation 2.
    Calculate(0, 25003);
    Calculate(2, 3);
    ASSERT_TRUE(Save());
    const std::string first = kxtest::ReadFileBytes(file);
    // Header, then three records: 20 + 40 N + 8 + 8 cells each; then the
    // table: 4 + 16 per record + 16.
    auto cells = [&](int i) { return op(i)->GetZGrid()->GetRowCount() * op(i)->GetZGrid()->GetColumnCount(); };
    EXPECT_EQ(first.size(), 10u + (28 + 40 * 25003 + 8 * cells(0)) + (28 + 0 + 8 * cells(1)) +
                                (28 + 40 * 3 + 8 * cells(2)) + (4 + 16 * 3 + 16));
    EXPECT_EQ(first.substr(0, 6), "KTPF50");
    EXPECT_EQ(first.substr(first.size() - 8), "KTPFSRC1");

    // Drops the movements and grids in memory, so whatever is found after Load must have come from
    // the file.
    for (int i = 0; i < 3; ++i) {
        op(i)->GetToolpath()->Invalidate(true);
        op(i)->GetZGrid()->Free();
    }
    ASSERT_TRUE(Load());
    EXPECT_EQ(op(0)->GetToolpath()->GetMovementCount(), 25003);
    EXPECT_FALSE(op(0)->GetToolpath()->IsModified());
    // An empty record must not mark the toolpath as up to date, or the operation would pass for
    // calculated with no movements.
    EXPECT_TRUE(op(1)->GetToolpath()->IsModified());
    EXPECT_EQ(op(1)->GetToolpath()->GetMovementCount(), 0);
    EXPECT_FALSE(op(1)->GetZGrid()->IsModified());
    // Saving what was loaded and comparing whole files checks every coordinate, flag and grid cell
    // bit for bit, without comparing fields one by one.
    ASSERT_TRUE(Save());
    EXPECT_EQ(kxtest::ReadFileBytes(file), first);
}

TEST_F(ToolpathCache, AMissingFileLoadsNothingAndSucceeds)
{
    Calculate(0, 4);
    // Nothing was saved, so the file does not exist. Load reports success and leaves the four
    // movements in place.
    EXPECT_TRUE(Load());
    EXPECT_EQ(op(0)->GetToolpath()->GetMovementCount(), 4);
}

TEST_F(ToolpathCache, BadFilesFailAndKeepWhatEarlierRecordsApplied)
{
    int rows = 0, columns = 0;
    GridSize(0, &rows, &columns);
    const std::string header = CacheBytes().Header(3).bytes;
    // The good first record, its bytes starting after the header.
    auto withGood = [&] {
        CacheBytes c;
        // The header is assigned straight to bytes, so starts stays empty until Record notes
        // offset 10 as the start of record 0.
        c.bytes = header;
        c.Record(0, 0, 2, rows, columns);
        return c;
    };
    // Only the 20-byte head of a record, so that a case can claim a movement count without
    // supplying the movements.
    auto head = [](int op, int kind, std::int64_t n) {
        return CacheBytes().Put<std::int32_t>(0).Put<std::int32_t>(op).Put<std::int32_t>(kind).Put<std::int64_t>(n).bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool firstApplied; // the first record (operation 0) replaced
    };
    // Taken once, before any Calculate, and used for every case. This relies on the fingerprints
    // staying the same when Calculate replaces movements and grids; otherwise the good first
    // record would not be applied.
    const std::vector<std::uint64_t> sources = Sources();
    // Appends the damaged record behind the good one. Begin marks its start so that the table
    // holds the correct hash of the damaged bytes, and the failure has to come from the record's
    // structure. The parameter is a copy, so good can be reused.
    auto tail = [&](CacheBytes c, const std::string& more) {
        c.Begin();
        c.bytes += more;
        return c.Table(sources).bytes;
    };
    const CacheBytes good = withGood();
    const std::string second = CacheBytes().Record(0, 1, 5, 1, 1).bytes;
    // Several sizes are chosen to defeat simple checks. 2^59 movements of 40 bytes exceed 64 bits,
    // 100000 x 100000 cells exceed 32 bits, and -2 x -4 gives a positive 8. The grid cut keeps
    // head, two movements, grid size and 5 of 16 cells; the movement cut ends halfway through the
    // second movement.
    const std::vector<Case> cases = {
        {"another magic", CacheBytes().Header(3, "KTPF49").Record(0, 0, 2, rows, columns).Table(sources).bytes, false},
        {"fewer than ten bytes", std::string("KTPF50\x03\0", 8), false},
        {"another operation count", CacheBytes().Header(2).Record(0, 0, 2, rows, columns).Table(sources).bytes, false},
        {"kind 9", tail(good, CacheBytes().Record(0, 1, 2, 1, 1, 9).bytes), true},
        {"kind 0 on a 3D operation", tail(good, CacheBytes().Record(0, 1, 0, 0, 0, 0).bytes), true},
        {"operation out of range", tail(good, CacheBytes().Record(0, 3, 1, 1, 1).bytes), true},
        {"cut short in the grid", tail(good, CacheBytes().Record(0, 1, 2, 4, 4).bytes.substr(0, 20 + 80 + 8 + 40)), true},
        {"cut short in the movements", tail(good, second.substr(0, 20 + 60)), true},
        {"a movement count far beyond the file", tail(good, head(1, 3, std::int64_t{1} << 59)), true},
        {"a negative movement count", tail(good, head(1, 3, -1)), true},
        {"rows times columns beyond the file",
         tail(good, head(1, 3, 0) + CacheBytes().Put<std::int32_t>(100000).Put<std::int32_t>(100000).bytes), true},
        {"negative rows",
         tail(good, head(1, 3, 0) + CacheBytes().Put<std::int32_t>(-2).Put<std::int32_t>(-4).Put(1.0).Put(1.0).bytes),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restored for every case, since the previous one may have replaced operation 0. The
        // counts 4 and 6 differ from the 2 and 5 in the files, so a count tells where the
        // movements came from.
        Calculate(0, 4);
        Calculate(1, 6);
        const Toolpath3D_Base* before1 = op(1)->GetToolpath();
        kxtest::WriteFileBytes(file, c.bytes);
        EXPECT_FALSE(Load());
        if (c.firstApplied) {
            ASSERT_EQ(op(0)->GetToolpath()->GetMovementCount(), 2);
            EXPECT_EQ(op(0)->GetToolpath()->GetMovement(1).y, 2.0);
            EXPECT_EQ(op(0)->GetZGrid()->GetRowCount(), rows);
            // Cell (1, 2) is number columns + 2 in row order, so this also catches swapped rows
            // and columns.
            EXPECT_EQ(op(0)->GetZGrid()->Get(1, 2), 0.25 * (columns + 2));
        } else {
            EXPECT_EQ(op(0)->GetToolpath()->GetMovementCount(), 4);
        }
        // Comparing the pointer as well as the count shows that the toolpath object itself was not
        // exchanged.
        EXPECT_EQ(op(1)->GetToolpath(), before1);
        EXPECT_EQ(op(1)->GetToolpath()->GetMovementCount(), 6);
        EXPECT_TRUE(ui.shown().empty());
    }
}

// Records whose structure reads but whose content does not fit the
// operation, or that were made from something else, are left out: the
// operation keeps what it had and is calculated again, the other records
// load, and one warning names the project.
TEST_F(ToolpathCache, RecordsThatDoNotFitTheirOperationAreLeftOutWithOneWarning)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    int rows = 0, columns = 0;
    GridSize(1, &rows, &columns);
    // Operation 1's record with one movement changed by the given edit.
    std::size_t changedByte = 0;
    struct Case {
        const char* name;
        std::function<void(CacheBytes&, std::vector<std::uint64_t>&)> make;
    };
    // Writes a record of two movements for operation 1, where only the second movement, the kind
    // and the grid size vary. The two 32-bit zeros fill the same 8 bytes as the four 16-bit fields
    // in Movement.
    auto record = [&](CacheBytes& c, int kind, double y, float feed, std::int32_t type, int r, int cols) {
        c.Begin();
        c.Put<std::int32_t>(0).Put<std::int32_t>(1).Put<std::int32_t>(kind).Put<std::int64_t>(2);
        c.Put(1.0).Put(2.0).Put(3.0).Put(1.0f).Put<std::int32_t>(0).Put<std::uint32_t>(0).Put<std::uint32_t>(0);
        c.Put(4.0).Put(y).Put(6.0).Put(feed).Put<std::int32_t>(type).Put<std::uint32_t>(0).Put<std::uint32_t>(0);
        c.Put<std::int32_t>(r).Put<std::int32_t>(cols);
        for (int k = 0; k < r * cols; ++k)
            c.Put(0.5);
    };
    const std::vector<Case> cases = {
        {"a coordinate that is not finite", [&](CacheBytes& c, auto&) { record(c, 3, nan, 1.0f, 0, rows, columns); }},
        {"a feed factor that is not finite",
         [&](CacheBytes& c, auto&) { record(c, 3, 5.0, std::numeric_limits<float>::quiet_NaN(), 0, rows, columns); }},
        {"the rotary flag on a part without the rotation axis",
         [&](CacheBytes& c, auto&) { record(c, 3, 5.0, 1.0f, kMoveRotary, rows, columns); }},
        {"an unknown movement type", [&](CacheBytes& c, auto&) { record(c, 3, 5.0, 1.0f, 64, rows, columns); }},
        {"a 1 x 1 grid", [&](CacheBytes& c, auto&) { record(c, 3, 5.0, 1.0f, 0, 1, 1); }},
        {"another strategy's kind", [&](CacheBytes& c, auto&) { record(c, 6, 5.0, 1.0f, 0, rows, columns); }},
        {"made from another project", [&](CacheBytes& c, std::vector<std::uint64_t>& sources) {
             record(c, 3, 5.0, 1.0f, 0, rows, columns);
             // One flipped bit makes the stored fingerprint differ from the project's. Table runs
             // later, so the hash of the record's bytes still matches and only the fingerprint can
             // reject it.
             sources[1] ^= 1;
         }},
        {"bytes changed after writing", [&](CacheBytes& c, auto&) {
             record(c, 3, 5.0, 1.0f, 0, rows, columns);
             // Byte 30 is 20 bytes of head plus 10, inside the first movement's y. Flipping 0x10
             // there turns 2.0 into about 2.0000000005, still a finite and plausible coordinate,
             // so only the hash reveals it. starts.back() is this record only until the next one
             // is added.
             changedByte = c.starts.back() + 30;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Calculate(0, 4);
        Calculate(1, 6);
        Calculate(2, 3);
        const Toolpath3D_Base* before1 = op(1)->GetToolpath();
        int rows0 = 0, columns0 = 0;
        GridSize(0, &rows0, &columns0);
        CacheBytes bytes = CacheBytes().Header(3);
        bytes.Record(0, 0, 2, rows0, columns0);
        std::vector<std::uint64_t> sources = Sources();
        changedByte = 0;
        c.make(bytes, sources);
        // An empty record behind the rejected one. Operation 2 going from 3 movements to 0 shows
        // that reading went on past operation 1.
        bytes.Record(0, 2, 0, 0, 0);
        bytes.Table(sources);
        // Has to follow Table, which would otherwise hash the changed byte and make the record
        // match again.
        if (changedByte > 0)
            bytes.bytes[changedByte] ^= 0x10;
        kxtest::WriteFileBytes(file, bytes.bytes);
        // The messages of earlier cases remain in ui, so each case counts from here.
        const std::size_t shown = ui.shown().size();
        EXPECT_TRUE(Load());
        EXPECT_EQ(op(1)->GetToolpath(), before1);
        EXPECT_EQ(op(1)->GetToolpath()->GetMovementCount(), 6);
        EXPECT_EQ(op(0)->GetToolpath()->GetMovementCount(), 2);
        EXPECT_EQ(op(2)->GetToolpath()->GetMovementCount(), 0);
        ASSERT_EQ(ui.shown().size(), shown + 1);
        EXPECT_NE(ui.shown().back().text.find(dir.path().string()), std::string::npos) << ui.shown().back().text;
        // The surrounding spaces keep a 1 that is part of a longer number or a path name from
        // matching.
        EXPECT_NE(ui.shown().back().text.find(" 1 "), std::string::npos) << ui.shown().back().text;
        EXPECT_EQ(ui.shown().back().style, unsigned(kMsgOk | kMsgIconWarning));
    }
}

// A cache without the table says nothing about what it was made from:
// nothing of it is used.
TEST_F(ToolpathCache, ACacheWithoutFingerprintsLoadsNothing)
{
    Calculate(0, 4);
    ASSERT_TRUE(Save());
    const std::string bytes = kxtest::ReadFileBytes(file);
    // Cuts off the 68 bytes of the table for three records: 4 for the count, 48 for the entries,
    // 16 for offset and tag. Header and records stay intact.
    kxtest::WriteFileBytes(file, bytes.substr(0, bytes.size() - (4 + 16 * 3 + 16)));
    op(0)->GetToolpath()->Invalidate(true);
    // Leaving everything out is not an error: Load returns true, and the operation stays marked
    // for calculation.
    EXPECT_TRUE(Load());
    EXPECT_TRUE(op(0)->GetToolpath()->IsModified());
    EXPECT_EQ(op(0)->GetToolpath()->GetMovementCount(), 0);
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_NE(ui.shown().back().text.find(" 1 "), std::string::npos) << ui.shown().back().text;
}

} // namespace
} // namespace kx
