// The VBScript interpreter: any text is parsed, and what parses runs with a
// budget of statements and no host object, its global code and then each
// of its procedures. Nothing may crash, leak or run away.

#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"

#include "common/UserInterface.h"
#include "wizard/script/vbs/VbsInterpreter.h"

namespace {

// Message and input boxes answer at once, without writing anything.
class SilentUserInterface : public kx::HeadlessUserInterface {
public:
    int ShowMessage(const std::string&, const std::string&, unsigned style) override
    {
        return kx::DefaultButton(style);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SilentUserInterface ui;
    kx::SetUserInterface(&ui);
    auto interpreter = std::make_shared<kx::KxScript::vbs::Interpreter>();
    interpreter->SetStepBudget(20000);
    const std::string code(reinterpret_cast<const char*>(data), size);
    // Procedures stay callable when the global code fails.
    interpreter->AddCode(code, "input.vbs");
    for (const std::string& name : interpreter->Procedures())
        interpreter->Run(name, {}, nullptr);
    interpreter->Shutdown();
    return 0;
}
