#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "wizard/script/KxScriptEngine.h"
#include "wizard/script/vbs/VbsSyntax.h"
#include "wizard/script/vbs/VbsValue.h"

// The VBScript interpreter: runs the trees of added texts against one set of
// global variables and procedures. It reaches nothing but its named items
// and what their members hand out.
namespace kx::KxScript::vbs {

class Interpreter : public std::enable_shared_from_this<Interpreter> {
public:
    Interpreter();
    ~Interpreter();
    Interpreter(const Interpreter&) = delete;
    Interpreter& operator=(const Interpreter&) = delete;

    // What a call from outside holds while it runs (the object model's
    // call scope); none when not set.
    void SetCallGuard(std::function<std::shared_ptr<void>()> guard) { guard_ = std::move(guard); }
    // At most this many statements run per call from outside; then the call
    // fails. Unlimited when not set.
    void SetStepBudget(long long steps) { budget_ = steps; }

    bool AddNamedItem(const std::string& name, IDispatch* object);
    bool AddCode(const std::string& code, const std::string& source);
    std::vector<std::string> Procedures() const;
    bool Run(const std::string& name, const std::vector<VARIANT>& arguments, VARIANT* result);
    const ScriptError& LastError() const { return error_; }
    void ClearError() { error_ = {}; }
    // The error of an interpreter reset while its call ran, reported by
    // the one that took its place.
    void AdoptError(const ScriptError& error) { error_ = error; }
    // Drops everything; procedures handed out through GetRef answer
    // DISP_E_BADCALLEE from then on. What a running call still uses goes
    // when it returns.
    void Shutdown();
    bool Alive() const { return alive_; }

    // A procedure called from outside through GetRef.
    HRESULT CallFromOutside(const std::shared_ptr<Procedure>& procedure, DISPPARAMS* params, VARIANT* result,
                            EXCEPINFO* exception);

    struct Variable {
        Value value;
        bool constant = false;
    };
    using VariablePtr = std::shared_ptr<Variable>;

    // Used by the built-in functions.
    Value DefaultValue(const Value& value);
    Value GetRef(const std::string& name);

private:
    enum class Flow { kNormal, kExitDo, kExitFor, kExitProcedure };
    struct Frame {
        std::unordered_map<std::string, VariablePtr> locals;
        const Procedure* procedure = nullptr; // null: the global code
        int chunk = 0;
        bool resumeNext = false;
        std::vector<Value> with;
    };
    struct Argument {
        VariablePtr variable; // a variable passed by reference
        Value value;
    };
    class OutsideCall;
    class FramePush;

    // Statements.
    Flow ExecBlock(const Block& block);
    Flow Exec(const Stmt& stmt);
    Flow ExecFor(const Stmt& stmt);
    Flow ExecForEach(const Stmt& stmt);
    Flow ExecDo(const Stmt& stmt);
    void ExecDim(const Stmt& stmt);
    void ExecReDim(const Stmt& stmt);
    void Hoist(const Block& block, std::unordered_map<std::string, VariablePtr>& scope);
    bool Condition(const Expr& expr);

    // Expressions.
    Value Eval(const Expr& expr);
    Value EvalName(const Expr& expr);
    Value EvalMember(const Expr& expr);
    Value Apply(const Value& callee, const std::vector<ExprPtr>& args, const std::string& name);
    Value ObjectOf(const Expr* objectExpr, const std::string& name);
    void Assign(const Expr& target, Value value, bool isSet);
    VariablePtr FindVariable(const std::string& lower);
    VariablePtr Declare(const std::string& lower);
    Value& Element(Array& array, const std::vector<ExprPtr>& args);
    std::vector<Value> EvalArgs(const std::vector<ExprPtr>& args);

    // Calls.
    Value CallProcedure(const Procedure& procedure, std::vector<Argument> arguments);
    Value CallWithExprs(const std::shared_ptr<Procedure>& procedure, const std::vector<ExprPtr>& args);
    Value Invoke(IDispatch* object, DISPID id, std::uint16_t flags, const std::vector<ExprPtr>& args,
                 const Value* assigned, const std::string& name);
    DISPID MemberId(IDispatch* object, const std::string& name);
    std::shared_ptr<Procedure> FindProcedure(const std::string& lower) const;

    template <class Body>
    bool Reporting(Body&& body);
    bool CallWithVariants(const Procedure& procedure, const VARIANT* arguments, std::uint32_t count, bool reversed,
                          VARIANT* result);

    Frame& Current() { return *frames_.back(); }
    void SetErr(const ScriptFault& fault);
    void SetError(const ScriptFault& fault);
    std::string LineText(int chunk, int line) const;
    void Step();

    struct Chunk {
        std::string source;
        std::string code;
        std::shared_ptr<Program> program;
    };
    std::vector<Chunk> chunks_;
    std::unordered_map<std::string, VariablePtr> globals_;
    std::unordered_map<std::string, std::shared_ptr<Procedure>> procedures_;
    std::vector<std::string> procedureNames_; // as written, in source order
    std::vector<Frame*> frames_;
    DispatchRef err_;
    bool optionExplicit_ = false;
    bool alive_ = true;
    int calls_ = 0;
    long long budget_ = -1;
    long long steps_ = 0;
    ScriptError error_;
    std::function<std::shared_ptr<void>()> guard_;
};

} // namespace kx::KxScript::vbs
