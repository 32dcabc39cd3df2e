/*
 * Turns the result code of a failed call into a text for the user. The callee's own description
 * comes first, then a fixed table of known codes, and last the bare code in hex, so the text is
 * not empty whichever way it is found.
 */
#include <cstdio>

#include "wizard/script/KxScriptEngine.h"

// Kept apart from the engines: the VBScript interpreter's fuzz target
// builds it without the rest of the kernel.
namespace kx::KxScript {

std::string DescriptionOfResult(HRESULT hr, const EXCEPINFO* exception)
{
    // A description of length zero counts as none, so the table still gets its turn.
    if (exception && exception->bstrDescription && SysStringLen(exception->bstrDescription) > 0)
        return std::string(BstrView(exception->bstrDescription));
    static const struct {
        HRESULT code;
        const char* text;
    } kTexts[] = {
        {DISP_E_UNKNOWNNAME, "Unknown name"},
        {DISP_E_MEMBERNOTFOUND, "Member not found"},
        {DISP_E_TYPEMISMATCH, "Type mismatch"},
        {DISP_E_BADINDEX, "Index out of range"},
        {DISP_E_OVERFLOW, "Value out of range"},
        {DISP_E_BADPARAMCOUNT, "Wrong number of arguments"},
        {DISP_E_BADVARTYPE, "Value of a type that cannot be passed"},
        {DISP_E_BADCALLEE, "The object is no longer available"},
        {DISP_E_UNKNOWNINTERFACE, "Unknown interface"},
        {DISP_E_EXCEPTION, "The call raised an error"},
        {E_INVALIDARG, "Invalid argument"},
        {E_POINTER, "Invalid pointer"},
        {E_OUTOFMEMORY, "Out of memory"},
        {E_UNEXPECTED, "Unexpected failure"},
        {E_NOTIMPL, "Not implemented"},
        {E_FAIL, "The call failed"},
        {MakeHResult(0x800A01AD), "Automation server can't create object"},
    };
    for (const auto& known : kTexts)
        if (known.code == hr)
            return known.text;
    // The longest text is 24 characters and 8 hex digits, 33 bytes with the terminator.
    char text[40];
    std::snprintf(text, sizeof text, "Call failed with code 0x%08X", static_cast<unsigned>(hr));
    return text;
}

} // namespace kx::KxScript
