/*
 * Wraps the registry store for single values, whole key trees and the sections of a Profile, and
 * pulls a stray window position back onto the screen. The value helpers open or create the key for
 * one call and reduce the store's errors to the small result codes of the header. The key tree
 * functions recurse through subkeys, and a copy stops at the first error. Profile holds only a key
 * path; its methods open or create the section below HKEY_CURRENT_USER anew on each call, so no
 * handle is kept between calls.
 */
#include "common/RegistryHelpers.h"

#include <algorithm>
#include <cstring>

#include "common/UserInterface.h"

namespace kx {

int ReadRegistryDword(const RegKey& root, const std::string& keyPath, const std::string& valueName,
                      int& value)
{
    RegKey key;
    if (RegOpenKey(root, keyPath, key) != RegError::Ok)
        return kRegKeyMissingOrCreated;
    std::uint32_t number = 0;
    RegType type;
    std::vector<unsigned char> data;
    const bool read = RegQueryValue(key, valueName, type, data) == RegError::Ok && data.size() <= 4;
    // Bytes are put together lowest first: the hex bytes 34 12 give 0x34 | 0x12 << 8 = 0x1234. The
    // limit of 4 bytes keeps the shift below 32, and an empty value counts as read and gives 0.
    if (read)
        for (std::size_t i = 0; i < data.size(); ++i)
            number |= static_cast<std::uint32_t>(data[i]) << (8 * i);
    value = static_cast<int>(number);
    return read ? kRegValueDone : kRegValueFailed;
}

int WriteRegistryDword(const RegKey& root, const std::string& keyPath, const std::string& valueName,
                       int value)
{
    RegKey key;
    bool created = false;
    if (RegCreateKey(root, keyPath, key, &created) != RegError::Ok)
        return kRegValueFailed;
    const bool written = RegSetDword(key, valueName, static_cast<std::uint32_t>(value)) == RegError::Ok;
    // A new key is reported ahead of the write's own result, so written decides only for a key
    // that already existed.
    if (created)
        return kRegKeyMissingOrCreated;
    return written ? kRegValueDone : kRegValueFailed;
}

int ReadRegistryString(const RegKey& root, const std::string& keyPath, const std::string& valueName,
                       std::string& text)
{
    constexpr std::size_t kBufferSize = 256;
    RegKey key;
    if (RegOpenKey(root, keyPath, key) != RegError::Ok)
        return kRegKeyMissingOrCreated;
    RegType type;
    std::vector<unsigned char> data;
    text.clear();
    if (RegQueryValue(key, valueName, type, data) != RegError::Ok || data.size() > kBufferSize)
        return kRegValueFailed;
    // The text ends at the first zero byte. Without one, find returns the end and all bytes are
    // taken, so a value of exactly 256 bytes still fits.
    const auto end = std::find(data.begin(), data.end(), 0);
    text.assign(data.begin(), end);
    return kRegValueDone;
}

bool DeleteRegistryKeyTree(const RegKey& parent, const std::string& name)
{
    RegKey key;
    if (RegOpenKey(parent, name, key) == RegError::Ok) {
        std::size_t index = 0;
        std::string subkey;
        // The index moves on only past a subkey that stays. With a, b and c where b cannot be
        // deleted: a goes at index 0, b fails there, c goes at index 1, and the next enumeration
        // at 1 ends the loop. Without the step a stubborn subkey would be tried forever.
        while (RegEnumKey(key, index, subkey) == RegError::Ok) {
            // A deleted subkey moves the following ones up by one.
            if (!DeleteRegistryKeyTree(key, subkey))
                ++index;
        }
    }
    return RegDeleteKey(parent, name) == RegError::Ok;
}

namespace {

// Copies the values first, then each subkey by calling itself with the new key as parent. The
// outermost call passes top as null and makes its own new key the one to skip; deeper calls hand
// that same key down. It stays open in the outermost frame, so the reference is valid through the
// whole recursion. An error leaves what was copied so far in place.
int CopyKey(const RegKey& source, const RegKey& destinationParent, const std::string& newName,
            const RegKey* top)
{
    RegKey newKey;
    if (const RegError error = RegCreateKey(destinationParent, newName, newKey); error != RegError::Ok)
        return static_cast<int>(error);
    // The key being built must never be copied into itself, however deep
    // below the source it lies.
    const RegKey& skip = top ? *top : newKey;

    std::string name;
    RegType type;
    std::vector<unsigned char> data;
    for (std::size_t index = 0;; ++index) {
        const RegError error = RegEnumValue(source, index, name, &type, &data);
        if (error == RegError::NoMoreItems)
            break;
        if (error != RegError::Ok)
            return static_cast<int>(error);
        if (const RegError w = RegSetValue(newKey, name, type, data); w != RegError::Ok)
            return static_cast<int>(w);
    }
    for (std::size_t index = 0;; ++index) {
        const RegError error = RegEnumKey(source, index, name);
        if (error == RegError::NoMoreItems)
            break;
        if (error != RegError::Ok)
            return static_cast<int>(error);
        RegKey child;
        if (const RegError o = RegOpenKey(source, name, child); o != RegError::Ok)
            return static_cast<int>(o);
        // When the destination lies below source, the enumeration also meets the key being built.
        // It is recognized by identity, not by name, since a key of the same name elsewhere must
        // still be copied.
        if (child.SameKey(skip))
            continue;
        if (const int inner = CopyKey(child, newKey, name, &skip); inner != 0)
            return inner;
    }
    return 0;
}

} // namespace

int CopyRegistryKey(const RegKey& source, const RegKey& destinationParent, const std::string& newName)
{
    return CopyKey(source, destinationParent, newName, nullptr);
}

void ClampToScreen(int& x, int& y)
{
    const ScreenMetrics screen = CurrentUserInterface().GetScreenMetrics();
    if (screen.width == 0 || screen.height == 0 || screen.frameWidth == 0)
        return;
    // Compared in 64 bits: INT_MAX marks a position never stored.
    const long long w = static_cast<long long>(screen.width) - screen.frameWidth;
    const long long h = static_cast<long long>(screen.height) - screen.frameWidth;
    // The far limits themselves are allowed: with a width of 1920 and a frame of 4, x = 1916 stays
    // and 1917 is reset. One bad coordinate resets both, so the window lands in the corner.
    if (x < 0 || y < 0 || x > w || y > h) {
        x = screen.frameWidth;
        y = screen.frameWidth;
    }
}

Profile::Profile(std::string keyPath) : keyPath_(std::move(keyPath)) {}

namespace {

bool OpenSection(const std::string& keyPath, const std::string& section, RegKey& key)
{
    return RegOpenKey(HKEY_CURRENT_USER, keyPath + "\\" + section, key) == RegError::Ok;
}

bool CreateSection(const std::string& keyPath, const std::string& section, RegKey& key)
{
    return RegCreateKey(HKEY_CURRENT_USER, keyPath + "\\" + section, key) == RegError::Ok;
}

} // namespace

int Profile::GetInt(const std::string& section, const std::string& entry, int def) const
{
    RegKey key;
    std::uint32_t value = 0;
    // The cast undoes the one in WriteInt, so negative numbers survive: -1 is stored as 0xFFFFFFFF
    // and comes back as -1.
    if (OpenSection(keyPath_, section, key) && RegQueryDword(key, entry, value) == RegError::Ok)
        return static_cast<int>(value);
    return def;
}

bool Profile::WriteInt(const std::string& section, const std::string& entry, int value) const
{
    RegKey key;
    return CreateSection(keyPath_, section, key) &&
           RegSetDword(key, entry, static_cast<std::uint32_t>(value)) == RegError::Ok;
}

std::string Profile::GetString(const std::string& section, const std::string& entry,
                               const std::string& def) const
{
    RegKey key;
    std::string value;
    if (OpenSection(keyPath_, section, key) && RegQueryString(key, entry, value) == RegError::Ok)
        return value;
    return def;
}

bool Profile::WriteString(const std::string& section, const std::string& entry,
                          const std::string& value) const
{
    RegKey key;
    return CreateSection(keyPath_, section, key) && RegSetString(key, entry, value) == RegError::Ok;
}

bool Profile::GetBinary(const std::string& section, const std::string& entry,
                        std::vector<unsigned char>& data) const
{
    // Emptied before the section is opened, so that a missing section leaves no old bytes with the
    // caller.
    data.clear();
    RegKey key;
    return OpenSection(keyPath_, section, key) && RegQueryBinary(key, entry, data) == RegError::Ok;
}

bool Profile::WriteBinary(const std::string& section, const std::string& entry,
                          std::span<const unsigned char> data) const
{
    RegKey key;
    return CreateSection(keyPath_, section, key) && RegSetBinary(key, entry, data) == RegError::Ok;
}

const Profile& KernelProfile()
{
    // Never deleted, so the reference stays valid even for code that runs while static objects are
    // being destroyed.
    static const Profile* profile = new Profile(kKernelProfileKey);
    return *profile;
}

} // namespace kx
