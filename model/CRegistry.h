#pragma once

#include <string>

#include "model/SettingsFile.h"
#include "platform/Registry.h"

namespace kx {

// The settings store over the registry store: the store's key is
// root\basePath, each section a subkey of it and each key a value of that
// subkey. Integers and booleans are DWORD values; texts string values;
// doubles and floats string values holding text that reads back to the same
// number. Reading a section that does not exist creates it, empty. A value
// of another type than the read expects reads as missing.
class CRegistry : public SettingsFile {
public:
    CRegistry(const RegKey& root, std::string basePath);

    // True when the base key is open or can now be opened (created).
    bool OpenBaseKey();
    // Opens (creating) the section's subkey; false when that fails.
    bool OpenSection(const std::string& section, RegKey& key);

    std::string GetString(std::string section, std::string key, std::string def) override;
    int GetInt(std::string section, std::string key, int def) override;
    int GetBool(std::string section, std::string key, int def) override;
    double GetDouble(std::string section, std::string key, double def) override;
    float GetFloat(std::string section, std::string key, float def) override;
    void SetInt(std::string section, std::string key, int value) override;
    void SetBool(std::string section, std::string key, int value) override;
    void SetFloat(std::string section, std::string key, float value) override;
    void SetDouble(std::string section, std::string key, double value) override;
    void SetString(std::string section, std::string key, std::string value) override;
    bool IsOpen() override;

private:
    RegKey root_;
    std::string basePath_;
    RegKey baseKey_; // opened on first use
};

} // namespace kx
