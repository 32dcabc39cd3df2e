#include "files/CIniFile.h"

#include <cmath>
#include <string_view>
#include <utility>

#include "common/AsciiCase.h"
#include "common/FileBase.h"
#include "common/NumberText.h"
#include "common/Texts.h"
#include "files/LibraryTexts.h"

namespace kx {

namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";
constexpr std::string_view kLineEnd = "\r\n";

std::string_view Trim(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// A key the parser would read back as something else: it ends at the first
// '=', a leading ';' or '[' makes a comment or a section header of the line,
// and outer blanks are trimmed.
bool KeyReadsBackDifferently(std::string_view key)
{
    return key.find('=') != std::string_view::npos ||
           (!key.empty() && (key.front() == ';' || key.front() == '[' || Trim(key).size() != key.size()));
}

// A value the parser would change: outer blanks are trimmed and one pair of
// outer double quotes is taken off, so such a value is written quoted.
bool NeedsQuotes(std::string_view value)
{
    return Trim(value).size() != value.size() ||
           (value.size() >= 2 && value.front() == '"' && value.back() == '"');
}

std::string_view Unquote(std::string_view value)
{
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

} // namespace

CIniFile::CIniFile() = default;

CIniFile::CIniFile(std::string path) : path_(std::move(path)) {}

CIniFile::~CIniFile()
{
    Clear(false);
}

CIniFile::IniSection* CIniFile::FindSection(const std::string& name, bool create)
{
    std::string lowered = AsciiLowerCopy(name);
    if (auto it = sectionsByName_.find(lowered); it != sectionsByName_.end())
        return it->second;
    if (!create)
        return nullptr;
    auto section = std::make_unique<IniSection>();
    section->name = name;
    IniSection* result = section.get();
    sectionsInOrder_.push_back(std::move(section));
    sectionsByName_.emplace(std::move(lowered), result);
    return result;
}

bool CIniFile::HasSection(const std::string& name)
{
    return FindSection(name, false) != nullptr;
}

void CIniFile::AddComment(const std::string& section, const std::string& text)
{
    FindSection(section, true)->comments.push_back(text);
}

void CIniFile::Clear(bool keepSections)
{
    refusal_.clear();
    if (keepSections) {
        for (auto& section : sectionsInOrder_) {
            section->values.clear();
            section->keyOrder.clear();
        }
        return;
    }
    sectionsByName_.clear();
    sectionsInOrder_.clear();
}

const std::string* CIniFile::FindValue(const std::string& section, const std::string& key)
{
    IniSection* found = FindSection(section, false);
    if (!found)
        return nullptr;
    auto it = found->values.find(AsciiLowerCopy(key));
    return it == found->values.end() ? nullptr : &it->second;
}

std::string CIniFile::GetString(std::string section, std::string key, std::string def)
{
    const std::string* value = FindValue(section, key);
    return value ? *value : def;
}

int CIniFile::GetInt(std::string section, std::string key, int def)
{
    const std::string* value = FindValue(section, key);
    return value ? ParseIntClamped(*value) : def;
}

int CIniFile::GetBool(std::string section, std::string key, int def)
{
    return GetInt(std::move(section), std::move(key), def);
}

double CIniFile::GetDouble(std::string section, std::string key, double def)
{
    const std::string* value = FindValue(section, key);
    return value ? ParseDouble(*value) : def;
}

float CIniFile::GetFloat(std::string section, std::string key, float def)
{
    const std::string* value = FindValue(section, key);
    return value ? static_cast<float>(ParseDouble(*value)) : def;
}

void CIniFile::SetInt(std::string section, std::string key, int value)
{
    SetString(std::move(section), std::move(key), IntToText(value));
}

void CIniFile::SetBool(std::string section, std::string key, int value)
{
    SetInt(std::move(section), std::move(key), value);
}

void CIniFile::SetFloat(std::string section, std::string key, float value)
{
    SetDouble(std::move(section), std::move(key), static_cast<double>(value));
}

void CIniFile::SetDouble(std::string section, std::string key, double value)
{
    if (!std::isfinite(value)) {
        Refuse(kStrIniValueNotFinite, section, key);
        return;
    }
    SetString(std::move(section), std::move(key), FormatSixDecimals(value));
}

void CIniFile::Refuse(unsigned textId, const std::string& section, const std::string& key)
{
    if (refusal_.empty())
        refusal_ = FormatText(LoadStr(textId), {key, section});
}

void CIniFile::SetString(std::string section, std::string key, std::string value)
{
    if (BreaksLine(section) || BreaksLine(key) || BreaksLine(value)) {
        Refuse(kStrIniValueBreaksLine, section, key);
        return;
    }
    if (KeyReadsBackDifferently(key)) {
        Refuse(kStrIniKeyReadsBackDifferently, section, key);
        return;
    }
    Store(section, std::move(key), std::move(value));
}

void CIniFile::Store(const std::string& section, std::string key, std::string value)
{
    IniSection* found = FindSection(section, true);
    auto [it, inserted] = found->values.insert_or_assign(AsciiLowerCopy(key), std::move(value));
    if (inserted)
        found->keyOrder.push_back(std::move(key));
}

bool CIniFile::IsOpen()
{
    return open_;
}

void CIniFile::Parse(const std::string& rawLine, std::string& currentSection,
                     std::unordered_set<std::string>& headers)
{
    // A zero character ends the line's text, as it ends a C string: a value
    // holding one could not be written again.
    const std::string_view line = Trim(std::string_view(rawLine).substr(0, rawLine.find('\0')));
    if (line.empty())
        return;
    if (line.front() == ';') {
        AddComment(currentSection, std::string(line.substr(1)));
        return;
    }
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        // A header alone makes no section: only keys or comments do.
        currentSection = std::string(line.substr(1, line.size() - 2));
        if (!headers.insert(AsciiLowerCopy(currentSection)).second && repeatedSection_.empty())
            repeatedSection_ = currentSection;
        return;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return;
    // What a line holds reads back as it stands, so it is stored unchecked.
    textEnd_.section = currentSection;
    Store(currentSection, std::string(Trim(line.substr(0, equals))),
          std::string(Unquote(Trim(line.substr(equals + 1)))));
}

void CIniFile::FromString(const std::string& text)
{
    Clear(false);
    textEnd_ = {};
    repeatedSection_.clear();
    std::string currentSection;
    std::unordered_set<std::string> headers;
    std::size_t start = 0;
    // LF, CR LF and a lone CR (old Mac files) each end a line, so no value
    // read from a file holds a line break that the writer would refuse.
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        Parse(text.substr(start, end - start), currentSection, headers);
        start = end + 1;
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n')
            ++start;
    }
    const std::size_t lastBreak = text.find_last_of("\r\n");
    const std::size_t lastLine = lastBreak == std::string::npos ? 0 : lastBreak + 1;
    textEnd_.unended = !Trim(std::string_view(text).substr(lastLine)).empty();
}

namespace {

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The text of a file's bytes: a UTF-8 byte-order mark is dropped, and a
// file that starts with the UTF-16 little-endian mark is turned into UTF-8
// (a lone surrogate becomes U+FFFD, an odd last byte is dropped).
std::string TextOfBytes(std::string bytes)
{
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
        return bytes.substr(3);
    if (bytes.rfind("\xFF\xFE", 0) != 0)
        return bytes;
    auto unit = [&bytes](std::size_t i) {
        return static_cast<char32_t>(static_cast<unsigned char>(bytes[i]) |
                                     (static_cast<unsigned char>(bytes[i + 1]) << 8));
    };
    std::string text;
    text.reserve(bytes.size() / 2);
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        AppendUtf8(text, c);
    }
    return text;
}

} // namespace

bool CIniFile::Load(std::string path)
{
    Clear(false);
    std::string bytes;
    if (!FileBase::ReadWhole(path, kMaxFileBytes, bytes, loadError_))
        return false;
    FromString(TextOfBytes(std::move(bytes)));
    open_ = true;
    return true;
}

bool CIniFile::LoadOwnFile()
{
    return !path_.empty() && Load(path_);
}

void CIniFile::ToString(std::string& text) const
{
    bool first = true;
    for (const auto& section : sectionsInOrder_) {
        // The separator depends on the creation order, not on what was
        // written before, so it is decided before the skip.
        const bool separated = !first;
        first = false;
        if (section->keyOrder.empty() && section->comments.empty())
            continue;
        if (separated)
            text += kLineEnd;
        text += '[';
        text += section->name;
        text += ']';
        text += kLineEnd;
        for (const std::string& comment : section->comments) {
            text += ';';
            text += comment;
            text += kLineEnd;
        }
        for (const std::string& key : section->keyOrder) {
            text += key;
            text += " = ";
            const std::string& value = section->values.at(AsciiLowerCopy(key));
            // A key read from a file may begin with '[': with a value ending
            // in ']' the line would read as a section header.
            const bool header = !key.empty() && key.front() == '[' && !value.empty() && value.back() == ']';
            if (NeedsQuotes(value) || header) {
                text += '"';
                text += value;
                text += '"';
            } else {
                text += value;
            }
            text += kLineEnd;
        }
    }
}

bool CIniFile::Save(std::string path)
{
    if (!refusal_.empty())
        return false;
    std::string text;
    ToString(text);
    try {
        // The file object lives inside the try: a failed write unwinds
        // through its destructor, which drops the temporary file and leaves
        // the user's file as it was.
        FileBase file(path);
        if (!file.OpenWriteBinary())
            return false;
        file.WriteString(text);
        file.Close();
        return true;
    } catch (const FileError&) {
        return false;
    }
}

bool CIniFile::SaveOwnFile()
{
    return !path_.empty() && Save(path_);
}

std::string CIniFile::GetFileTitle() const
{
    const std::size_t separator = path_.find_last_of("\\/");
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    const std::size_t point = path_.rfind('.');
    if (point == std::string::npos || point < nameStart)
        return {};
    return path_.substr(nameStart, point - nameStart);
}

} // namespace kx
