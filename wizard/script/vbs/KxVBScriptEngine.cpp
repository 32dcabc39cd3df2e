/*
 * Wraps the VBScript interpreter as a script engine. Each Reset shuts the old interpreter down and
 * puts a new one in its place, so named items and code must be added again afterwards. AddCode and
 * Run hold their own reference, because the script they run may cause such a Reset, and an error
 * is then carried over to the new interpreter.
 */
#include "wizard/script/vbs/KxVBScriptEngine.h"

#include "wizard/script/KxScriptHeapLimit.h"
#include "wizard/script/vbs/VbsInterpreter.h"

namespace kx::KxScript {

namespace {

class VBScriptEngine final : public IScriptEngine {
public:
    explicit VBScriptEngine(CKxObjectModelFactory* factory) : factory_(factory) { Reset(); }
    ~VBScriptEngine() override { interpreter_->Shutdown(); }

    const char* Language() const override { return "VBScript"; }

    void Reset() override
    {
        // Null on the first call, which comes from the constructor.
        if (interpreter_)
            interpreter_->Shutdown();
        interpreter_ = std::make_shared<vbs::Interpreter>();
        // Copied to a local so that the guard captures the factory and not this engine.
        CKxObjectModelFactory* factory = factory_;
        interpreter_->SetCallGuard([factory] {
            // Members are built in order, call before run, and released in reverse when the last
            // holder drops the Guard.
            struct Guard {
                explicit Guard(CKxObjectModelFactory* factory) : call(factory) {}
                ScriptCallScope call;
                ScriptRunScope run;
            };
            return std::make_shared<Guard>(factory);
        });
    }
    bool AddNamedItem(const std::string& name, IDispatch* object) override
    {
        return interpreter_->AddNamedItem(name, object);
    }
    bool AddCode(const std::string& code, const std::string& source) override
    {
        // The interpreter may be reset under the call; this one stays.
        std::shared_ptr<vbs::Interpreter> running = interpreter_;
        const bool added = running->AddCode(code, source);
        // The caller asks LastError of the current interpreter, which after a Reset knows nothing
        // of this failure.
        if (!added && running != interpreter_)
            interpreter_->AdoptError(running->LastError());
        return added;
    }
    std::vector<std::string> Procedures() const override { return interpreter_->Procedures(); }
    bool Run(const std::string& name, const std::vector<VARIANT>& arguments, VARIANT* result) override
    {
        std::shared_ptr<vbs::Interpreter> running = interpreter_;
        const bool ran = running->Run(name, arguments, result);
        if (!ran && running != interpreter_)
            interpreter_->AdoptError(running->LastError());
        return ran;
    }
    const ScriptError& LastError() const override { return interpreter_->LastError(); }
    void ClearError() override { interpreter_->ClearError(); }

private:
    CKxObjectModelFactory* factory_;
    std::shared_ptr<vbs::Interpreter> interpreter_;
};

} // namespace

std::unique_ptr<IScriptEngine> MakeVBScriptEngine(CKxObjectModelFactory* factory)
{
    // Every VBScript engine's strings and arrays share the limit, as the
    // newest engine reads it.
    vbs::SetHeapLimit(ScriptHeapLimit());
    return std::make_unique<VBScriptEngine>(factory);
}

} // namespace kx::KxScript
