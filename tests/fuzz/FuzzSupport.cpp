/*
 * Gives the fuzz targets a folder of their own and the checks they make on what a reader returned.
 * The first call of WorkFolder chooses the place, points KX_REGISTRY_DIR into it and registers the
 * removal; PathOf and PutInput go through it, so either may be the first call. A check that does
 * not hold ends in Fail, which aborts the process.
 */
#include "FuzzSupport.h"

#include "geometry/Geometry.h"
#include "geometry/Plot_Data.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace kxfuzz {

namespace fs = std::filesystem;

namespace {

std::string MakeWorkFolder()
{
    fs::path base;
    // A variable that is set but empty counts as unset. The is_directory call takes an error code,
    // so a system without /dev/shm falls through to the temporary folder instead of throwing.
    if (const char* dir = std::getenv("KX_FUZZ_DIR"); dir && *dir)
        base = dir;
    else if (std::error_code ec; fs::is_directory("/dev/shm", ec))
        base = "/dev/shm";
    else
        base = fs::temp_directory_path();
    // The process id keeps fuzzers that run side by side out of each other's files.
    const fs::path folder = base / ("kxfuzz-" + std::to_string(::getpid()));
    fs::create_directories(folder / "registry");
    // Whatever a reader asks of the settings comes from an empty store of the
    // run's own, never from the user's.
    ::setenv("KX_REGISTRY_DIR", (folder / "registry").c_str(), 1);
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(WorkFolder(), ec);
    });
    return folder.string();
}

std::string Where(std::string_view reader, std::int64_t index)
{
    return std::string(reader) + ": item " + std::to_string(index);
}

bool Finite(const kx::Point3D& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

} // namespace

const std::string& WorkFolder()
{
    // Never destroyed: the exit handler that removes the folder runs after
    // the static destructors.
    static const std::string* folder = new std::string(MakeWorkFolder());
    return *folder;
}

std::string PathOf(std::string_view name) { return (fs::path(WorkFolder()) / name).string(); }

std::string PutInput(std::string_view name, const std::uint8_t* data, std::size_t size)
{
    const std::string path = PathOf(name);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    Check(f != nullptr, "cannot create " + path);
    // An empty input skips fwrite and leaves a file of zero bytes; a short write stops the run.
    Check(size == 0 || std::fwrite(data, 1, size, f) == size, "cannot write " + path);
    // Buffered bytes may reach the disk only here, so a write error can first show up in the
    // result of fclose.
    Check(std::fclose(f) == 0, "cannot close " + path);
    return path;
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void ClearFolder(const std::string& folder)
{
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives an empty range, and the loop does
    // nothing.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        fs::remove_all(entry.path(), ec);
}

void Fail(const std::string& what)
{
    std::fprintf(stderr, "\n*** fuzz check failed: %s\n", what.c_str());
    // abort runs no exit handlers, so the work folder stays behind after a failed check.
    std::abort();
}

void CheckFiniteMesh(const kx::Geometry& mesh, std::string_view reader)
{
    kx::Point3D p;
    for (std::int64_t i = 0; i < mesh.GetNumberOfPoints(); ++i) {
        mesh.GetPoint(i, p);
        // The message is built only on failure: a large mesh must not cost a
        // string per point.
        if (!Finite(p))
            Fail(Where(reader, i) + " is a vertex that is not finite after a successful read");
    }
}

void CheckFiniteDrawing(const kx::Plot_Data& data, std::string_view reader)
{
    // The index in the message is that of the shape or chain, not of the point within it.
    for (int i = 0; i < data.GetShapeCount(); ++i)
        for (const kx::Point3D& p : data.GetShape(i)->GetPoints())
            if (!Finite(p))
                Fail(Where(reader, i) + " is a shape with a point that is not finite after a successful read");
    for (int i = 0; i < data.GetChainCount(); ++i)
        for (const kx::Point3D& p : data.GetChain(i))
            if (!Finite(p))
                Fail(Where(reader, i) + " is a chain with a point that is not finite after a successful read");
}

void CheckSameFacets(const kx::Geometry& read, const kx::Geometry& readBack, double absolute, double relative,
                     std::string_view format, bool eitherTurn)
{
    // The counts must agree first, because the loop below uses one index for both meshes.
    Check(read.GetNumberOfFacets() == readBack.GetNumberOfFacets(),
          std::string(format) + ": " + std::to_string(read.GetNumberOfFacets()) + " triangles written, " +
              std::to_string(readBack.GetNumberOfFacets()) + " read back");
    const auto near = [&](double a, double b) {
        // The two tolerances add up: with 6e-7 and 1e-12, coordinates near 1000000 may differ by
        // about 1.6e-6. A NaN on either side compares as different.
        return std::fabs(a - b) <= absolute + relative * std::max(std::fabs(a), std::fabs(b));
    };
    const auto same = [&](const kx::Point3D& p, const kx::Point3D& q) {
        return near(p.x, q.x) && near(p.y, q.y) && near(p.z, q.z);
    };
    kx::Facet a, b;
    for (std::int64_t i = 0; i < read.GetNumberOfFacets(); ++i) {
        read.GetFacet(i, a);
        readBack.GetFacet(i, b);
        // A face may come back starting at another corner; its turning sense
        // stays.
        bool found = false;
        // Turn 1 compares corners 0, 1, 2 of the first face with corners 1, 2, 0 of the second.
        for (int turn = 0; turn < 3 && !found; ++turn) {
            found = same(a.vertex[0], b.vertex[turn]) && same(a.vertex[1], b.vertex[(turn + 1) % 3]) &&
                    same(a.vertex[2], b.vertex[(turn + 2) % 3]);
            // The reversed order is tried from the same starting corner: turn 0 compares with
            // corners 0, 2, 1.
            if (eitherTurn && !found)
                found = same(a.vertex[0], b.vertex[turn]) && same(a.vertex[1], b.vertex[(turn + 2) % 3]) &&
                        same(a.vertex[2], b.vertex[(turn + 1) % 3]);
        }
        if (!found)
            Fail(std::string(format) + ": triangle " + std::to_string(i) + " read back as another triangle");
    }
}

} // namespace kxfuzz
