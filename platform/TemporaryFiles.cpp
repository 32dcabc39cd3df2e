#include "platform/TemporaryFiles.h"

#include <string_view>
#include <system_error>

namespace kx {
namespace {

constexpr std::string_view kMarker = ".kxsave-";
constexpr std::size_t kRandomLength = 6; // the XXXXXX that mkostemp fills

std::string Prefix(const std::filesystem::path& target, bool hidden)
{
    return (hidden ? "." : "") + target.filename().string() + std::string(kMarker);
}

bool IsAlphanumeric(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

std::string TemporaryFileTemplate(const std::filesystem::path& target, bool hidden)
{
    return (target.parent_path() / (Prefix(target, hidden) + std::string(kRandomLength, 'X'))).string();
}

void RemoveLeftoverTemporaryFiles(const std::filesystem::path& target, bool hidden, std::chrono::seconds minAge)
{
    const std::string prefix = Prefix(target, hidden);
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    const auto now = std::filesystem::file_time_type::clock::now();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() != prefix.size() + kRandomLength || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        bool random = true;
        for (std::size_t i = prefix.size(); i < name.size(); ++i)
            random = random && IsAlphanumeric(name[i]);
        std::error_code fileError;
        if (!random || !it->is_regular_file(fileError))
            continue;
        const auto changed = it->last_write_time(fileError);
        if (fileError || now - changed < minAge)
            continue;
        std::filesystem::remove(it->path(), fileError);
    }
}

} // namespace kx
