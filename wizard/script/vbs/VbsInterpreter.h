#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "wizard/script/KxScriptDispatch.h"
#include "wizard/script/KxScriptEngine.h"
#include "wizard/script/vbs/VbsSyntax.h"
#include "wizard/script/vbs/VbsValue.h"

// The VBScript interpreter: runs the trees of added texts against one set of
// global variables and procedures. It reaches nothing but its named items
// and what their members hand out.
namespace kx::KxScript::vbs {

// The interface id of the objects the interpreter makes itself.
inline constexpr IID kIID_VbsObject = MakeGuid("{9E2B7C41-3A6D-4F18-B05C-71D4E8A2C6F3}");

// An object the interpreter makes itself (an object of a script's class,
// a regular expression and its matches): TypeName gives its name.
class ScriptObject : public CKxScriptDispatch {
public:
    virtual std::string TypeName() const = 0;
    // The items For Each walks; false for an object that is no collection.
    virtual bool Items(std::vector<Value>&) const { return false; }

protected:
    ScriptObject() : CKxScriptDispatch(kIID_VbsObject) {}
};

// The interpreter's own object behind a value, or null.
ScriptObject* AsScriptObject(const Value& value);

class ClassInstance;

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
        // Counted with its place in a scope (the scope's node, the name and
        // the shared pointer's count): Execute can name millions.
        HeapCharge held{sizeof(Variable) + 96};
        Value value;
        bool constant = false;
    };
    using VariablePtr = std::shared_ptr<Variable>;

    // Work an object of the interpreter does for the script between two
    // statements (a regular expression's matching), about a statement's
    // worth: held to the same budget and Stop, whose errors no handler of
    // the script catches.
    void CountWork();

    // Used by the built-in functions.
    Value DefaultValue(const Value& value);
    Value GetRef(const std::string& name);
    // Eval: the value of an expression in the running procedure's scope.
    Value EvalText(const std::string& text);
    // Execute and ExecuteGlobal: statements in the running procedure's
    // scope, or in the global one.
    void ExecuteText(const std::string& text, bool global);

    // An object of a script class: its Class_Terminate when its last
    // reference goes, and calls from outside through its dispatch.
    void Terminate(ClassInstance& object);
    // The objects of script classes alive, whose variables Shutdown clears:
    // objects that hold each other would never go otherwise.
    void Forget(ClassInstance* object) { instances_.erase(object); }
    HRESULT InvokeInstance(ClassInstance& object, DISPID id, std::uint16_t flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* exception);

private:
    enum class Flow { kNormal, kExitDo, kExitFor, kExitProcedure };
    struct Frame {
        std::unordered_map<std::string, VariablePtr> locals;
        const Procedure* procedure = nullptr; // null: the global code
        ClassInstance* instance = nullptr;    // Me in a class's procedure
        int chunk = 0;
        bool resumeNext = false;
        std::vector<Value> with;
    };
    struct Argument {
        VariablePtr variable; // a variable passed by reference
        Value value;
        // An array element passed by reference: the array, the variable that
        // holds it and the element's index, where the value comes back to
        // when the call returns.
        std::shared_ptr<Array> array;
        std::size_t element = 0;
        VariablePtr holder;
    };
    class OutsideCall;
    class FramePush;
    class TextNesting;
    class Spine;

    // Statements.
    Flow ExecBlock(const Block& block);
    Flow Exec(const Stmt& stmt);
    Flow ExecFor(const Stmt& stmt);
    Flow ExecForEach(const Stmt& stmt);
    Flow ExecDo(const Stmt& stmt);
    void ExecDim(const Stmt& stmt);
    // s = s & a & b: the text grows in its variable instead of being copied
    // whole; false for a statement of another shape.
    bool AppendInPlace(const Stmt& stmt);
    // Every assignment of a variable's value passes here.
    void Write(Variable& variable, Value value);
    // The first pending appends that grow variable keep its text before it
    // changes.
    void KeepBeforeWrite(const Variable& variable, std::size_t pending);
    void ExecReDim(const Stmt& stmt);
    void Hoist(const Block& block, std::unordered_map<std::string, VariablePtr>& scope);
    bool Condition(const Expr& expr);

    // Expressions.
    Value Eval(const Expr& expr);
    Value EvalBinary(const Expr& expr);
    Value EvalPostfixes(const Expr& expr);
    Value EvalName(const Expr& expr);
    // The member expr names of object, an object.
    Value MemberOf(const Expr& expr, const Value& object);
    Value Apply(const Value& callee, const std::vector<ExprPtr>& args, const std::string& name);
    // The value of objectExpr (none: the With object), which must be an
    // object that is not Nothing.
    Value ObjectOf(const Expr* objectExpr, const std::string& name);
    Value RequireObject(Value object, const Expr* objectExpr);
    void Assign(const Expr& target, Value value, bool isSet);
    VariablePtr FindVariable(const std::string& lower);
    VariablePtr Declare(const std::string& lower);
    Value& Element(Array& array, const std::vector<ExprPtr>& args);
    // Writes an element of the array holder holds.
    void SetElement(Value& holder, const std::vector<ExprPtr>& args, Value value);
    std::size_t ElementIndex(const Array& array, const std::vector<ExprPtr>& args);
    std::vector<Value> EvalArgs(const std::vector<ExprPtr>& args);

    // Calls.
    Value CallProcedure(const Procedure& procedure, std::vector<Argument> arguments, ClassInstance* me = nullptr);
    // With the arguments as written; a value assigned through a Property Let
    // or Set comes last.
    Value CallWithExprs(const std::shared_ptr<Procedure>& procedure, const std::vector<ExprPtr>& args,
                        ClassInstance* me = nullptr, const Value* assigned = nullptr);

    // Objects of script classes.
    Value NewObject(const Expr& expr);
    ClassInstance* Me();
    Value MemberGet(ClassInstance& object, const std::string& lower, const std::string& name,
                    const std::vector<ExprPtr>& args);
    void MemberPut(ClassInstance& object, const std::string& lower, const std::string& name,
                   const std::vector<ExprPtr>& args, const Value& value, bool isSet);
    // The chunk's procedures and classes become known.
    int AddChunk(const std::string& code, const std::string& source, std::shared_ptr<Program> program);
    Value Invoke(IDispatch* object, DISPID id, std::uint16_t flags, const std::vector<ExprPtr>& args,
                 const Value* assigned, const std::string& name);
    DISPID MemberId(IDispatch* object, const std::string& name);
    std::shared_ptr<Procedure> FindProcedure(const std::string& lower) const;

    template <class Body>
    bool Reporting(Body&& body);
    HRESULT FailedOutsideCall(EXCEPINFO* exception) const;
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
        HeapCharge held; // the code's bytes
        bool dropped = false;
    };
    // Lets go of an Execute's text whose statements have run; the last
    // chunks go from the list once dropped.
    void DropChunk(int chunk);
    std::vector<Chunk> chunks_;
    std::unordered_map<std::string, VariablePtr> globals_;
    std::unordered_map<std::string, std::shared_ptr<Procedure>> procedures_;
    std::unordered_map<std::string, std::shared_ptr<ClassDef>> classes_;
    std::unordered_set<ClassInstance*> instances_;
    std::vector<std::string> procedureNames_; // as written, in source order
    std::vector<Frame*> frames_;
    std::vector<const Expr*> spine_; // the chains being evaluated (Spine)
    // The variables that appends (AppendInPlace) are growing, and the text
    // one held before anything wrote it while the appended values were read.
    struct PendingAppend {
        const Variable* variable;
        Value before;
        bool written;
    };
    std::vector<PendingAppend> appends_;
    std::size_t textNesting_ = 0; // Eval and Execute running inside one another
    DispatchRef err_;
    bool optionExplicit_ = false;
    bool alive_ = true;
    int calls_ = 0;
    long long budget_ = -1;
    long long steps_ = 0;
    unsigned interruptChecks_ = 0;
    ScriptError error_;
    std::function<std::shared_ptr<void>()> guard_;
};

} // namespace kx::KxScript::vbs
