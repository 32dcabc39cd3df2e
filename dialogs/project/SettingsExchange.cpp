#include "dialogs/project/SettingsExchange.h"

#include <cstdint>
#include <cstring>

#include "common/FileBase.h"
#include "common/RegistryHelpers.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "model/DefaultProject.h"
#include "model/Preferences.h"
#include "platform/Registry.h"

namespace kx {

namespace {

constexpr char kAnyVersionKey[] = "HKEY_CURRENT_USER\\Software\\Morvelle\\KxKernel";
// The check reads this much of a file, as exports of every version put the
// key near the start.
constexpr std::size_t kCheckedBytes = 254;

void Warn(const std::string& text)
{
    ShowMessage(text, LoadStr(288), kMsgOk | kMsgIconWarning);
}

std::string SystemReason(int code)
{
    return code ? FileBase::ErrorText(code) : "unknown error";
}

// An export holds a few kilobytes of settings; a file far larger is not one,
// and reading it whole could take all memory.
constexpr std::uint64_t kMaxSettingsBytes = 4u << 20;
constexpr unsigned kStrSettingsTooLarge = 31939;

std::string TooLargeReason(std::uint64_t bytes)
{
    return FormatText(LoadStr(kStrSettingsTooLarge), {std::to_string(bytes), static_cast<int>(kMaxSettingsBytes >> 20)});
}

// The whole file, or false with the reason.
bool ReadFile(const std::string& path, std::string& bytes, std::string& reason)
{
    FileBase file(path);
    if (!file.OpenReadBinary()) {
        reason = SystemReason(file.LastError());
        return false;
    }
    if (const std::uint64_t size = file.GetFileSize(); size > kMaxSettingsBytes) {
        reason = TooLargeReason(size);
        return false;
    }
    char buffer[65536];
    bytes.clear();
    for (std::size_t n; (n = file.Read(buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, n);
        // A file that grows, or a device, while it is read.
        if (bytes.size() > kMaxSettingsBytes) {
            reason = TooLargeReason(bytes.size());
            return false;
        }
    }
    if (file.LastError()) {
        reason = SystemReason(file.LastError());
        return false;
    }
    file.Close();
    return true;
}

// Why an import was refused, empty when it was not.
std::string ImportFailure(const RegImportResult& result)
{
    if (result.error == RegError::BadFile)
        return FormatText(LoadStr(31932), {static_cast<unsigned long>(result.line), result.what});
    return result.error == RegError::Ok ? std::string() : result.what;
}

} // namespace

std::string SettingsStoreText()
{
    return FormatText(LoadStr(31670), {RegistryUserFile().string()});
}

int CheckRegistryFile(const std::string& path)
{
    FileBase file(path);
    if (!file.OpenReadBinary())
        return 2;
    char buffer[kCheckedBytes];
    const std::size_t size = file.Read(buffer, sizeof buffer);
    file.Close();
    std::string text;
    if (size >= 2 && buffer[0] == '\xFF' && buffer[1] == '\xFE') {
        // Only the ASCII characters can make up the key.
        for (std::size_t i = 0; i + 1 < size; i += 2) {
            const unsigned unit = static_cast<unsigned char>(buffer[i]) | (static_cast<unsigned char>(buffer[i + 1]) << 8);
            if (unit == 0)
                break;
            text += unit < 0x80 ? static_cast<char>(unit) : '?';
        }
    } else {
        text.assign(buffer, strnlen(buffer, size));
    }
    if (text.find(kSettingsRegistryKey) != std::string::npos)
        return 0;
    return text.find(kAnyVersionKey) != std::string::npos ? 1 : 2;
}

bool ExportSettings(ISettingsExchangeWindows& windows, Preferences& preferences, KxProject** defaultProject)
{
    std::string path;
    if (!windows.ChooseFile(true, path))
        return false;
    // The store is to hold what is in effect now.
    preferences.Save();
    SaveDefaultProject(defaultProject);

    std::string reason;
    RegKey key;
    std::string bytes;
    RegError error = RegCreateKey(HKEY_CURRENT_USER, kKernelProfileKey, key);
    if (error == RegError::Ok)
        error = RegExportKey(key, bytes);
    if (error == RegError::InvalidName)
        reason = "a value name holds a line break";
    else if (error != RegError::Ok)
        reason = "the settings could not be read";
    if (reason.empty()) {
        FileBase file(path);
        try {
            if (!file.OpenWriteBinary())
                reason = file.RefusedReadOnly() ? "the file is read-only" : SystemReason(file.LastError());
            else {
                file.Write(bytes.data(), bytes.size());
                file.Close();
            }
        } catch (const FileError& failure) {
            file.Discard();
            reason = SystemReason(failure.code());
        }
    }
    if (reason.empty() && CheckRegistryFile(path) != 0)
        reason = "the file does not read back as an export of this version";
    if (!reason.empty()) {
        Warn(FormatText(LoadStr(31930), {path, reason}));
        return false;
    }
    ShowMessage(FormatText(LoadStr(129), {path}), LoadStr(787), kMsgOk | kMsgIconInformation);
    return true;
}

bool ImportSettings(ISettingsExchangeWindows& windows, Preferences& preferences, KxProject** defaultProject)
{
    // The open project is given up only for an import that will happen: the
    // file is chosen, checked and read whole before the new project.
    std::string path;
    if (!windows.ChooseFile(false, path))
        return false;
    switch (CheckRegistryFile(path)) {
    case 0: break;
    case 1: Warn(LoadStr(517)); return false;
    default: Warn(LoadStr(128)); return false;
    }
    if (ShowMessage(LoadStr(126), LoadStr(275), kMsgYesNo | kMsgIconQuestion | kMsgDefaultButton2) != kButtonYes)
        return false;

    std::string bytes;
    std::string reason;
    RegKey key;
    if (ReadFile(path, bytes, reason)) {
        if (RegCreateKey(HKEY_CURRENT_USER, kKernelProfileKey, key) != RegError::Ok)
            reason = "the settings could not be written";
        else
            reason = ImportFailure(RegCheckImportFile(bytes, key));
    }
    if (reason.empty()) {
        if (!windows.StartNewProject())
            return false;
        reason = ImportFailure(RegImportFile(bytes, key));
    }
    if (!reason.empty()) {
        Warn(FormatText(LoadStr(31931), {path, reason}));
        return false;
    }

    preferences.NotifyBeforeDriversChange();
    preferences.Load(true);
    preferences.NotifyAfterDriversChange();
    // The default project in memory would otherwise be stored over the
    // imported one.
    ReportDefaultProjectWarnings(defaultProject, ReloadDefaultProject(defaultProject));
    windows.RefillMainWindow();
    ShowMessage(FormatText(LoadStr(127), {path}), LoadStr(787), kMsgOk | kMsgIconInformation);
    return true;
}

} // namespace kx
