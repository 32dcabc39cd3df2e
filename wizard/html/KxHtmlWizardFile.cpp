/*
 * Turns the INI text of a wizard file into an HtmlWizardInfo and decides what a page value means
 * to the browser. ReadHtmlWizardFile loads the text, has ReadProfileSection collect the keys of
 * the wizard's section, then takes the name, the page count and the pages from them, passing page
 * values through ResolveWizardPage. CheckWizardPage stands apart: the navigator calls it on a
 * resolved page just before showing it. Nothing is kept between calls.
 */
#include "wizard/html/KxHtmlWizardFile.h"

#include <climits>
#include <filesystem>
#include <system_error>

#include "common/AsciiCase.h"
#include "common/FileBase.h"

namespace kx::KxScript {

namespace {

// A wizard file lists a few pages.
constexpr std::uint64_t kMaxWizardFileBytes = std::uint64_t(1) << 20;
// A page with its pictures written into it stays far below this.
constexpr std::uint64_t kMaxWizardPageBytes = std::uint64_t(16) << 20;

std::string_view Trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && (blank(text.back()) || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// text cut to at most limit bytes, never inside a UTF-8 sequence.
std::string CutValue(std::string_view text)
{
    if (text.size() <= kWizardValueLength)
        return std::string(text);
    // Steps back while the first dropped byte is a continuation byte. A three-byte character at
    // bytes 254 to 256 straddles the limit: end goes from 255 to 254 and the whole character is
    // dropped.
    std::size_t end = kWizardValueLength;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return std::string(text.substr(0, end));
}

} // namespace

std::string ProfileSection::GetString(const std::string& key, const std::string& def) const
{
    for (const auto& [name, value] : entries)
        if (EqualsIgnoringCase(name, key))
            return value;
    return def;
}

int ProfileSection::GetInt(const std::string& key, int def) const
{
    bool found = false;
    for (const auto& [name, value] : entries)
        if (EqualsIgnoringCase(name, key)) {
            found = true;
            long long number = 0;
            for (char c : value) {
                if (c < '0' || c > '9')
                    break;
                // Capped after every digit, so the product stays within long long however long the
                // value is: "12abc" gives 12, "-3" stops at once with 0, and 99999999999 gives
                // INT_MAX.
                number = std::min<long long>(INT_MAX, number * 10 + (c - '0'));
            }
            return static_cast<int>(number);
        }
    return found ? 0 : def;
}

ProfileSection ReadProfileSection(const std::string& text, const std::string& section)
{
    ProfileSection result;
    bool inSection = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line = Trimmed(std::string_view(text).substr(at, end - at));
        at = end + 1;
        if (line.empty() || line.front() == ';')
            continue;
        // A header without ']' ends the current section too. A section that appears twice is read
        // as one, since its entries go on collecting.
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            inSection = close != std::string_view::npos &&
                        EqualsIgnoringCase(Trimmed(line.substr(1, close - 1)), section);
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inSection || equals == std::string_view::npos)
            continue;
        const std::string key(Trimmed(line.substr(0, equals)));
        if (key.empty())
            continue;
        std::string_view value = Trimmed(line.substr(equals + 1));
        // Trimming comes before the quotes go, so blanks inside them survive. The size test keeps
        // a lone quote character from being taken as both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        bool known = false;
        for (const auto& entry : result.entries)
            known = known || EqualsIgnoringCase(entry.first, key);
        if (!known)
            result.entries.emplace_back(key, CutValue(value));
    }
    return result;
}

std::string HtmlWizardInfo::GetPage(int index) const
{
    return index >= 0 && index < GetPageCount() ? pages[static_cast<std::size_t>(index)] : std::string();
}

std::string ResolveWizardPage(const std::string& folder, const std::string& value)
{
    std::string relative = value;
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    if (relative.empty() || relative.front() == '/')
        return value;
    // With folder "/w/", "pages\start.htm" is looked up as "/w/pages/start.htm". When no file is
    // there, the value goes back with its own backslashes.
    const std::string combined = folder + relative;
    std::error_code error;
    if (std::filesystem::is_regular_file(combined, error))
        return combined;
    return value;
}

bool CheckWizardPage(const std::string& page, std::string& problem)
{
    if (page.empty() || page.front() != '/')
        return true;
    // A page that is not there at all is the browser's to fail on: its
    // error box names the page and stops the wizard.
    std::error_code missing;
    if (!std::filesystem::exists(page, missing))
        return true;
    // The page is read whole just to learn whether that succeeds within the size limit; the bytes
    // are dropped, and error supplies the text of the problem.
    std::string bytes;
    int error = 0;
    if (FileBase::ReadWhole(page, kMaxWizardPageBytes, bytes, error))
        return true;
    problem = FileBase::AccessProblemText(page, error);
    return false;
}

bool ReadHtmlWizardFile(const std::string& folder, const std::string& fileName, HtmlWizardInfo& info)
{
    // Reset first, so nothing from an earlier read survives a failure.
    info = HtmlWizardInfo{};
    info.path = folder + fileName;
    // A folder, a pipe or a device named like a wizard file is no wizard.
    std::string text;
    if (int error = 0; !FileBase::ReadWhole(info.path, kMaxWizardFileBytes, text, error))
        return false;
    const ProfileSection section = ReadProfileSection(text, kHtmlWizardSection);
    info.name = section.GetString("Name");
    if (info.name.empty())
        return false;
    const int count = section.GetInt("PageCount");
    if (count <= 0)
        return false;
    // Keys count from 0: PageCount=3 needs Page0, Page1 and Page2, and a Page3 is ignored. The
    // first missing key ends the loop, so a huge PageCount does not keep it running.
    for (int page = 0; page < count; ++page) {
        const std::string value = section.GetString("Page" + std::to_string(page));
        if (value.empty())
            return false;
        info.pages.push_back(ResolveWizardPage(folder, value));
    }
    return true;
}

} // namespace kx::KxScript
