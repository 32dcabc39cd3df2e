#pragma once

// What every fuzz target shares: the input handed to a reader as a file that
// lives in memory, read by the same code that reads a user's file, and the
// cheap checks a target makes on what the reader gave.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kx {
class Geometry;
class Plot_Data;
}

namespace kxfuzz {

// A folder of this process's own on a memory file system (/dev/shm, or
// $KX_FUZZ_DIR when set, else the temporary folder); removed at exit. Its
// subfolder "registry" becomes the registry store's folder.
const std::string& WorkFolder();
// The path of a file of that name in the work folder.
std::string PathOf(std::string_view name);
// Writes the input as the file name in the work folder; its path.
std::string PutInput(std::string_view name, const std::uint8_t* data, std::size_t size);
// The whole content of a file; empty when it cannot be read.
std::string ReadWhole(const std::string& path);
// Removes everything in the folder.
void ClearFolder(const std::string& folder);

// Stops the run with the message: libFuzzer keeps the input as a crash.
[[noreturn]] void Fail(const std::string& what);
inline void Check(bool condition, const std::string& what)
{
    if (!condition)
        Fail(what);
}

// Every vertex of the mesh has finite coordinates.
void CheckFiniteMesh(const kx::Geometry& mesh, std::string_view reader);
// Every point of every shape and chain has finite coordinates.
void CheckFiniteDrawing(const kx::Plot_Data& data, std::string_view reader);
// The two meshes hold the same triangles in the same order, each with the
// same corners in the same turning sense (or either sense), within absolute +
// relative x |coordinate|, as a written file that was read back must.
void CheckSameFacets(const kx::Geometry& read, const kx::Geometry& readBack, double absolute, double relative,
                     std::string_view format, bool eitherTurn = false);

// The lines of text (each with its line end) that keep(line) accepts.
template <typename Keep>
std::string KeepLines(const std::string& text, Keep keep)
{
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view line(text.data() + start, end - start);
        if (keep(line))
            out.append(line);
        start = end;
    }
    return out;
}

} // namespace kxfuzz
