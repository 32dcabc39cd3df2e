/*
 * Loads geometry files into projects and checks the result code, the message and what became of
 * the mesh. Small builder functions produce the input bytes, the tests write them under the
 * fixture's kernel directory, and LoadGeometry reads them back through a project. Tests about a
 * mesh that has to survive first load a small good file, note its counts, and then provoke a
 * failure with merging both off and on. The result numbers are tied to their message ids in two
 * tables, one driven through real loads and one through the mapping functions alone.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "ProjectFileFixture.h"
#include "common/ProgressObserver.h"
#include "common/Texts.h"
#include "geometry/File_Geometry.h"
#include "geometry/Geometry.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using kxtest::ProjectFileTest;

// Cancels at the first progress report.
class CancellingObserver : public Observer_NoProgress {
public:
    // No state is kept, so the same observer stops each of several loads in a row.
    bool SetProgress(int) override { return false; }
};

// A binary STL file of many small triangles, large enough to report
// progress while it is read.
std::string ManyTriangles(std::uint32_t count)
{
    // The layout is an 80-byte header, a 4-byte count and 50 bytes for each facet, so the size is
    // 84 + 50 * count: 2 facets give 184 bytes. The blank header also keeps the file from starting
    // with "solid", the way a text STL file does.
    std::string bytes(80, ' ');
    // The count and the floats are copied in the byte order of the machine, while STL wants
    // little-endian, so the result is a valid file only on little-endian hosts.
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Lays the triangles out in rows of 1000: facet 2345 gets x = 345 and y = 2. No two facets
        // share the same position.
        const float x = static_cast<float>(i % 1000), y = static_cast<float>(i / 1000);
        // The normal comes first, then three corners that form a right triangle with legs of
        // length 1 in the plane z = 0.
        const float facet[12] = {0, 0, 1, x, y, 0, x + 1, y, 0, x, y + 1, 0};
        bytes.append(reinterpret_cast<const char*>(facet), sizeof facet);
        // The two attribute bytes complete the record: 12 floats of 4 bytes plus 2 make 50.
        bytes.append(2, '\0');
    }
    return bytes;
}

std::string GeometryData(const std::string& name)
{
    return kxtest::ReadFileBytes(kxtest::DataFile("geometry/" + name));
}

struct LoadCase {
    const char* name;
    const char* file;
    // Receives the full path below the kernel directory, not just the name in the file field.
    std::function<void(const fs::path&)> make; // writes the file (or not)
    int result;
    unsigned messageId;
};

class GeometryLoadTest : public ProjectFileTest, public ::testing::WithParamInterface<LoadCase> {};

// The file has to be made before the load, and each case gets a new project, so the facet count
// and the geometry file start out empty and show whether this one load changed them.
TEST_P(GeometryLoadTest, ResultCodeAndMessage)
{
    const LoadCase& c = GetParam();
    const fs::path file = kernel / c.file;
    c.make(file);
    auto project = NewProject();
    EXPECT_EQ(project->LoadGeometry(file.string(), false, nullptr, false), c.result);
    // An unsupported kind never reaches a reader: the field keeps its value.
    EXPECT_EQ(project->GetLoadResult(), c.result == 7 ? 0 : c.result);
    EXPECT_EQ(KxProject::GetLoadResultMessageId(c.result), c.messageId);
    if (c.messageId != 0) {
        EXPECT_FALSE(LoadStr(c.messageId).empty());
    }
    // Only a successful load changes the mesh and the geometry file.
    EXPECT_EQ(project->GetGeometry()->GetNumberOfFacets() > 0, c.result == 0);
    EXPECT_EQ(project->GetGeometryFile() != nullptr, c.result == 0);
}

void Nothing(const fs::path&) {}

// The unsupported case creates no file and still expects 7 rather than 2: the kind is decided
// before the file is looked for. The last argument turns the name field into the test name suffix,
// so names must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeometryLoadTest,
    ::testing::Values(
        LoadCase{"loaded", "a.stl", [](const fs::path& f) { kxtest::WriteFileBytes(f, GeometryData("written_ascii.stl")); },
                 0, 0},
        LoadCase{"not_found", "missing.stl", Nothing, 2, 351},
        LoadCase{"no_triangles", "empty.stl",
                 [](const fs::path& f) { kxtest::WriteFileBytes(f, "solid nothing\nendsolid nothing\n"); }, 6, 355},
        LoadCase{"unsupported_kind", "shape.obj", Nothing, 7, 357},
        LoadCase{"unknown_version", "v3.wrl",
                 [](const fs::path& f) { kxtest::WriteFileBytes(f, "#VRML V3.0 utf8\nShape {}\n"); }, 8, 359}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GeometryLoadResult, ReaderCodesMapToLoadResultsWithTheirMessages)
{
    struct Case {
        int read;
        int result;
        unsigned messageId;
    };
    // The plain codes 2 and 12 come out unchanged, whereas the named ones are translated. A
    // cancelled read has a result of its own, 1, but no message id.
    const Case cases[] = {
        {kGeometryReadDone, 0, 0},
        {kGeometryReadCancelled, 1, 0},
        {2, 2, 351},
        {kGeometryReadCannotOpen, 3, 352},
        {kGeometryReadNoData, 6, 355},
        {kGeometryReadMalformed, 5, 354},
        {kGeometryReadTooLarge, 11, 477},
        {12, 12, 171},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        EXPECT_EQ(KxProject::LoadResultOfReadResult(c.read), c.result);
        EXPECT_EQ(KxProject::GetLoadResultMessageId(c.result), c.messageId);
    }
    EXPECT_EQ(LoadStr(352), "Unable to open geometry file.");
    EXPECT_EQ(LoadStr(477), "Geometry file larger than 2Gb. Korvantix is unable to process the file.");
}

TEST_F(ProjectFileTest, AFileOfTwoGigabytesGives11AndKeepsTheMesh)
{
    const fs::path small = kernel / "small.stl";
    kxtest::WriteFileBytes(small, GeometryData("written_ascii.stl"));
    // An ASCII file whose first solid is followed by 2 GB of nothing (a
    // sparse file: no disk space is taken).
    const fs::path huge = kernel / "huge.stl";
    kxtest::WriteFileBytes(huge, GeometryData("written_ascii.stl"));
    // Growing the file to exactly the limit tests the boundary: a file of that size is already
    // refused. The readable solid at the start means that the refusal cannot come from bad
    // content.
    fs::resize_file(huge, kGeometryFileSizeLimit);
    auto project = NewProject();
    ASSERT_EQ(project->LoadGeometry(small.string(), false, nullptr, false), 0);
    const std::int64_t facets = project->GetGeometry()->GetNumberOfFacets();
    for (const bool merge : {false, true}) {
        EXPECT_EQ(project->LoadGeometry(huge.string(), merge, nullptr, false), 11);
        EXPECT_EQ(project->GetLoadResult(), 11);
        EXPECT_EQ(project->GetGeometry()->GetNumberOfFacets(), facets);
        EXPECT_EQ(project->GetGeometryFile()->GetFilePath(), small.string());
    }
}

// GCC names a sanitizer build with a macro, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KX_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KX_TEST_SANITIZED 1
#endif
#endif
#ifndef KX_TEST_SANITIZED
// In a child process that may take only a few megabytes more than it holds:
// both loads must give 12 and leave the mesh as it was.
[[noreturn]] void LoadUnderMemoryLimit(KxProject& project, const std::string& file)
{
    // Taken before the limit is set, as the values to compare with after each failed load.
    const std::int64_t facets = project.GetGeometry()->GetNumberOfFacets();
    const std::int64_t points = project.GetGeometry()->GetNumberOfPoints();
    long pages = 0;
    // The first number in statm is the total size of the address space in pages, the same quantity
    // that RLIMIT_AS restricts.
    std::ifstream("/proc/self/statm") >> pages;
    // Leaves 8 MiB of headroom. With 50000 pages of 4096 bytes the limit is 204800000 + 8388608 =
    // 213188608 bytes.
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (8 << 20);
    // The hard limit is lowered too, which an ordinary process cannot undo. This is why the
    // function must run in a child process.
    const rlimit rl{limit, limit};
    ::setrlimit(RLIMIT_AS, &rl);
    for (const bool merge : {false, true}) {
        const int result = project.LoadGeometry(file, merge, nullptr, false);
        // The exit status tells what went wrong: 100 means that the load succeeded, 112 that the
        // code was right but the mesh had changed. _Exit skips destructors and exit handlers,
        // which belong to the parent's run.
        if (result != 12 || project.GetGeometry()->GetNumberOfFacets() != facets ||
            project.GetGeometry()->GetNumberOfPoints() != points)
            std::_Exit(100 + result);
    }
    std::_Exit(0);
}

// A sanitizer's own reservations do not fit under an address-space limit.
TEST_F(ProjectFileTest, AMeshThatDoesNotFitInMemoryGives12AndKeepsTheMesh)
{
    const fs::path small = kernel / "small.stl";
    kxtest::WriteFileBytes(small, GeometryData("written_ascii.stl"));
    const fs::path big = kernel / "big.stl";
    // 400000 facets make a file of 20000084 bytes, more than twice the headroom the child gets.
    kxtest::WriteFileBytes(big, ManyTriangles(400000));
    auto project = NewProject();
    ASSERT_EQ(project->LoadGeometry(small.string(), false, nullptr, false), 0);
    // The "fast" style only forks, so the child starts with the project and its small mesh already
    // loaded. The "threadsafe" style would start the program again and repeat the test up to this
    // point.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(LoadUnderMemoryLimit(*project, big.string()), ::testing::ExitedWithCode(0), "");
}
#endif

TEST_F(ProjectFileTest, InvalidContentTellsWhereReadingStoppedOnce)
{
    // A truncated ASCII file stops at a line, a binary one at a byte; the
    // message says where once, then names the file and the reason.
    std::string cutBinary = GeometryData("written_binary.stl");
    // 20 bytes are less than one 50-byte record, so the last facet is cut in the middle while the
    // header still counts it.
    cutBinary.resize(cutBinary.size() - 20);
    const struct {
        const char* file;
        std::string bytes;
        const char* unit;
    } cases[] = {
        {"truncated.stl", GeometryData("ascii_truncated.stl"), "line"},
        {"cut.stl", cutBinary, "byte"},
    };
    auto project = NewProject();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = kernel / c.file;
        kxtest::WriteFileBytes(file, c.bytes);
        EXPECT_EQ(project->LoadGeometry(file.string(), false, nullptr, false), 5);
        const std::string message = project->GetLoadMessage();
        const std::string told = std::string("\nreading stopped near ") + c.unit + " ";
        // rfind with position 0 can match only at the start, so this checks that the message
        // begins with the place.
        ASSERT_EQ(message.rfind(told, 0), 0u) << message;
        const std::string position = std::string(c.unit) + " " + std::to_string(std::stoll(message.substr(told.size())));
        // The first and the last occurrence coincide only if the position is mentioned once.
        EXPECT_EQ(message.find(position), message.rfind(position)) << message;
        EXPECT_NE(message.find("File '" + file.string() + "':\n"), std::string::npos) << message;
    }
}

// The first bytes of a PNG picture: signature and header of a 1 x 1 image.
const std::string kPngBytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0\x1f\x15\xc4\x89"
                            "\0\0\0\rIDATx\x9c" "c\xf8\x0f\0\0\1\1\0\x05\x18\xd8N\0\0\0\0IEND\xae\x42\x60\x82",
                            67);

// A binary STL file whose two facets hold coordinates that are no numbers.
std::string NotNumbers()
{
    std::string bytes = ManyTriangles(2);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // 84 bytes of header and count plus 12 bytes of normal lead to the x of the first corner, at
    // offset 96. The second facet lies 50 bytes further, at 146. Both facets are spoiled, so none
    // is left to load and the expected result is 6, not 5.
    std::memcpy(&bytes[84 + 12], &nan, 4);
    std::memcpy(&bytes[84 + 50 + 12], &inf, 4);
    return bytes;
}

TEST_F(ProjectFileTest, EveryFailedLoadNamesTheFileAndWhy)
{
    std::string cutBinary = GeometryData("written_binary.stl");
    cutBinary.resize(cutBinary.size() - 20);
    const struct {
        const char* file;
        std::string bytes; // none: the file is not there
        int result;
        const char* why; // a part of the reason given, empty when the text alone is the reason
    } cases[] = {
        {"missing.stl", {}, 2, ""},
        {"cut_binary.stl", cutBinary, 5, "which need"},
        {"notes.stl", "These are the notes of a meeting,\nnot a part to machine.\n", 5, "neither a text nor"},
        {"picture.stl", kPngBytes, 5, "neither a text nor"},
        {"cut_ascii.stl", GeometryData("ascii_truncated.stl"), 5, "does not end with"},
        {"empty.stl", "solid nothing\nendsolid nothing\n", 6, ""},
        {"not_numbers.stl", NotNumbers(), 6, ""},
        {"shape.obj", "v 0 0 0\n", 7, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = kernel / c.file;
        if (!c.bytes.empty())
            kxtest::WriteFileBytes(file, c.bytes);
        // A new project for each case keeps the message of an earlier failure from satisfying the
        // checks.
        auto project = NewProject();
        EXPECT_EQ(project->LoadGeometry(file.string(), false, nullptr, false), c.result);
        const std::string& message = project->GetLoadMessage();
        EXPECT_NE(message.find("'" + file.string() + "'"), std::string::npos) << message;
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
    }
}

TEST_F(ProjectFileTest, CancelledLoadsKeepTheMeshExactly)
{
    const fs::path first = kernel / "first.stl";
    const fs::path second = kernel / "second.stl";
    kxtest::WriteFileBytes(first, GeometryData("written_ascii.stl"));
    kxtest::WriteFileBytes(second, ManyTriangles(50000));
    // Declared before the project that holds a pointer to it, so it is destroyed after the
    // project.
    CancellingObserver cancel;
    auto project = std::make_unique<KxProject>("", "part", "operation", Machine("Mill 3"), Tool(kxtest::kBallCutter),
                                               false, &cancel);
    // The first read is cancelled too: load the mesh through a plain project
    // and hand it over.
    auto plain = NewProject();
    ASSERT_EQ(plain->LoadGeometry(first.string(), false, nullptr, false), 0);
    // Gives the cancelling project a mesh to lose; the counts below must be read after this swap.
    project->SwapGeometry(*plain);
    const std::int64_t facets = project->GetGeometry()->GetNumberOfFacets();
    const std::int64_t points = project->GetGeometry()->GetNumberOfPoints();
    for (const bool merge : {true, false}) {
        EXPECT_EQ(project->LoadGeometry(second.string(), merge, nullptr, false), 1);
        EXPECT_EQ(project->GetGeometry()->GetNumberOfFacets(), facets);
        EXPECT_EQ(project->GetGeometry()->GetNumberOfPoints(), points);
    }
}

TEST_F(ProjectFileTest, MergeWithFlippedNormalsTurnsOnlyTheNewFacets)
{
    const fs::path file = kernel / "a.stl";
    kxtest::WriteFileBytes(file, GeometryData("written_ascii.stl"));
    auto reference = NewProject();
    ASSERT_EQ(reference->LoadGeometry(file.string(), false, nullptr, false), 0);
    Facet plain;
    reference->GetGeometry()->GetFacetNormal(0, plain);

    auto project = NewProject();
    // Set while the project is still empty, so both loads that follow run with flipped normals.
    project->FlipNormals();
    ASSERT_EQ(project->LoadGeometry(file.string(), false, nullptr, false), 0);
    ASSERT_EQ(project->LoadGeometry(file.string(), true, nullptr, false), 0);
    const std::int64_t count = reference->GetGeometry()->GetNumberOfFacets();
    ASSERT_EQ(project->GetGeometry()->GetNumberOfFacets(), 2 * count);
    // Merging appends, so facet 0 comes from the first load and facet number count is the first
    // one of the second. If the merge turned the whole mesh again, facet 0 would be back at the
    // plain normal; if it turned nothing, the facet at count would still have it.
    for (const std::int64_t index : {std::int64_t(0), count}) {
        Facet flipped;
        project->GetGeometry()->GetFacetNormal(index, flipped);
        EXPECT_EQ(flipped.normal.z, -plain.normal.z) << "facet " << index;
    }
}

} // namespace
} // namespace kx
