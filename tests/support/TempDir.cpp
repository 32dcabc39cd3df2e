/*
 * Gives tests a private scratch folder and whole-file byte access; the file functions report no
 * error to the caller.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kxtest {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kxtest-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so pattern must be writable and afterwards
    // holds the real name.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir()
{
    // With an error code, remove_all reports a failed delete without throwing filesystem_error out
    // of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ReadFileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::filesystem::path DataFile(const std::string& relative)
{
#ifdef KX_TEST_DATA_DIR
    return std::filesystem::path(KX_TEST_DATA_DIR) / relative;
#else
    return std::filesystem::path("tests/data") / relative;
#endif
}

} // namespace kxtest
