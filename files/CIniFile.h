#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/SettingsFile.h"

namespace kx {

// The INI text store behind project and tool library files: named sections of
// key/value strings in memory, read from and written to a file or a string.
// Sections and keys are found without regard to case (A-Z only) and keep the
// spelling of their first appearance; a rewritten file keeps the order of its
// sections and their comments. Numbers are written and read in the "C"
// numeric locale whatever the process locale is.
class CIniFile : public SettingsFile {
public:
    // A section, owned by its store.
    struct IniSection {
        std::string name;                                    // first spelling
        std::unordered_map<std::string, std::string> values; // lower-cased key -> value
        std::vector<std::string> keyOrder;                   // first spellings, first-insertion order
        std::vector<std::string> comments;                   // without the leading ';'
    };

    CIniFile();
    explicit CIniFile(std::string path);
    ~CIniFile() override;
    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    // The stored value, or def when the section or key is missing; a stored
    // empty value is returned as it is.
    std::string GetString(std::string section, std::string key, std::string def) override;
    // Base-10 prefix of the value (atoi rules, saturated to int); 0 when it
    // has no digits, def when missing.
    int GetInt(std::string section, std::string key, int def) override;
    int GetBool(std::string section, std::string key, int def) override;
    // Decimal prefix of the value with '.' as decimal point; 0 when it does
    // not start with a number, def when missing.
    double GetDouble(std::string section, std::string key, double def) override;
    float GetFloat(std::string section, std::string key, float def) override;
    // Integers as "%d", doubles and floats as "%f" (six decimals, never an
    // exponent), texts unchanged: a text with outer blanks, or wrapped in
    // double quotes, is written inside a pair of double quotes, which the
    // parser takes off. A section, key or text holding a line break or a
    // zero character, a key holding '=', beginning with ';' or '[' or with
    // outer blanks, and a double or float that is no finite number, is
    // refused: nothing is stored, and every save fails until the next Clear,
    // Load or FromString, so that no file is written that would read back as
    // something else (GetRefusal tells why).
    void SetInt(std::string section, std::string key, int value) override;
    void SetBool(std::string section, std::string key, int value) override;
    void SetFloat(std::string section, std::string key, float value) override;
    void SetDouble(std::string section, std::string key, double value) override;
    void SetString(std::string section, std::string key, std::string value) override;
    bool IsOpen() override;

    // The largest file Load reads: a project or tool file is far smaller,
    // and a link to a huge file or a device must not fill the memory.
    static constexpr std::uint64_t kMaxFileBytes = std::uint64_t(64) << 20;
    // Replaces the whole content with the file's; false, with the content
    // empty, when it cannot be read: no regular file, larger than
    // kMaxFileBytes, or a system error (GetLoadError tells which).
    bool Load(std::string path) override;
    bool LoadOwnFile() override;
    // Why the last Load failed, as FileBase::ErrorText takes it; 0 after a
    // Load that succeeded.
    int GetLoadError() const { return loadError_; }
    // Writes the whole content through a temporary file that replaces path;
    // false, writing nothing, after a refused value. Temporary files that
    // saves of path killed half-way left behind more than an hour ago are
    // removed first.
    bool Save(std::string path) override;
    bool SaveOwnFile() override;

    // Appends exactly the text that Save writes.
    void ToString(std::string& text) const;
    // Replaces the whole content with the parsed text; the open flag stays.
    void FromString(const std::string& text);

    IniSection* FindSection(const std::string& name, bool create);
    bool HasSection(const std::string& name);
    void AddComment(const std::string& section, const std::string& text);
    // keepSections: only the keys and values go; names, order and comments
    // stay. Otherwise every section goes.
    void Clear(bool keepSections);

    // What the first refused value was, for the user; empty when nothing
    // was refused since the last Clear, Load or FromString.
    const std::string& GetRefusal() const { return refusal_; }

    // The end of the text the last Load or FromString parsed: the section
    // of its last key line, and whether its last line had no line end
    // (every line the store writes has one, so a text cut off inside a line
    // ends without one).
    struct TextEnd {
        std::string section;
        bool unended = false;
    };
    const TextEnd& GetTextEnd() const { return textEnd_; }
    // The first section whose header the last Load or FromString met a
    // second time, spelt as there; its keys were merged into the first
    // one's. Empty when every header stood once.
    const std::string& GetRepeatedSection() const { return repeatedSection_; }

    // The own path's file name up to its last '.'; empty without a '.'.
    std::string GetFileTitle() const;
    const std::string& GetPath() const { return path_; }

private:
    // headers: the lower-cased section headers met so far.
    void Parse(const std::string& line, std::string& currentSection, std::unordered_set<std::string>& headers);
    const std::string* FindValue(const std::string& section, const std::string& key);

    void Refuse(unsigned textId, const std::string& section, const std::string& key);
    // SetString without the check.
    void Store(const std::string& section, std::string key, std::string value);

    std::string path_;
    std::string refusal_;
    TextEnd textEnd_;
    std::string repeatedSection_;
    std::unordered_map<std::string, IniSection*> sectionsByName_; // lower-cased name
    std::vector<std::unique_ptr<IniSection>> sectionsInOrder_;
    bool open_ = false;
    int loadError_ = 0;
};

} // namespace kx
