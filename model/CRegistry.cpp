/*
 * Reads and writes typed settings as registry values, reaching them through a base key that is
 * opened on demand and then kept. Each access opens its section below that key for the length of
 * one call. Booleans go through the integer methods, and floats through the double methods, which
 * in turn use the string ones. A read that fails gives the caller's default.
 */
#include "model/CRegistry.h"

#include "common/NumberText.h"

namespace kx {

CRegistry::CRegistry(const RegKey& root, std::string basePath) : root_(root), basePath_(std::move(basePath)) {}

bool CRegistry::OpenBaseKey()
{
    // Only an open key is remembered, so after a failure the next access tries again.
    if (baseKey_.IsOpen())
        return true;
    return RegCreateKey(root_, basePath_, baseKey_) == RegError::Ok;
}

bool CRegistry::OpenSection(const std::string& section, RegKey& key)
{
    // The base key must come first: when it can't be opened, the section is not attempted.
    return OpenBaseKey() && RegCreateKey(baseKey_, section, key) == RegError::Ok;
}

std::string CRegistry::GetString(std::string section, std::string key, std::string def)
{
    RegKey sectionKey;
    std::string value;
    if (OpenSection(section, sectionKey) && RegQueryString(sectionKey, key, value) == RegError::Ok)
        return value;
    return def;
}

int CRegistry::GetInt(std::string section, std::string key, int def)
{
    RegKey sectionKey;
    std::uint32_t value = 0;
    // Negative numbers survive the unsigned store: -1 is written as 0xFFFFFFFF and the cast brings
    // it back.
    if (OpenSection(section, sectionKey) && RegQueryDword(sectionKey, key, value) == RegError::Ok)
        return static_cast<int>(value);
    return def;
}

int CRegistry::GetBool(std::string section, std::string key, int def)
{
    return GetInt(std::move(section), std::move(key), def);
}

double CRegistry::GetDouble(std::string section, std::string key, double def)
{
    // The default travels as text too, so a stored number and a missing one both come out of
    // ParseDouble.
    return ParseDouble(GetString(std::move(section), std::move(key), DoubleToText(def)));
}

float CRegistry::GetFloat(std::string section, std::string key, float def)
{
    return static_cast<float>(GetDouble(std::move(section), std::move(key), def));
}

void CRegistry::SetInt(std::string section, std::string key, int value)
{
    RegKey sectionKey;
    if (OpenSection(section, sectionKey))
        RegSetDword(sectionKey, key, static_cast<std::uint32_t>(value));
}

void CRegistry::SetBool(std::string section, std::string key, int value)
{
    SetInt(std::move(section), std::move(key), value);
}

void CRegistry::SetFloat(std::string section, std::string key, float value)
{
    SetDouble(std::move(section), std::move(key), value);
}

void CRegistry::SetDouble(std::string section, std::string key, double value)
{
    SetString(std::move(section), std::move(key), DoubleToText(value));
}

void CRegistry::SetString(std::string section, std::string key, std::string value)
{
    RegKey sectionKey;
    // A section that can't be opened drops the value, and the caller gets no sign of it.
    if (OpenSection(section, sectionKey))
        RegSetString(sectionKey, key, value);
}

bool CRegistry::IsOpen()
{
    return OpenBaseKey();
}

} // namespace kx
