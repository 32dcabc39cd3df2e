// The registry store's root file: the file is loaded as the store loads it
// (a file that does not parse is set aside and the root is empty), and after
// the store has rewritten it the file loads as the same keys and values.

#include "FuzzSupport.h"

#include "platform/Registry.h"

#include <filesystem>

namespace {

// Every key and value below the key as text; depth-first, in the store's
// enumeration order.
void Dump(const kx::RegKey& key, std::string& out)
{
    std::string name;
    kx::RegType type;
    std::vector<unsigned char> data;
    for (std::size_t i = 0; kx::RegEnumValue(key, i, name, &type, &data) == kx::RegError::Ok; ++i) {
        out += "value " + name + " type " + std::to_string(static_cast<unsigned>(type)) + " [";
        out.append(data.begin(), data.end());
        out += "]\n";
    }
    for (std::size_t i = 0; kx::RegEnumKey(key, i, name) == kx::RegError::Ok; ++i) {
        kx::RegKey sub;
        kxfuzz::Check(kx::RegOpenKey(key, name, sub) == kx::RegError::Ok, "registry: an enumerated key does not open");
        out += "key " + name + "\n";
        Dump(sub, out);
        out += "end\n";
    }
}

std::string Load()
{
    kx::ResetRegistryCache();
    std::string out;
    Dump(kx::HKEY_CURRENT_USER, out);
    return out;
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
    kxfuzz::ClearFolder(folder);
    kxfuzz::PutInput("registry/HKEY_CURRENT_USER.reg", data, size);
    const std::string loaded = Load();

    // A change makes the store write the root file, the rest as it loaded.
    const std::string probe = "kx fuzz probe";
    kxfuzz::Check(kx::RegSetDword(kx::HKEY_CURRENT_USER, probe, 1) == kx::RegError::Ok, "registry: a change failed");
    kxfuzz::Check(kx::RegDeleteValue(kx::HKEY_CURRENT_USER, probe) == kx::RegError::Ok, "registry: a delete failed");
    kxfuzz::Check(Load() == loaded, "registry: the rewritten file loads as other keys or values");
    return 0;
}
