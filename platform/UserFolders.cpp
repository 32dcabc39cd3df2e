/*
 * Finds the user's home and data folders from the environment, falling back to the account
 * database for the home.
 */
#include "platform/UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace kx {

std::string UserHomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir)
        return account->pw_dir;
    return {};
}

std::string UserDataHome()
{
    // Testing for a leading slash also rejects an empty value.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return xdg;
    return UserHomeFolder() + "/.local/share";
}

} // namespace kx
