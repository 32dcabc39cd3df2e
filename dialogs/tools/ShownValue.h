#pragma once

#include <string>

#include "common/NumberText.h"

namespace kx {

// A number read back from a field that was filled with shown for value:
// that very text gives value itself, bit for bit, whatever the decimals or
// a unit factor rounded when it was shown; any other text is read
// (ParseDouble) and divided by factor.
inline double FieldValue(const std::string& text, const std::string& shown, double value, double factor = 1.0)
{
    return text == shown ? value : ParseDouble(text) / factor;
}

} // namespace kx
