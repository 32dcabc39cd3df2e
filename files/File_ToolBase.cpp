/*
 * Carries the steps that reading and writing an INI tool file have in common, around one store and
 * one owned tool. A read lies between BeginRead, which scans the raw text, loads the store and
 * judges the main section and version, and EndRead, which turns a malformed number noted by
 * ReadInt or ReadDouble into a failure. A write lies between BeginWrite, which notes the key order
 * and empties the store, and EndWrite, which restores that order, saves and sets the tool's
 * modified mark. Line numbers for messages come from separate scans of the file's text.
 */
#include "files/File_ToolBase.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sstream>
#include <unordered_map>

#include "common/AsciiCase.h"
#include "common/NumberText.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "common/Utilities.h"
#include "files/LibraryTexts.h"
#include "model/ToolBase.h"

namespace kx {

namespace {

// A tool file holds a few dozen keys.
constexpr std::uint64_t kMaxToolFileBytes = std::uint64_t(1) << 20;

// The white space the store trims around lines, keys and values.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string Trim(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

// A value that the store's conversions read as a number rather than as the
// 0 they give for anything else. A truncated or damaged file shows up here:
// "Diameter =" or "Diameter = x".
bool StartsWithNumber(const std::string& value, bool integer)
{
    // Only the start of the text is judged, so "12 mm" passes. With "-.5" the sign moves i to 1,
    // and the point followed by a digit is then accepted for a double but not for an integer.
    std::size_t i = 0;
    while (i < value.size() && IsBlank(value[i]))
        ++i;
    if (i < value.size() && (value[i] == '+' || value[i] == '-'))
        ++i;
    if (i < value.size() && value[i] >= '0' && value[i] <= '9')
        return true;
    return !integer && i + 1 < value.size() && value[i] == '.' && value[i + 1] >= '0' && value[i + 1] <= '9';
}

// Expects a trimmed line. "[]" counts as a header too, one with an empty name.
bool IsSectionHeader(const std::string& line)
{
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

std::string SystemErrorText(int code)
{
    // A failure that left errno at 0 is told as an input/output error, since the text for code 0
    // would speak of success.
    return std::strerror(code != 0 ? code : EIO);
}

} // namespace

// The path goes to both the base and the store, so it must not be moved into the first of them.
File_ToolBase::File_ToolBase(std::string path, ToolBase* tool)
    : FileBase(path), store_(path), tool_(tool)
{
}

// Defined here because deleting the tool through the unique_ptr needs the complete ToolBase type,
// which the header only declares.
File_ToolBase::~File_ToolBase() = default;

std::string File_ToolBase::GetFileTitle() const
{
    return store_.GetFileTitle();
}

bool File_ToolBase::IsNameLess(const File_ToolBase& other) const
{
    if (!tool_)
        return true;
    if (!other.tool_)
        return false;
    return CompareIgnoringCase(tool_->GetName(), other.tool_->GetName()) < 0;
}

bool File_ToolBase::IsNameGreater(const File_ToolBase& other) const
{
    if (!tool_)
        return false;
    if (!other.tool_)
        return true;
    return CompareIgnoringCase(tool_->GetName(), other.tool_->GetName()) > 0;
}

double File_ToolBase::ProgramVersion()
{
    return ParseDouble(GetVersionShort());
}

void File_ToolBase::TakeTool(ToolBase* tool)
{
    // Resetting to the pointer already held would free the tool and keep a dangling pointer. A
    // null leaves the present tool in place.
    if (tool && tool != tool_.get())
        tool_.reset(tool);
}

void File_ToolBase::ShowWriteError(const std::string& caption) const
{
    if (writeError_ == 0)
        return;
    std::string reason;
    if (writeError_ == kWriteErrorNoTitle)
        reason = LoadStr(kStrFileHasNoName);
    else if (writeError_ == kWriteErrorRefused)
        reason = store_.GetRefusal();
    else if (writeError_ == kWriteErrorUnknown)
        reason = LoadStr(kStrFileNotWritten);
    else
        reason = SystemErrorText(writeError_);
    ShowMessage(FormatText(LoadStr(kStrProblemAccessingFile), {GetFilePath(), reason}),
                caption.empty() ? LoadStr(kStrError) : caption, kMsgOk | kMsgIconError | kMsgSetForeground);
}

int File_ToolBase::BeginRead(const std::string& mainSection, double minimumVersion, bool minimumExclusive)
{
    readError_.clear();
    malformedSection_.clear();
    malformedKey_.clear();

    int error = 0;
    const int badLine = FindMalformedLine(error);
    // Cleared so that an older error is not reported for a failed load. When the scan has already
    // failed (badLine below 0), the load is skipped and the scan's own error is told instead.
    errno = 0;
    if (badLine < 0 || !store_.LoadOwnFile()) {
        readError_ = FormatText(LoadStr(kStrDriverCannotBeOpened),
                                {GetFilePath(), badLine < 0 ? ErrorText(error) : SystemErrorText(errno)});
        return ToolFile_Unreadable;
    }
    if (badLine > 0) {
        readError_ = FormatText(LoadStr(kStrDriverBadLine), {GetFilePath(), badLine});
        return ToolFile_Unreadable;
    }
    if (!store_.HasSection(mainSection)) {
        readError_ = FormatText(LoadStr(kStrDriverNoSection), {GetFilePath(), mainSection});
        return ToolFile_Unreadable;
    }

    const double programVersion = ProgramVersion();
    // A file without a version counts as written by the present program. A file newer than the
    // program goes on whatever the minimum. With minimum 3.0, a file of 3.0 that is not newer
    // passes normally but is too old when minimumExclusive is set; 3.1 passes both ways.
    const double fileVersion = store_.GetDouble(mainSection, "Version", programVersion);
    const bool newer = fileVersion > programVersion;
    const bool supported =
        newer || (minimumExclusive ? fileVersion > minimumVersion : fileVersion >= minimumVersion);
    // No error text is set here, so GetReadError stays empty and only the result tells a file that
    // is too old.
    if (!supported)
        return ToolFile_TooOld;
    return newer ? ToolFile_ReadNewer : ToolFile_Read;
}

// Null tells a missing key from one that is present with an empty value, which the store's
// conversions cannot do. The pointer leads into the store and holds only while the entry stays
// there.
const std::string* File_ToolBase::RawValue(const std::string& section, const std::string& key)
{
    CIniFile::IniSection* found = store_.FindSection(section, false);
    if (!found)
        return nullptr;
    auto it = found->values.find(AsciiLowerCopy(key));
    return it == found->values.end() ? nullptr : &it->second;
}

void File_ToolBase::MarkMalformed(const std::string& section, const std::string& key)
{
    // The first malformed key is kept, so the message names the earliest one in reading order.
    if (!malformedKey_.empty())
        return;
    malformedSection_ = section;
    malformedKey_ = key;
}

// The converted value is returned even when the key is malformed; the caller reads on and learns
// of the failure from EndRead, so nothing read may reach the tool before that.
int File_ToolBase::ReadInt(const std::string& section, const std::string& key, int def)
{
    const std::string* raw = RawValue(section, key);
    if (raw && !StartsWithNumber(*raw, true))
        MarkMalformed(section, key);
    return store_.GetInt(section, key, def);
}

double File_ToolBase::ReadDouble(const std::string& section, const std::string& key, double def)
{
    // "1e999" starts like a number but is none: read as infinity it would be
    // written back as a text that no reader takes.
    const std::string* raw = RawValue(section, key);
    const double value = store_.GetDouble(section, key, def);
    // The test applies only to a key that is present, so a default is not blamed on the file.
    if (raw && (!StartsWithNumber(*raw, false) || !std::isfinite(value)))
        MarkMalformed(section, key);
    return value;
}

int File_ToolBase::EndRead(int result)
{
    if (malformedKey_.empty())
        return result;
    readError_ = FormatText(LoadStr(kStrDriverBadNumber),
                            {GetFilePath(), LineOfKey(malformedSection_, malformedKey_), malformedKey_});
    return ToolFile_Unreadable;
}

bool File_ToolBase::ReadLines(std::istringstream& in, int& error) const
{
    std::string text;
    if (!ReadWhole(NativePath(), kMaxToolFileBytes, text, error))
        return false;
    in.str(std::move(text));
    return true;
}

int File_ToolBase::FindMalformedLine(int& error) const
{
    std::istringstream in;
    if (!ReadLines(in, error))
        return -1;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Tested before comments are skipped, so a zero byte makes even a comment line malformed.
        // Otherwise a line fails when it is not blank, not a comment, not a header and has no "=",
        // such as "Diameter 6".
        if (line.find('\0') != std::string::npos)
            return number;
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == ';' || IsSectionHeader(trimmed) ||
            trimmed.find('=') != std::string::npos)
            continue;
        return number;
    }
    return 0;
}

int File_ToolBase::LineOfKey(const std::string& section, const std::string& key) const
{
    std::istringstream in;
    int error = 0;
    // If the file can no longer be read, the stream stays empty and the result is 0, as for a key
    // that is not found.
    ReadLines(in, error);
    const std::string wantedSection = AsciiLowerCopy(section);
    const std::string wantedKey = AsciiLowerCopy(key);
    std::string currentSection;
    std::string line;
    int number = 0;
    int found = 0;
    // The store keeps the last value of a repeated key, so the last line
    // that sets it is the one that was read.
    while (std::getline(in, line)) {
        ++number;
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == ';')
            continue;
        if (IsSectionHeader(trimmed)) {
            currentSection = AsciiLowerCopy(trimmed.substr(1, trimmed.size() - 2));
            continue;
        }
        const std::size_t equals = trimmed.find('=');
        if (equals != std::string::npos && currentSection == wantedSection &&
            AsciiLowerCopy(Trim(trimmed.substr(0, equals))) == wantedKey)
            found = number;
    }
    return found;
}

bool File_ToolBase::BeginWrite(std::initializer_list<const char*> sections)
{
    previousKeyOrder_.clear();
    // The order must be copied before Clear, which empties the keys of the sections.
    for (const char* name : sections)
        if (const CIniFile::IniSection* section = store_.FindSection(name, false))
            previousKeyOrder_.emplace_back(name, section->keyOrder);
    store_.Clear(true);
    if (GetFileTitle().empty()) {
        writeError_ = kWriteErrorNoTitle;
        if (tool_)
            tool_->SetModified();
        return false;
    }
    return true;
}

bool File_ToolBase::EndWrite()
{
    // A user who reordered the keys of a file finds them in that order
    // again; keys the file did not have follow in the program's order.
    for (const auto& [name, oldOrder] : previousKeyOrder_) {
        CIniFile::IniSection* section = store_.FindSection(name, false);
        if (!section)
            continue;
        // Maps the lower-case key to its spelling as written now. Erasing each key once placed
        // leaves just the new ones for the second loop: old order B, A and written keys A, B, C
        // give B, A, C.
        std::unordered_map<std::string, std::string> written;
        for (const std::string& key : section->keyOrder)
            written.emplace(AsciiLowerCopy(key), key);
        std::vector<std::string> order;
        order.reserve(section->keyOrder.size());
        for (const std::string& key : oldOrder) {
            auto it = written.find(AsciiLowerCopy(key));
            if (it != written.end()) {
                order.push_back(it->second);
                written.erase(it);
            }
        }
        for (const std::string& key : section->keyOrder)
            if (written.count(AsciiLowerCopy(key)))
                order.push_back(key);
        section->keyOrder = std::move(order);
    }
    previousKeyOrder_.clear();

    errno = 0;
    const bool saved = store_.SaveOwnFile();
    if (saved)
        writeError_ = 0;
    else if (!store_.GetRefusal().empty())
        writeError_ = kWriteErrorRefused;
    else
        writeError_ = errno != 0 ? errno : kWriteErrorUnknown;
    if (tool_) {
        if (saved)
            tool_->ClearModified();
        else
            tool_->SetModified();
    }
    return saved;
}

} // namespace kx
