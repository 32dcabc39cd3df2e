#pragma once

#include <string>
#include <vector>

// One HTML wizard file (".kxw"): a small INI text that names the wizard and
// lists its pages. It is read by the rules of profile files, so that files
// written for them read the same here: section and key names in any case,
// values trimmed and freed of one pair of enclosing quotes, the first of
// duplicate keys wins, lines beginning with ';' are comments, lines end in
// CR LF or LF, and values are cut at 255 characters.
namespace kx::KxScript {

inline constexpr char kHtmlWizardSection[] = "Korvantix HTML Wizard";
inline constexpr std::size_t kWizardValueLength = 255;

// The keys and values of one section of an INI text, in file order, each key
// once (its first value).
struct ProfileSection {
    std::vector<std::pair<std::string, std::string>> entries;
    // The value of key (any case), or def when it is missing.
    std::string GetString(const std::string& key, const std::string& def = std::string()) const;
    // The leading decimal digits of the value, saturated; 0 for a value
    // without them or with a minus sign; def when the key is missing.
    int GetInt(const std::string& key, int def = 0) const;
};

// The section of text whose name equals section in any case; empty when
// there is none.
ProfileSection ReadProfileSection(const std::string& text, const std::string& section);

struct HtmlWizardInfo {
    std::string path;               // full path of the wizard file
    std::string name;               // as the user sees it
    std::vector<std::string> pages; // resolved page values, in page order

    const std::string& GetName() const { return name; }
    const std::string& GetPath() const { return path; }
    int GetPageCount() const { return static_cast<int>(pages.size()); }
    // Empty when index is out of range.
    std::string GetPage(int index) const;
};

// Reads folder + fileName (folder ends with '/'). False when the file cannot
// be read, has no Name, a PageCount below 1, or a missing or empty page key;
// info then holds what was read up to there.
bool ReadHtmlWizardFile(const std::string& folder, const std::string& fileName, HtmlWizardInfo& info);

// A page value as the browser is to open it: a relative value that names a
// file in the wizard file's folder becomes that file's full path ('\' read
// as '/'); a full path, an address, or a name no file answers to stays as
// written. The wizard's own folder comes first so that a file of the same
// name in whatever folder the user works in never replaces its page.
std::string ResolveWizardPage(const std::string& folder, const std::string& value);

// Whether the browser may be sent to the page: a full path must name a
// regular file (a pipe or a device would keep the view waiting) of at most
// 16 MB. False with problem naming the file and what is wrong; an address,
// and a path no file answers to, are the browser's own to open.
bool CheckWizardPage(const std::string& page, std::string& problem);

} // namespace kx::KxScript
