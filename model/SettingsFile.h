#pragma once

#include <string>
#include <string_view>

namespace kx {

// A text that a store of lines cannot keep: a line break ends the line it
// stands on, and a zero byte ends it for many readers, so that the text
// would read back as something else.
inline bool BreaksLine(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// A store of named values in sections: the project file reader and writer and
// the tool library files read and write through it, whether the values live in
// an INI text (CIniFile) or in the registry store (CRegistry).
//
// Reads never fail: a missing section or key gives the default. Writes report
// nothing; IsOpen is the one way to learn that the store is unusable.
class SettingsFile {
public:
    SettingsFile() = default;
    virtual ~SettingsFile() = default;
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    virtual std::string GetString(std::string section, std::string key, std::string def) = 0;
    virtual int GetInt(std::string section, std::string key, int def) = 0;
    // A stored number other than 0 or 1 comes back as it is stored.
    virtual int GetBool(std::string section, std::string key, int def) = 0;
    virtual double GetDouble(std::string section, std::string key, double def) = 0;
    virtual float GetFloat(std::string section, std::string key, float def) = 0;

    virtual void SetInt(std::string section, std::string key, int value) = 0;
    virtual void SetBool(std::string section, std::string key, int value) = 0;
    virtual void SetFloat(std::string section, std::string key, float value) = 0;
    virtual void SetDouble(std::string section, std::string key, double value) = 0;
    virtual void SetString(std::string section, std::string key, std::string value) = 0;

    virtual bool IsOpen() = 0;

    // Stores that keep their values in a file load and save them here; a store
    // that needs neither keeps these, which do nothing and succeed.
    virtual bool Load(std::string /*path*/) { return true; }
    virtual bool LoadOwnFile() { return true; }
    virtual bool Save(std::string /*path*/) { return true; }
    virtual bool SaveOwnFile() { return true; }
};

} // namespace kx
