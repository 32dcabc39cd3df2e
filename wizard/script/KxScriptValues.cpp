/*
 * Carries values between variants and script engines in both directions: a double becomes the
 * smallest fitting variant, and a variant becomes a tagged ScriptValue that borrows its text and
 * object.
 */
#include "wizard/script/KxScriptValues.h"

#include <cmath>
#include <cstdint>

namespace kx::KxScript {

void VariantFromNumber(double number, VARIANT* value)
{
    VariantInit(value);
    // NaN fails the first comparison and infinity the range, so both become R8, as does
    // 2147483648, one past the largest I4.
    if (std::trunc(number) == number && number >= -2147483648.0 && number <= 2147483647.0 &&
        !(number == 0 && std::signbit(number))) {
        value->vt = VT_I4;
        value->lVal = static_cast<std::int32_t>(number);
    } else {
        value->vt = VT_R8;
        value->dblVal = number;
    }
}

namespace {

HRESULT Number(ScriptValue& seen, double number)
{
    seen.kind = ScriptValue::Kind::Number;
    seen.number = number;
    return S_OK;
}

} // namespace

HRESULT ScriptValueOf(const VARIANT& value, ScriptValue& seen)
{
    if (value.vt == (VT_BYREF | VT_VARIANT))
        return value.pvarVal ? ScriptValueOf(*value.pvarVal, seen) : E_POINTER;
    // Cleared after the reference is followed, so a reused seen keeps nothing old; an unsupported
    // type leaves it Undefined.
    seen = ScriptValue{};
    using Kind = ScriptValue::Kind;
    switch (value.vt) {
    case VT_EMPTY:
    case VT_VOID:
        return S_OK;
    case VT_NULL:
        seen.kind = Kind::Null;
        return S_OK;
    case VT_I2:
        return Number(seen, value.iVal);
    case VT_I4:
    case VT_INT:
        return Number(seen, value.lVal);
    case VT_UI4:
        return Number(seen, value.ulVal);
    case VT_R8:
        return Number(seen, value.dblVal);
    case VT_BOOL:
        seen.kind = Kind::Boolean;
        seen.boolean = value.boolVal != VARIANT_FALSE;
        return S_OK;
    case VT_BSTR:
        seen.kind = Kind::String;
        seen.text = BstrView(value.bstrVal);
        return S_OK;
    case VT_DISPATCH:
        // A null pointer becomes Null here, so users of Kind::Object need no check.
        seen.kind = value.pdispVal ? Kind::Object : Kind::Null;
        seen.object = value.pdispVal;
        return S_OK;
    default:
        return DISP_E_BADVARTYPE;
    }
}

} // namespace kx::KxScript
