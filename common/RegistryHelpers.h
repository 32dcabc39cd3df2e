#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/Registry.h"

// Small helpers over the registry store, and the kernel's profile: the
// sections below HKEY_CURRENT_USER "Software\Morvelle\KxKernel 5.0" that the
// preferences and the remembered window placements live in.
namespace kx {

// Result codes of the value helpers.
inline constexpr int kRegKeyMissingOrCreated = 2; // read: key missing; write: key newly created
inline constexpr int kRegValueDone = 1;           // value read or written
inline constexpr int kRegValueFailed = 0;         // value missing, or writing failed

// Reads a value of at most 4 bytes, whatever its type. Missing key: 2 and
// value untouched. Otherwise value gets the number (0 when the value is
// missing or larger) and the result is 1 when it was read, else 0.
int ReadRegistryDword(const RegKey& root, const std::string& keyPath,
                      const std::string& valueName, int& value);
// Creates the key when missing and writes a DWORD: 2 when the key was newly
// created, 1 when written into an existing key, 0 on failure.
int WriteRegistryDword(const RegKey& root, const std::string& keyPath,
                       const std::string& valueName, int value);
// Reads a value that fits 256 bytes (its terminating zero included). Missing
// key: 2 and text untouched; 1 when read; 0 when missing or too long (text
// then empty).
int ReadRegistryString(const RegKey& root, const std::string& keyPath,
                       const std::string& valueName, std::string& text);

// Deletes parent\name and every key below it; true when parent\name itself
// was deleted. A subkey that cannot be deleted keeps its parents.
bool DeleteRegistryKeyTree(const RegKey& parent, const std::string& name);
// Creates destinationParent\newName and copies into it every value and,
// recursively, every subkey of source. The new key itself is never copied
// into itself, wherever it lies below the source. 0 on success, else the
// store's error code.
int CopyRegistryKey(const RegKey& source, const RegKey& destinationParent,
                    const std::string& newName);

// Brings a stored window position back onto the screen: when x or y lies
// outside (negative, or beyond the screen size less the frame width) both
// become the frame width. Nothing changes when the screen metrics are unknown.
void ClampToScreen(int& x, int& y);

// An application profile: one key below HKEY_CURRENT_USER whose subkeys are
// its sections. Reads never create anything; a value of another type reads
// as missing. Writes create the section when needed and report success.
class Profile {
public:
    explicit Profile(std::string keyPath);

    const std::string& KeyPath() const { return keyPath_; }

    int GetInt(const std::string& section, const std::string& entry, int def) const;
    bool WriteInt(const std::string& section, const std::string& entry, int value) const;
    std::string GetString(const std::string& section, const std::string& entry,
                          const std::string& def) const;
    bool WriteString(const std::string& section, const std::string& entry,
                     const std::string& value) const;
    // False when the value is missing; data is then empty.
    bool GetBinary(const std::string& section, const std::string& entry,
                   std::vector<unsigned char>& data) const;
    bool WriteBinary(const std::string& section, const std::string& entry,
                     std::span<const unsigned char> data) const;

private:
    std::string keyPath_;
};

inline constexpr char kKernelProfileKey[] = "Software\\Morvelle\\KxKernel 5.0";

// The kernel's profile over kKernelProfileKey.
const Profile& KernelProfile();

} // namespace kx
