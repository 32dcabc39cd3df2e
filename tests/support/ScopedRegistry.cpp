/*
 * Redirects the registry store to a temporary folder through KX_REGISTRY_DIR and restores the
 * variable afterwards. Each change of the variable is followed by a cache reset, so that entries
 * loaded under the previous setting do not linger.
 */
#include "support/ScopedRegistry.h"

#include <cstdlib>

#include "platform/Registry.h"

namespace kxtest {

ScopedRegistry::ScopedRegistry()
{
    if (const char* old = std::getenv("KX_REGISTRY_DIR"))
        previous_ = old;
    ::setenv("KX_REGISTRY_DIR", dir_.path().c_str(), 1);
    kx::ResetRegistryCache();
}

ScopedRegistry::~ScopedRegistry()
{
    if (previous_)
        ::setenv("KX_REGISTRY_DIR", previous_->c_str(), 1);
    else
        ::unsetenv("KX_REGISTRY_DIR");
    kx::ResetRegistryCache();
}

std::filesystem::path ScopedRegistry::currentUserFile() const
{
    return dir_.path() / "HKEY_CURRENT_USER.reg";
}

void ScopedRegistry::reload() const
{
    kx::ResetRegistryCache();
}

} // namespace kxtest
