#include "wizard/script/KxScriptEngine.h"

#include "wizard/script/KxJScriptEngine.h"
#include "wizard/script/vbs/KxVBScriptEngine.h"

namespace kx::KxScript {

std::unique_ptr<IScriptEngine> MakeScriptEngine(const std::string& language, CKxObjectModelFactory* factory)
{
    if (language == "JScript")
        return MakeJScriptEngine(factory);
    if (language == "VBScript")
        return MakeVBScriptEngine(factory);
    return nullptr;
}

} // namespace kx::KxScript
