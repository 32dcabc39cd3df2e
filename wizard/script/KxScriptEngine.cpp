/*
 * Picks the engine for a language name and reads the script heap limit from the user's settings.
 */
#include "wizard/script/KxScriptEngine.h"

#include "common/RegistryHelpers.h"
#include "wizard/script/KxJScriptEngine.h"
#include "wizard/script/KxScriptHeapLimit.h"
#include "wizard/script/vbs/KxVBScriptEngine.h"

namespace kx::KxScript {

std::size_t ScriptHeapLimit()
{
    constexpr int kDefaultMegabytes = 512;
    int megabytes = KernelProfile().GetInt("Preferences General", "ScriptHeapLimitMB", kDefaultMegabytes);
    // Zero or a negative setting means the default, not an unlimited heap.
    if (megabytes <= 0)
        megabytes = kDefaultMegabytes;
    // Megabytes become bytes: 512 gives 536870912. Widening before the shift avoids overflowing
    // int.
    return static_cast<std::size_t>(megabytes) << 20;
}

std::unique_ptr<IScriptEngine> MakeScriptEngine(const std::string& language, CKxObjectModelFactory* factory)
{
    // Names match exactly, case included, so "jscript" gets null.
    if (language == "JScript")
        return MakeJScriptEngine(factory);
    if (language == "VBScript")
        return MakeVBScriptEngine(factory);
    return nullptr;
}

} // namespace kx::KxScript
