#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "wizard/script/vbs/VbsValue.h"

// The VBScript text as a tree: the lexer and the parser. A text is parsed as
// a whole before any of it runs; the first error ends the parse with its
// line.
namespace kx::KxScript::vbs {

struct SyntaxError : std::runtime_error {
    SyntaxError(std::int32_t n, const std::string& text, int l) : std::runtime_error(text), number(n), line(l) {}
    std::int32_t number; // the language's compile error number
    int line;
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
    Expr() = default;
    Expr(const Expr&) = delete;
    Expr& operator=(const Expr&) = delete;
    // A chain of thousands of operators or members is a tree as deep: its
    // nodes go one after another, never each inside the one above it.
    ~Expr();

    enum Kind {
        kLiteral,
        kName,   // name, name(args)
        kMember, // object.name, object.name(args); no object: the With object
        kIndex,  // callee(args) on the value of another call
        kUnary,
        kBinary,
        kParen, // (inner): passed by value
        kNothing,
        kNew, // New name
    };
    Kind kind = kLiteral;
    Value value;
    std::string name;  // as written
    std::string lower; // lower case, for lookups
    ExprPtr object;    // member's object, index's callee, unary's operand, paren's inner, binary's left
    ExprPtr right;
    std::vector<ExprPtr> args;
    bool hasArgs = false; // written with parentheses
    Op op = Op::Add;
    int line = 0;
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

// A name of Dim, ReDim, Const or Erase with its bounds or value.
struct Declared {
    std::string lower;
    bool isArray = false; // Dim a() or Dim a(3)
    std::vector<ExprPtr> bounds;
    ExprPtr value; // Const
};

struct Stmt {
    enum Kind {
        kAssign,
        kSet,
        kCall,
        kDim,
        kReDim,
        kConst,
        kErase,
        kIf,
        kSelect,
        kFor,
        kForEach,
        kDo,
        kExit,
        kWith,
        kOnErrorResumeNext,
        kOnErrorGoto0,
    };
    enum ExitKind { kExitDo, kExitFor, kExitSub, kExitFunction, kExitProperty };
    Kind kind = kCall;
    int line = 0;
    ExprPtr target; // assignment target, call, Select's test, For's start, With's object, For Each's group
    ExprPtr value;  // assigned value, For's end
    ExprPtr step;   // For's step (null: 1)
    std::string variable; // For's counter, lower case
    std::vector<Declared> names;
    bool preserve = false;
    std::vector<ExprPtr> conditions;      // If / ElseIf conditions; Do's condition (null: none)
    std::vector<std::vector<ExprPtr>> cases; // Select: the values of each Case
    std::vector<Block> blocks;            // one per condition or case
    Block otherwise;                      // Else, Case Else; the body of loops and With
    bool hasOtherwise = false;
    bool testFirst = true; // Do While/Until ... Loop
    bool wend = false;     // While ... Wend: Exit Do passes through it to the Do around
    bool until = false;
    ExitKind exit = kExitDo;
};

struct Parameter {
    std::string lower;
    bool byVal = false;
};

struct Procedure {
    enum Kind { kSub, kFunction, kPropertyGet, kPropertyLet, kPropertySet };
    std::string name; // as written
    std::string lower;
    Kind kind = kSub;
    bool isFunction = false; // gives a value: Function and Property Get
    bool isPublic = true;
    bool isDefault = false;
    std::vector<Parameter> parameters;
    Block body;
    int line = 0;
    int chunk = 0; // which added text it came from, for its lines
};

// A variable of a class: one per object.
struct Field {
    std::string lower;
    bool isPublic = true;
    bool isArray = false;
    std::vector<ExprPtr> bounds;
};

struct ClassDef {
    std::string name; // as written
    std::string lower;
    std::vector<Field> fields;
    std::vector<std::shared_ptr<Procedure>> members; // methods and properties
    int line = 0;
    int chunk = 0;
};

struct Program {
    // The tree counted against the heap's limit while it lives.
    HeapCharge held;
    Block global;
    std::vector<std::shared_ptr<Procedure>> procedures; // source order
    std::vector<std::shared_ptr<ClassDef>> classes;
    bool optionExplicit = false;
};

// An expression parsed from a text of its own (Eval), counted against the
// heap's limit while it lives.
struct ExpressionText {
    HeapCharge held;
    ExprPtr expr;
};

// A text's tokens and tree count against the heap's limit as they are made
// ("Out of memory"), and the user's Stop ends a long parse (kErrStopped):
// both raise ScriptFault.
// Parses a whole text; throws SyntaxError.
std::shared_ptr<Program> Parse(const std::string& text);
// Parses a text that is one expression (Eval); throws SyntaxError.
ExpressionText ParseExpressionText(const std::string& text);

// The lower-case form of a name (names are ASCII letters, digits, _).
std::string LowerName(const std::string& name);

} // namespace kx::KxScript::vbs
