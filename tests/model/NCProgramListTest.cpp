/*
 * Checks the list of NC program files: adding, dropping, deleting, sorting, and writing entries to
 * text and back. The list asks its Owner to turn part and operation addresses into indexes and
 * back, and FakeProject plays that role with lists the tests can edit. Entries that are marked or
 * whose part or operation has gone keep their place until the next GetCount, so indexes hold until
 * then. A list without an owner also works when no parts are involved.
 */
#include "model/NCProgramList.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace kx {
namespace {

namespace fs = std::filesystem;

// Parts and operations stand for themselves by address; the project holds
// them in lists that the tests change.
struct FakeProject : NCProgramList::Owner {
    // Runs parallel to partIds: both must have the same length and be edited together, since an
    // index found in one is used in the other.
    std::vector<std::vector<int>> parts; // one list of operation ids per part
    std::vector<Part*> partIds;
    int IndexOfPart(const Part* part) const override
    {
        // A null part is not in the list and gives -1, which the other lookups pass on as not
        // found.
        const auto at = std::find(partIds.begin(), partIds.end(), part);
        return at == partIds.end() ? -1 : static_cast<int>(at - partIds.begin());
    }
    int IndexOfOperation(const Part* part, const Operation_Base* operation) const override
    {
        const int p = IndexOfPart(part);
        if (p < 0)
            return -1;
        for (std::size_t i = 0; i < parts[p].size(); ++i)
            if (Op(parts[p][i]) == operation)
                return static_cast<int>(i);
        return -1;
    }
    Part* GetPartAt(int index) const override
    {
        return index >= 0 && index < static_cast<int>(partIds.size()) ? partIds[index] : nullptr;
    }
    Operation_Base* GetOperationAt(const Part* part, int index) const override
    {
        const int p = IndexOfPart(part);
        return p >= 0 && index >= 0 && index < static_cast<int>(parts[p].size()) ? Op(parts[p][index]) : nullptr;
    }
    // Makes a distinct, non-null address from an id; id 1 gives 0x1010. No object lies there, so
    // these pointers may be compared but not followed.
    static Operation_Base* Op(int id) { return reinterpret_cast<Operation_Base*>(static_cast<std::intptr_t>(0x1000 + id * 16)); }
    static Part* PartId(int id) { return reinterpret_cast<Part*>(static_cast<std::intptr_t>(0x9000 + id * 16)); }
    FakeProject()
    {
        partIds = {PartId(0), PartId(1), PartId(2)};
        parts = {{0, 1}, {2}, {3, 4, 5}};
    }
};

TEST(NCProgramList, SameFileKeepsOneEntry)
{
    kxtest::TempDir dir;
    kxtest::WriteFileBytes(dir / "a.nc", "G0\n");
    // The test treats this as a second file beside a.nc, so it needs a file system that tells
    // upper case from lower case.
    kxtest::WriteFileBytes(dir / "A.NC", "G0\n");
    FakeProject project;
    NCProgramList list(&project);
    const std::string a = (dir / "a.nc").string();
    EXPECT_EQ(list.Add(a, nullptr, nullptr, 1, false), 0);
    // The same path with the other separator, or through another spelling
    // of the folder, is the same file.
    std::string backslashed = a;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    // Returns the index of the existing entry instead of adding one.
    EXPECT_EQ(list.Add(backslashed, project.PartId(1), project.Op(2), 2, true), 0);
    EXPECT_EQ(list.Add((dir / "." / "a.nc").string(), project.PartId(1), project.Op(2), 3, true), 0);
    // A path in another case names another file here.
    EXPECT_EQ(list.Add((dir / "A.NC").string(), nullptr, nullptr, 1, false), 1);
    // A file that does not exist gets an entry too, and the next call finds it again although its
    // separators differ.
    EXPECT_EQ(list.Add("/nc/missing.nc", nullptr, nullptr, 1, false), 2);
    EXPECT_EQ(list.Add("\\nc\\missing.nc", nullptr, nullptr, 1, false), 2);
    ASSERT_EQ(list.GetCount(), 3);
    // Adding a known file overwrites its part, operation and number with those of the last call,
    // but the file name keeps its first spelling.
    EXPECT_EQ(list.GetAt(0)->GetNumber(), 3);
    EXPECT_EQ(list.GetAt(0)->GetPart(), project.PartId(1));
    EXPECT_EQ(list.GetAt(0)->GetFileName(), a);
}

TEST(NCProgramList, StaleEntriesLeaveAtTheNextCount)
{
    FakeProject project;
    NCProgramList list(&project);
    list.Add("/nc/p0.nc", project.PartId(0), project.Op(1), 1, false);
    list.Add("/nc/p1.nc", project.PartId(1), project.Op(2), 1, false);
    list.Add("/nc/none.nc", nullptr, nullptr, 1, false);
    list.Add("/nc/p2.nc", project.PartId(2), project.Op(4), 1, false);
    // Has a part but no operation, so it depends only on that part and survives as long as the
    // part does.
    list.Add("/nc/gone.nc", project.PartId(2), nullptr, 1, false);
    ASSERT_EQ(list.GetCount(), 5);
    project.partIds.erase(project.partIds.begin() + 1); // part 1 removed
    project.parts.erase(project.parts.begin() + 1);
    // After the erase above, index 1 is the former part 2.
    project.parts[1] = {3, 5};                          // operation 4 removed
    EXPECT_TRUE(list.MarkDeleted(0));
    EXPECT_FALSE(list.MarkDeleted(5));
    // A marked entry keeps its index but gives an empty text.
    EXPECT_EQ(list.GetEntryText(0), "");
    // The count drops three of the five entries: the marked one, the one whose part has gone, and
    // the one whose operation 4 has gone. The entry without a part and the one with only a part
    // move up to 0 and 1.
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(0)->GetFileName(), "/nc/none.nc");
    EXPECT_EQ(list.GetAt(1)->GetFileName(), "/nc/gone.nc");
    EXPECT_EQ(list.GetAt(2), nullptr);
    EXPECT_EQ(list.GetAt(-1), nullptr);
}

TEST(NCProgramList, DeleteFileRemovesFileAndEntry)
{
    kxtest::TempDir dir;
    kxtest::WriteFileBytes(dir / "x.nc", "M30\n");
    NCProgramList list(nullptr);
    list.Add((dir / "x.nc").string(), nullptr, nullptr, 1, false);
    list.Add((dir / "never.nc").string(), nullptr, nullptr, 1, false);
    EXPECT_FALSE(list.DeleteFile(7));
    EXPECT_TRUE(list.DeleteFile(0));
    EXPECT_FALSE(fs::exists(dir / "x.nc"));
    // Index 1 still means the second entry, because the first, though deleted, stays in place
    // until the count below.
    EXPECT_FALSE(list.DeleteFile(1)); // no file, but the entry goes
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(NCProgramList, PropertiesText)
{
    kxtest::TempDir dir;
    kxtest::WriteFileBytes(dir / "t.nc", "M30\n");
    fs::last_write_time(dir / "t.nc", fs::file_time_type::clock::now());
    FakeProject project;
    NCProgramList list(&project);
    list.Add((dir / "t.nc").string(), nullptr, nullptr, 1, false);
    list.Add("/nc/b.nc", project.PartId(2), nullptr, 4, true);
    const std::int64_t fileTime = list.GetAt(0)->GetFileTime();
    EXPECT_GT(fileTime, 1600000000);
    // Fields are part index, operation index, number, the flag given to Add as 0 or 1, and file
    // time. Without a part and an operation both indexes are written as 0.
    EXPECT_EQ(list.GetEntryText(0), "Part0,Operation0,#1,0," + std::to_string(fileTime));
    EXPECT_EQ(list.GetEntryText(9), "");

    list.SetEntryFromText(0, "Part2,Operation1,#3,1,1000000000");
    EXPECT_EQ(list.GetEntryText(0), "Part2,Operation1,#3,1,1000000000");
    // Index 1 in part 2's list of 3, 4, 5 is operation 4.
    EXPECT_EQ(list.GetAt(0)->GetOperation(), project.Op(4));
    // Out-of-range indexes keep part and operation; a text with fewer
    // fields changes nothing.
    list.SetEntryFromText(0, "Part9,Operation0,#5,0,7");
    EXPECT_EQ(list.GetEntryText(0), "Part2,Operation1,#5,0,7");
    // Four fields where five are needed, so not even the number 6 is taken over.
    list.SetEntryFromText(0, "Part0,Operation0,#6,1");
    list.SetEntryFromText(0, "");
    EXPECT_EQ(list.GetEntryText(0), "Part2,Operation1,#5,0,7");
    // The first 23 characters reach just into the time, whose remaining digits the test cannot
    // know. The missing operation is again written as 0.
    EXPECT_EQ(list.GetEntryText(1).substr(0, 23), "Part2,Operation0,#4,1,1");
}

TEST(NCProgramList, Sorting)
{
    NCProgramList list(nullptr);
    EXPECT_TRUE(list.Sort(0, 0));
    list.Add("D:\\x\\b.nc", nullptr, nullptr, 1, false);
    EXPECT_TRUE(list.Sort(0, 0)); // one entry: unchanged
    list.Add("C:\\y\\c.nc", nullptr, nullptr, 1, false);
    list.Add("/home/u/A.nc", nullptr, nullptr, 1, false);
    // Gives the three entries known times: b gets 300, c gets 100 and A gets 200. With no owner to
    // look up parts, only the other fields matter here.
    list.SetEntryFromText(0, "Part0,Operation0,#1,0,300");
    list.SetEntryFromText(1, "Part0,Operation0,#1,0,100");
    list.SetEntryFromText(2, "Part0,Operation0,#1,0,200");
    const auto names = [&] {
        std::vector<std::string> out;
        for (int i = 0; i < list.GetCount(); ++i)
            out.push_back(list.GetAt(i)->GetFileName());
        return out;
    };
    struct Case {
        int column, order;
        std::vector<std::string> expected;
    };
    // Column 0 sorts by file name without its folder, 1 by folder and 2 by time; order 1 reverses
    // the result. Times 100, 200, 300 therefore give c, A, b.
    const Case cases[] = {
        {0, 0, {"/home/u/A.nc", "D:\\x\\b.nc", "C:\\y\\c.nc"}},
        {0, 1, {"C:\\y\\c.nc", "D:\\x\\b.nc", "/home/u/A.nc"}},
        {1, 0, {"/home/u/A.nc", "C:\\y\\c.nc", "D:\\x\\b.nc"}},
        {2, 0, {"C:\\y\\c.nc", "/home/u/A.nc", "D:\\x\\b.nc"}},
        {2, 1, {"D:\\x\\b.nc", "/home/u/A.nc", "C:\\y\\c.nc"}},
    };
    // Each case sorts what the previous one left, so the results must not depend on the starting
    // order.
    for (const Case& c : cases) {
        EXPECT_TRUE(list.Sort(c.column, c.order));
        EXPECT_EQ(names(), c.expected) << c.column << " " << c.order;
    }
    const auto before = names();
    // An unknown column still reports success but leaves the order alone.
    EXPECT_TRUE(list.Sort(-1, 0));
    EXPECT_EQ(names(), before);
}

} // namespace
} // namespace kx
