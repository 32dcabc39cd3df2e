#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The registry store: a hierarchy of keys holding typed values, standing in
// for the desktop registry the settings were designed around.
//
// Each root is one UTF-8 text file in the ".reg" format ("Windows Registry
// Editor Version 5.00") in the store folder: $KX_REGISTRY_DIR when set, else
// $XDG_CONFIG_HOME/morvelle/registry, else ~/.config/morvelle/registry. Key
// and value names compare without regard to case (ASCII letters) and keep
// the spelling they were created with; subkeys enumerate in name order,
// values in the order they were first written.
//
// A root file is read once and kept in memory. Every change is written back
// at once under an advisory lock on the folder: the file is re-read first when
// another process replaced it, the change is applied, and the result replaces
// the file through a temporary file and a rename, so that two processes never
// lose each other's writes; temporary files that killed writes left behind
// go at the next write. Keys nest at most 512 levels below their root. A file that does not parse is renamed aside (the
// notice handler says where) and the root starts empty; it is never
// overwritten. All functions are safe to call from several threads.
namespace kx {

enum class RegRoot { CurrentUser, LocalMachine, ClassesRoot };

// The value types the store keeps; the numbers are the registry's own type
// codes, which the ".reg" text uses in its hex(n) forms.
enum class RegType : std::uint32_t {
    None = 0,
    Sz = 1,       // UTF-8 text with its terminating zero
    ExpandSz = 2, // the same; expanded by nobody here
    Binary = 3,
    Dword = 4,    // 4 bytes, little-endian
    MultiSz = 7,  // zero-terminated texts followed by one more zero
    Qword = 11,   // 8 bytes, little-endian
};

// Results of the store's functions.
enum class RegError : int {
    Ok = 0,
    NotFound = 2,          // the key or value does not exist (any more)
    WriteFailed = 29,      // the root file could not be written; nothing changed
    InvalidName = 87,      // empty key name, or a name too long, or a '\' in a key name
    MoreData = 234,        // the value does not fit the size the caller allows
    NoMoreItems = 259,     // enumeration index past the last entry
    TooDeep = 1010,        // the key would lie more than 512 levels below its root
    KeyHasSubkeys = 1020,  // RegDeleteKey on a key that still has subkeys
    TypeMismatch = 1630,   // a typed query met a value of another type
    BadFile = 13,          // an exchange file that does not parse or names a key it may not change
};

// An open key: a root and the path of a key below it. The key is looked up
// again on every use, so a handle to a key that was deleted meanwhile gives
// NotFound; it never dangles. A default-constructed handle is closed.
class RegKey {
public:
    RegKey() = default;
    // The root key itself; always open.
    constexpr explicit RegKey(RegRoot root) : root_(root), open_(true) {}

    bool IsOpen() const { return open_; }
    RegRoot Root() const { return root_; }
    // The key names from the root down (empty for the root itself).
    const std::vector<std::string>& Names() const { return names_; }
    // Path below the root, names joined with '\'.
    std::string Path() const;
    // Same root and same path, compared without regard to case.
    bool SameKey(const RegKey& other) const;
    void Close();

private:
    friend class RegistryAccess;
    RegRoot root_ = RegRoot::CurrentUser;
    std::vector<std::string> names_;
    bool open_ = false;
};

// The roots, usable from any static initialiser.
inline constinit const RegKey HKEY_CURRENT_USER{RegRoot::CurrentUser};
inline constinit const RegKey HKEY_LOCAL_MACHINE{RegRoot::LocalMachine};
inline constinit const RegKey HKEY_CLASSES_ROOT{RegRoot::ClassesRoot};

// subPath: one or more key names joined with '\' (empty segments are skipped;
// an empty path opens the parent itself). Opening does not create.
RegError RegOpenKey(const RegKey& parent, std::string_view subPath, RegKey& result);
// Opens the key, creating it and every missing key above it; created (when
// given) tells whether the key itself was new.
RegError RegCreateKey(const RegKey& parent, std::string_view subPath, RegKey& result,
                      bool* created = nullptr);

// Raw values. The empty name is the key's default value.
RegError RegQueryValue(const RegKey& key, std::string_view name, RegType& type,
                       std::vector<unsigned char>& data);
RegError RegSetValue(const RegKey& key, std::string_view name, RegType type,
                     std::span<const unsigned char> data);

// Typed values. RegQueryString takes Sz and ExpandSz; the text ends at the
// first zero byte. The typed queries give TypeMismatch for another type.
RegError RegQueryString(const RegKey& key, std::string_view name, std::string& text);
RegError RegSetString(const RegKey& key, std::string_view name, std::string_view text,
                      RegType type = RegType::Sz);
RegError RegQueryMultiString(const RegKey& key, std::string_view name,
                             std::vector<std::string>& texts);
RegError RegSetMultiString(const RegKey& key, std::string_view name,
                           const std::vector<std::string>& texts);
RegError RegQueryDword(const RegKey& key, std::string_view name, std::uint32_t& value);
RegError RegSetDword(const RegKey& key, std::string_view name, std::uint32_t value);
RegError RegQueryQword(const RegKey& key, std::string_view name, std::uint64_t& value);
RegError RegSetQword(const RegKey& key, std::string_view name, std::uint64_t value);
RegError RegQueryBinary(const RegKey& key, std::string_view name, std::vector<unsigned char>& data);
RegError RegSetBinary(const RegKey& key, std::string_view name, std::span<const unsigned char> data);

// Enumeration by index from 0 until NoMoreItems.
RegError RegEnumKey(const RegKey& key, std::size_t index, std::string& name);
RegError RegEnumValue(const RegKey& key, std::size_t index, std::string& name,
                      RegType* type = nullptr, std::vector<unsigned char>* data = nullptr);

RegError RegDeleteValue(const RegKey& key, std::string_view name);
// Deletes one key that has no subkeys (KeyHasSubkeys otherwise).
RegError RegDeleteKey(const RegKey& parent, std::string_view subKey);
// Deletes the key and everything below it.
RegError RegDeleteTree(const RegKey& parent, std::string_view subKey);

// Groups the changes made while it lives (by any thread of the process) into
// one write of each changed root file, under one hold of the folder lock.
// Other processes wait for the lock meanwhile, so keep a batch short. Batches
// nest; the outermost one writes. A write that fails when the batch ends is
// reported through the notice handler and its changes are dropped.
class RegistryBatch {
public:
    RegistryBatch();
    ~RegistryBatch();
    RegistryBatch(const RegistryBatch&) = delete;
    RegistryBatch& operator=(const RegistryBatch&) = delete;
};

// Exchange files: a key and everything below it as the ".reg" text of the
// desktop's registry editor, so that a user's settings move to another
// computer. Texts are UTF-8 in the store and UTF-16 in the file.
//
// The text of key: "Windows Registry Editor Version 5.00" in UTF-16
// little-endian with its byte-order mark and CR LF line ends; the key and
// every key below it in pre-order (subkeys in name order without regard to
// case), each as its "[path]" line, its values and a blank line. Texts
// without control characters are written quoted, others as hex(1); DWORDs as
// dword:, everything else as hex lists wrapped before column 80. NotFound
// when the key does not exist; InvalidName when a value name holds a line
// break, which the format cannot carry.
RegError RegExportKey(const RegKey& key, std::string& fileBytes);

// What an import did: Ok; BadFile with the line (from 1) and what is wrong;
// WriteFailed when the store could not be written.
struct RegImportResult {
    RegError error = RegError::Ok;
    std::size_t line = 0;
    std::string what;
};

// Applies an exchange file: "Windows Registry Editor Version 5.00" (UTF-16
// little-endian with its mark, or UTF-8) or "REGEDIT4" (UTF-8), with ';'
// comments, '\' continued lines, "[-key]" deleting a key with everything
// below it and "name"=- deleting a value. Every key the file names must be
// within, or lie below it: the file is read whole first, and one that does
// not parse or names another key changes nothing. The changes are made in
// one write of the store.
RegImportResult RegImportFile(std::string_view fileBytes, const RegKey& within);
// Reads an exchange file as RegImportFile does and changes nothing: its
// result short of writing the store, so that a caller can refuse a bad file
// before it gives anything up for the import.
RegImportResult RegCheckImportFile(std::string_view fileBytes, const RegKey& within);

// The folder that holds the root files.
std::filesystem::path RegistryFolder();
// The root file of HKEY_CURRENT_USER: the user's own settings.
std::filesystem::path RegistryUserFile();
// Forgets everything loaded and the folder found, so that the next call reads
// the files of the folder the environment names now. Tests use it after
// pointing KX_REGISTRY_DIR at a folder of their own.
void ResetRegistryCache();

// Receives the store's messages to the user (a root file set aside). The
// default handler writes them to standard error; passing an empty function
// restores it.
void SetRegistryNoticeHandler(std::function<void(const std::string&)> handler);

} // namespace kx
