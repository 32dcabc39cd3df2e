// The import of a settings exchange file: an input is applied to the kernel's
// key or refused whole; it never reaches a key outside the kernel's. What it
// applied exports, that export imports again, and exporting once more gives
// the same bytes.

#include "FuzzSupport.h"

#include "platform/Registry.h"

#include <string_view>

namespace {

constexpr char kKernelKey[] = "Software\\Morvelle\\KxKernel 5.0";
constexpr char kNeighbourKey[] = "Software\\Morvelle\\KxKernel 4.5";

void Fresh(const std::string& folder)
{
    kxfuzz::ClearFolder(folder);
    kx::ResetRegistryCache();
}

kx::RegKey Create(const char* path)
{
    kx::RegKey key;
    kxfuzz::Check(kx::RegCreateKey(kx::HKEY_CURRENT_USER, path, key) == kx::RegError::Ok,
                  "registry import: a key cannot be made");
    return key;
}

std::string Export(const kx::RegKey& key, kx::RegError& error)
{
    std::string bytes;
    error = kx::RegExportKey(key, bytes);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string folder = kxfuzz::PathOf("registry");
    static const bool quiet = [] {
        kx::SetRegistryNoticeHandler([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    Fresh(folder);
    kx::RegSetDword(Create(kNeighbourKey), "Keep", 45);
    const kx::RegKey kernel = Create(kKernelKey);

    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const kx::RegImportResult result = kx::RegImportFile(input, kernel);
    kxfuzz::Check(result.error == kx::RegError::Ok || result.error == kx::RegError::BadFile,
                  "registry import: neither applied nor refused");
    kxfuzz::Check(result.error == kx::RegError::Ok || (result.line > 0 && !result.what.empty()),
                  "registry import: a refusal without its line and reason");

    // Nothing outside the kernel's key changed.
    std::uint32_t keep = 0;
    kx::RegKey neighbour;
    kxfuzz::Check(kx::RegOpenKey(kx::HKEY_CURRENT_USER, kNeighbourKey, neighbour) == kx::RegError::Ok &&
                      kx::RegQueryDword(neighbour, "Keep", keep) == kx::RegError::Ok && keep == 45,
                  "registry import: a key outside the kernel's changed");
    std::string name;
    kxfuzz::Check(kx::RegEnumKey(kx::HKEY_CURRENT_USER, 1, name) == kx::RegError::NoMoreItems &&
                      kx::RegEnumValue(kx::HKEY_CURRENT_USER, 0, name) == kx::RegError::NoMoreItems,
                  "registry import: something was made outside the kernel's key");
    if (result.error != kx::RegError::Ok)
        return 0;

    kx::RegError error;
    const std::string first = Export(kernel, error);
    if (error != kx::RegError::Ok) // the key deleted, or a value name the format cannot carry
        return 0;
    Fresh(folder);
    const kx::RegKey again = Create(kKernelKey);
    const kx::RegImportResult reimport = kx::RegImportFile(first, again);
    kxfuzz::Check(reimport.error == kx::RegError::Ok, "registry import: an export does not import: " + reimport.what);
    kxfuzz::Check(Export(again, error) == first && error == kx::RegError::Ok,
                  "registry import: an imported export exports other bytes");
    return 0;
}
