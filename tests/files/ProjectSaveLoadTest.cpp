/*
 * Tests that a project survives being written and read back. The NC program list is checked as
 * text in memory through WriteText and ReadText, whole projects go through SaveProject and
 * LoadProject, and toolpaths go through a cache file named after the project path plus ".ktp".
 * FailingCache replaces that cache to count calls and force failures, while ProjectCacheTest runs
 * the project's own one. The fixture supplies new projects, the kernel folder for files and a user
 * interface that records the messages shown, so tests compare its count before and after an
 * action.
 */
#include <iconv.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "ProjectFileFixture.h"
#include "calc/OperationZGrid.h"
#include "calc/Toolpath3D_Base.h"
#include "geometry/Geometry.h"
#include "model/NCProgramList.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using kxtest::ProjectFileTest;

// An STL file as our writer writes it.
const std::string& TriangleStl()
{
    // Read from disk on the first call only; the returned reference stays valid until the program
    // ends.
    static const std::string text = kxtest::ReadFileBytes(kxtest::DataFile("geometry/written_ascii.stl"));
    return text;
}

// ---------------------------------------------------------------- NC files section

TEST_F(ProjectFileTest, EmptyNCProgramListWritesNoSection)
{
    auto project = NewProject();
    EXPECT_EQ(WriteText(*project).find("[NCFiles]"), std::string::npos);
}

TEST_F(ProjectFileTest, NCFilesRoundTripBindsEntriesToTheReadParts)
{
    auto project = NewProject();
    // With a second part, entry 0 can refer to Part1, which differs from the Part0 that an entry
    // without a part writes.
    project->AddPart(Machine("Mill 3"), Tool("Flat 10"));
    Part* second = project->GetPart(1);
    NCProgramList& list = project->GetNCProgramList();
    list.Add("/nc/missing_a.nc", second, second->GetOperation(0), 3, true);
    // Null part and operation are written as Part0,Operation0, so the text cannot tell them from a
    // real binding to the first part. Only the entry's count, not its part, is checked after
    // reading.
    list.Add("/nc/missing_b.nc", nullptr, nullptr, 0, false);
    const std::string text = WriteText(*project);
    EXPECT_NE(text.find("NCFileCount = 2"), std::string::npos) << text;
    EXPECT_NE(text.find("NCFile0 = /nc/missing_a.nc"), std::string::npos) << text;
    // The search ends at the last comma because the file time follows it.
    EXPECT_NE(text.find("NCFile0Properties = Part1,Operation0,#3,1,"), std::string::npos) << text;
    EXPECT_NE(text.find("NCFile1Properties = Part0,Operation0,#0,0,"), std::string::npos) << text;

    auto reread = NewProject();
    // Only the error bits must be clear; other bits of the result are let through.
    ASSERT_EQ(ReadText(*reread, text) & kProjectErrorMask, 0);
    NCProgramList& read = reread->GetNCProgramList();
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_EQ(read.GetAt(0)->GetFileName(), "/nc/missing_a.nc");
    // The pointer must lead into the project that was read, not the one that was written.
    EXPECT_EQ(read.GetAt(0)->GetPart(), reread->GetPart(1));
    EXPECT_EQ(read.GetAt(0)->GetOperation(), reread->GetPart(1)->GetOperation(0));
    EXPECT_EQ(read.GetAt(0)->GetNumber(), 3);
    EXPECT_TRUE(read.GetAt(0)->GetFlag());
    EXPECT_EQ(read.GetAt(0)->GetFileTime(), list.GetAt(0)->GetFileTime());
}

TEST_F(ProjectFileTest, NCFilesSkipsEmptyPathsAndKeepsEntriesOfShortProperties)
{
    auto project = NewProject();
    const std::string text = kxtest::OnePartProject("", "", "") +
                             "[NCFiles]\nNCFileCount = 3\nNCFile0 = /nc/a.nc\nNCFile0Properties = Part0,Operation0,#7,1\n"
                             "NCFile2 = /nc/c.nc\nNCFile2Properties = Part0,Operation0,#2,0,1234\n";
    ASSERT_EQ(ReadText(*project, text) & kProjectErrorMask, 0);
    NCProgramList& list = project->GetNCProgramList();
    // NCFileCount says 3 but NCFile1 has no line, so two entries remain and NCFile2 moves up to
    // position 1.
    ASSERT_EQ(list.GetCount(), 2);
    // Four fields: the entry keeps what it was added with.
    EXPECT_EQ(list.GetAt(0)->GetFileName(), "/nc/a.nc");
    EXPECT_EQ(list.GetAt(0)->GetPart(), nullptr);
    // The text says #7 and 1, yet number and flag keep their defaults: a line with too few fields
    // is dropped whole, not applied in part.
    EXPECT_EQ(list.GetAt(0)->GetNumber(), 0);
    EXPECT_FALSE(list.GetAt(0)->GetFlag());
    EXPECT_EQ(list.GetAt(1)->GetFileName(), "/nc/c.nc");
    EXPECT_EQ(list.GetAt(1)->GetPart(), project->GetPart(0));
    EXPECT_EQ(list.GetAt(1)->GetNumber(), 2);
    EXPECT_EQ(list.GetAt(1)->GetFileTime(), 1234);
}

// ---------------------------------------------------------------- saving and loading

// A cache that fails its save, by result or by a write error.
class FailingCache : public ToolpathCache {
public:
    explicit FailingCache(bool throws) : throws(throws) {}
    bool Save(const std::string&, KxProject&, IProgressObserver*) override
    {
        // Counted before the throw, so a save that throws is counted as well.
        ++saves;
        if (throws)
            throw std::runtime_error("disk full");
        return false;
    }
    // Loading fails by its result whatever the throws flag says.
    bool Load(const std::string&, KxProject&, IProgressObserver*) override
    {
        ++loads;
        return false;
    }
    bool throws;
    int saves = 0;
    int loads = 0;
};

TEST_F(ProjectFileTest, FailedCacheSaveWarnsAndDeletesTheOlderCache)
{
    // Both ways of failing must end the same: one save attempt, one message, no cache file, and a
    // project that counts as saved.
    for (const bool throws : {false, true}) {
        auto project = NewProject();
        project->SetSaveToolpaths(true);
        FailingCache cache(throws);
        project->SetToolpathCache(&cache);
        const std::string path = (kernel / "job.kxj").string();
        // Written anew in each round, because the round before has deleted it and the check for
        // its removal would otherwise prove nothing.
        kxtest::WriteFileBytes(path + ".ktp", "older toolpaths");
        // The interface is shared by both rounds, so the count is taken relative to this value.
        const std::size_t shown = ui.shown().size();
        EXPECT_TRUE(project->SaveProject(path, false));
        EXPECT_EQ(cache.saves, 1);
        EXPECT_FALSE(fs::exists(path + ".ktp"));
        ASSERT_EQ(ui.shown().size(), shown + 1);
        EXPECT_EQ(ui.shown().back().text, "Error while saving toolpaths to disk");
        EXPECT_FALSE(project->IsModified());
    }
}

TEST_F(ProjectFileTest, SaveAndLoadKeepGeometryPartsAndNCPrograms)
{
    const std::string stl = (kernel / "shape.stl").string();
    kxtest::WriteFileBytes(stl, TriangleStl());
    auto project = NewProject();
    ASSERT_EQ(project->LoadGeometry(stl, false, nullptr, false), 0);
    project->GetNCProgramList().Add((kernel / "a.nc").string(), project->GetPart(0),
                                    project->GetPart(0)->GetOperation(0), 1, false);
    const std::string path = (kernel / "job.kxj").string();
    ASSERT_TRUE(project->SaveProject(path, false));
    // Without SaveToolpaths no cache is written.
    EXPECT_FALSE(fs::exists(path + ".ktp"));

    auto loaded = NewProject();
    // Starting at -1 shows that a 0 found later was set by the load.
    int geometry = -1, second = -1, third = -1;
    EXPECT_EQ(loaded->LoadProject(path, kernel.path().string(), false, &geometry, &second, &third), 0);
    EXPECT_EQ(geometry, 0);
    EXPECT_EQ(loaded->GetGeometry()->GetNumberOfFacets(), 2);
    EXPECT_FALSE(loaded->IsModified());
    EXPECT_EQ(loaded->GetProjectFile()->GetFilePath(), path);
    ASSERT_EQ(loaded->GetNCProgramList().GetCount(), 1);
    EXPECT_EQ(loaded->GetNCProgramList().GetAt(0)->GetOperation(), loaded->GetPart(0)->GetOperation(0));
    EXPECT_TRUE(loaded->IsValid());

    // A failed load keeps the project file's path.
    EXPECT_EQ(loaded->LoadProject((kernel / "none.kxj").string(), "", false, &geometry, &second, &third) &
                  kProjectErrorMask,
              kProjectNotProjectFile);
    EXPECT_EQ(loaded->GetProjectFile()->GetFilePath(), path);
    EXPECT_EQ(loaded->LoadProject("", "", false, &geometry, &second, &third), 1);
}

// The UTF-8 or UTF-16 text an editor saves a project as, with its mark.
std::string Encoded(const std::string& utf8, const char* encoding)
{
    // The view compares characters; comparing two char pointers would compare addresses.
    if (std::string_view(encoding) == "UTF-8")
        return "\xEF\xBB\xBF" + utf8;
    iconv_t converter = iconv_open(encoding, "UTF-8");
    EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
    std::string in = utf8;
    // One byte of UTF-8 becomes at most two bytes of UTF-16, so four per byte is ample; the extra
    // two hold the mark.
    std::string out(in.size() * 4 + 2, '\0');
    // The mark is set by hand since converting to UTF-16LE writes none. These two bytes fit
    // little-endian output only, so another encoding would need its own mark.
    out[0] = '\xFF';
    out[1] = '\xFE';
    char* inPointer = in.data();
    char* outPointer = out.data() + 2;
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size() - 2;
    EXPECT_NE(iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft), static_cast<std::size_t>(-1));
    iconv_close(converter);
    // iconv lowers outLeft by what it wrote. Ten ASCII characters give a buffer of 42 bytes, 20 of
    // them written and 20 left over, so the result is cut to 22: the mark and the text.
    out.resize(out.size() - outLeft);
    return out;
}

TEST_F(ProjectFileTest, ProjectsWithAByteOrderMarkRead)
{
    const std::string stl = (kernel / "shape.stl").string();
    kxtest::WriteFileBytes(stl, TriangleStl());
    auto project = NewProject();
    ASSERT_EQ(project->LoadGeometry(stl, false, nullptr, false), 0);
    // Letters beyond ASCII, one of them beyond 16 bits.
    const std::string name = "Fr\xC3\xA4sen \xC3\x98" "6 \xF0\x9D\x84\x9E";
    // The literal above is split before the 6 because a hex escape takes in every hex digit that
    // follows it.
    project->GetPart(0)->GetOperation(0)->SetName(name.c_str());
    const std::string path = (kernel / "job.kxj").string();
    ASSERT_TRUE(project->SaveProject(path, false));
    const std::string text = kxtest::ReadFileBytes(path);
    // The save must have written the name as plain UTF-8, since Encoded converts from that.
    ASSERT_NE(text.find(name), std::string::npos);
    for (const char* encoding : {"UTF-8", "UTF-16LE"}) {
        SCOPED_TRACE(encoding);
        // Each round overwrites the project file, starting from the text read before the loop and
        // not from the previous round's bytes.
        kxtest::WriteFileBytes(path, Encoded(text, encoding));
        auto loaded = NewProject();
        int geometry = -1, second = -1, third = -1;
        ASSERT_EQ(loaded->LoadProject(path, kernel.path().string(), false, &geometry, &second, &third), 0);
        EXPECT_EQ(geometry, 0);
        EXPECT_EQ(loaded->GetPart(0)->GetOperation(0)->GetName(), name);
        EXPECT_EQ(loaded->GetPart(0)->GetName(), project->GetPart(0)->GetName());
    }
}

TEST_F(ProjectFileTest, CacheLoadFailureIsReportedOnlyForAValidProject)
{
    const std::string stl = (kernel / "shape.stl").string();
    kxtest::WriteFileBytes(stl, TriangleStl());
    auto project = NewProject();
    ASSERT_EQ(project->LoadGeometry(stl, false, nullptr, false), 0);
    project->SetSaveToolpaths(true);
    const std::string path = (kernel / "job.kxj").string();
    ASSERT_TRUE(project->SaveProject(path, false)); // the empty cache keeps nothing

    auto loaded = NewProject();
    FailingCache cache(false);
    loaded->SetToolpathCache(&cache);
    int g = 0, s = 0, t = 0;
    const std::size_t shown = ui.shown().size();
    loaded->LoadProject(path, "", false, &g, &s, &t);
    EXPECT_EQ(cache.loads, 1);
    ASSERT_EQ(ui.shown().size(), shown + 1);
    EXPECT_EQ(ui.shown().back().text, "Error while loading toolpaths from disk");

    // The geometry is gone: the project names a file it cannot load.
    fs::remove(stl);
    auto broken = NewProject();
    broken->SetToolpathCache(&cache);
    broken->LoadProject(path, "", false, &g, &s, &t);
    // An unloadable geometry is reported through this parameter, and the cache is then left alone.
    EXPECT_EQ(g, 2);
    // Both projects share one cache object, so a count still at 1 means the second load never
    // asked it.
    EXPECT_EQ(cache.loads, 1);
    int failingPart = 0, failingOperation = 0;
    EXPECT_EQ(broken->Validate(&failingPart, &failingOperation), 1);
    // It started at 0, so Validate has set -1: the fault lies with the project and not with a
    // part.
    EXPECT_EQ(failingPart, -1);
    EXPECT_FALSE(broken->IsValid());
}

// The project's own cache file: what a save keeps, an open brings back.
class ProjectCacheTest : public ProjectFileTest {
protected:
    void SetUp() override
    {
        ProjectFileTest::SetUp();
        const std::string stl = (kernel / "shape.stl").string();
        kxtest::WriteFileBytes(stl, TriangleStl());
        project = NewProject();
        ASSERT_EQ(project->LoadGeometry(stl, false, nullptr, false), 0);
        // Adds operation 1, which stays uncalculated so that tests can tell it from operation 0.
        project->GetPart(0)->AddOperation3D(Tool(kxtest::kBallCutter));
        project->SetSaveToolpaths(true);
        path = (kernel / "job.kxj").string();
    }
    // Operation 0 calculated by hand with n movements; operation 1 not.
    void Calculate(int n)
    {
        Operation& op = *Op(*project, 0, 0);
        // Without this a second call would append to the movements of the first.
        op.GetToolpath()->ClearMovements();
        // Values such as 1/3 have no exact binary form, so a cache that rounded them would fail
        // the byte comparison.
        for (int k = 0; k < n; ++k)
            op.GetToolpath()->AddMovement(0.5 * k, 1.0 / (k + 1), -0.25 * (k % 7), k % 2);
        int rows = 0, columns = 0;
        op.GetZGridSize(&rows, &columns, false);
        // A failed assertion here leaves only this helper, not the test that called it.
        ASSERT_TRUE(op.GetZGrid()->Create(rows, columns, 1.5, true));
    }
    std::unique_ptr<KxProject> Reopen()
    {
        auto reopened = NewProject();
        reopened->SetSaveToolpaths(true);
        int g = 0, s = 0, t = 0;
        // EXPECT is needed because ASSERT cannot return from a function with a result.
        EXPECT_EQ(reopened->LoadProject(path, "", false, &g, &s, &t) & kProjectErrorMask, 0);
        return reopened;
    }

    std::unique_ptr<KxProject> project;
    std::string path;
};

TEST_F(ProjectCacheTest, OpeningBringsBackWhatWasCalculatedAndNothingElse)
{
    Calculate(300);
    ASSERT_TRUE(project->SaveProject(path, false));
    ASSERT_TRUE(fs::exists(path + ".ktp"));
    auto reopened = Reopen();
    EXPECT_EQ(ui.shown().size(), 0u);
    const Toolpath3D_Base& read = *Op(*reopened, 0, 0)->GetToolpath();
    const Toolpath3D_Base& written = *Op(*project, 0, 0)->GetToolpath();
    EXPECT_FALSE(read.IsModified());
    ASSERT_EQ(read.GetMovementCount(), 300);
    // Comparing raw bytes covers the whole record, not just the four values given to AddMovement.
    for (std::int64_t i = 0; i < 300; ++i)
        ASSERT_EQ(std::memcmp(&read.GetMovement(i), &written.GetMovement(i), sizeof(CUTTERMOVEMENT)), 0) << i;
    EXPECT_EQ(Op(*reopened, 0, 0)->GetZGrid()->Get(2, 3), 1.5);
    // An operation saved without a calculation must not come back marked as up to date.
    EXPECT_TRUE(Op(*reopened, 0, 1)->GetToolpath()->IsModified());
    EXPECT_EQ(Op(*reopened, 0, 1)->GetToolpath()->GetMovementCount(), 0);
}

TEST_F(ProjectCacheTest, ACacheOfAnotherProjectShowsTheErrorAndLeavesTheOperationsToCalculate)
{
    Calculate(10);
    ASSERT_TRUE(project->SaveProject(path, false));
    // The cache of a project with one operation more.
    std::string bytes = kxtest::ReadFileBytes(path + ".ktp");
    // The project has two operations, so a count of 3 no longer matches; the rest of the file is
    // unchanged.
    bytes[6] = 3;
    kxtest::WriteFileBytes(path + ".ktp", bytes);
    auto reopened = Reopen();
    ASSERT_EQ(ui.shown().size(), 1u);
    EXPECT_EQ(ui.shown().back().text, "Error while loading toolpaths from disk");
    EXPECT_EQ(ui.shown().back().style, unsigned(kMsgOk | kMsgIconError));
    // The cache is refused as a whole, even though the data of operation 0 in it was not touched.
    EXPECT_TRUE(Op(*reopened, 0, 0)->GetToolpath()->IsModified());
    EXPECT_EQ(Op(*reopened, 0, 0)->GetToolpath()->GetMovementCount(), 0);
}

// In a child process whose files may not grow past 64 KB: the project file
// fits, its cache does not. The save still succeeds, with the warning, and
// no cache is left, neither the older one nor a partial one.
[[noreturn]] void SaveUnderFileSizeLimit(KxProject& project, const std::string& path,
                                         const kxtest::ScriptedUserInterface& ui)
{
    // Writing past the limit raises this signal, which by default ends the process. Ignored, it
    // lets the write fail with an error that the save can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit rl{64 << 10, 64 << 10};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    // Each check has its own exit code, so a failing run tells which one it was. _Exit skips exit
    // handlers and static destructors, which belong to the parent.
    if (!project.SaveProject(path, false))
        std::_Exit(2);
    if (fs::exists(path + ".ktp"))
        std::_Exit(3);
    if (ui.shown().size() != 1 || ui.shown().back().text != "Error while saving toolpaths to disk")
        std::_Exit(4);
    // Matching the start of the name also finds leftovers with a further suffix. The literal must
    // agree with the file name chosen in SetUp.
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
        if (entry.path().filename().string().rfind("job.kxj.ktp", 0) == 0)
            std::_Exit(5);
    std::_Exit(0);
}

TEST_F(ProjectCacheTest, ACacheThatCannotBeWrittenWarnsAndLeavesNoCache)
{
    Calculate(10);
    ASSERT_TRUE(project->SaveProject(path, false));
    ASSERT_TRUE(fs::exists(path + ".ktp"));
    Calculate(20000); // 800 KB of movements
    // The fast style forks and runs the statement at once, so the child has this project in
    // memory. The limit and the ignored signal stay in the child.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(SaveUnderFileSizeLimit(*project, path, ui), ::testing::ExitedWithCode(0), "");
}

TEST_F(ProjectFileTest, GeometryPathOf256CharactersIsValid257IsNot)
{
    for (const std::size_t length : {256u, 257u}) {
        // Fill the folder name so that the whole path has the length.
        const std::string base = kernel.path().string() + "/";
        const std::string tail = "/shape.stl";
        // With a base of 30 characters and a tail of 10, length 256 needs 216 letters. Base and
        // tail together must not be longer than the length wanted.
        const std::string folder = base + std::string(length - base.size() - tail.size(), 'd');
        fs::create_directories(folder);
        const std::string stl = folder + tail;
        ASSERT_EQ(stl.size(), length);
        kxtest::WriteFileBytes(stl, TriangleStl());
        auto project = NewProject();
        ASSERT_EQ(project->LoadGeometry(stl, false, nullptr, false), 0);
        int failingPart = 0, failingOperation = 0;
        const int code = project->Validate(&failingPart, &failingOperation);
        // Code 2 must appear at 257 and not at 256, where a different code would still pass.
        EXPECT_EQ(code == 2, length == 257) << code;
        // For a code other than 0 and 2, Validate must name a part here.
        EXPECT_EQ(failingPart == -1, code == 2 || code == 0);
        if (code == 2) {
            // The message names the path, its length and the limit checked.
            const std::string message = project->GetValidationMessage(code);
            EXPECT_NE(message.find("\"" + stl + "\""), std::string::npos) << message;
            EXPECT_NE(message.find("(257 characters)"), std::string::npos) << message;
            EXPECT_NE(message.find("number of characters is 256\n"), std::string::npos) << message;
        }
        fs::remove_all(folder);
    }
}

} // namespace
} // namespace kx
