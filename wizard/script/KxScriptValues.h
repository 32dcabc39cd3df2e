#pragma once

#include <string_view>

#include "platform/Automation.h"

// How the script languages of wizard pages and script files see the kernel's
// variants, and how their numbers become variants: one set of rules for
// every engine that hands values across.
namespace kx::KxScript {

// A whole number of the 32-bit range becomes an I4, any other number an R8
// (-0 keeps its sign as a real).
void VariantFromNumber(double number, VARIANT* value);

// A variant as a script value. text and object point into the variant.
struct ScriptValue {
    enum class Kind { Undefined, Null, Number, Boolean, String, Object };
    Kind kind = Kind::Undefined;
    double number = 0;
    bool boolean = false;
    std::string_view text;
    IDispatch* object = nullptr; // never null for Object: a null object is Null
};

// EMPTY and VOID are undefined; NULL and a null object null; I2, I4, INT,
// UI4 and R8 numbers; a by-reference variant its referent. Any other type
// is DISP_E_BADVARTYPE, a null reference E_POINTER.
HRESULT ScriptValueOf(const VARIANT& value, ScriptValue& seen);

} // namespace kx::KxScript
