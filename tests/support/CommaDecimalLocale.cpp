/*
 * Switches the global locale, then formats 1.5 with snprintf, so active_ becomes true only when C
 * number output really reads "1,5".
 */
#include "support/CommaDecimalLocale.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace kxtest {

CommaDecimalLocale::CommaDecimalLocale()
{
    try {
        std::locale::global(std::locale("de_DE.UTF-8"));
    } catch (const std::runtime_error&) {
        return;
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    active_ = std::strcmp(probe, "1,5") == 0;
}

CommaDecimalLocale::~CommaDecimalLocale()
{
    std::locale::global(previous_);
}

} // namespace kxtest
