#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Automation.h"

// What the script host asks of a script language. Each language is an
// engine of its own behind this interface; the host owns one at a time and
// makes a new one when the language changes.
//
// An engine reaches nothing but the objects added to it as named items and
// what their members hand out: no file, process, network or component
// creation of its own.
namespace kx::KxScript {

class CKxObjectModelFactory;

// The last error of an engine: the text it gives, the source line it
// happened on (1-based; 0 when no line is known) and that line's text.
struct ScriptError {
    HRESULT number = S_OK;
    std::string description;
    std::string text;
    int line = 0;
    bool set = false;
};

class IScriptEngine {
public:
    virtual ~IScriptEngine() = default;

    // The language's name as the host's callers spell it.
    virtual const char* Language() const = 0;
    // Drops all code, all named items and the error. Functions handed out
    // as dispatch objects answer DISP_E_BADCALLEE from then on.
    virtual void Reset() = 0;
    // Makes object reachable under name; its members are reached through
    // that name only, never as globals of their own. The engine holds a
    // reference until Reset.
    virtual bool AddNamedItem(const std::string& name, IDispatch* object) = 0;
    // Adds code (source names the file in errors): it is checked as a whole,
    // then its global code runs at once. Code accumulates until Reset.
    // False with the error set when it is rejected or its global code
    // fails.
    virtual bool AddCode(const std::string& code, const std::string& source) = 0;
    // The procedures the added code declares at its outer level, in source
    // order, each once.
    virtual std::vector<std::string> Procedures() const = 0;
    // Runs a procedure found by its exact name (case counts) with the
    // arguments in script order; result (may be null) receives its value.
    // False, without running anything, for a name not declared; false with
    // the error set when it fails.
    virtual bool Run(const std::string& name, const std::vector<VARIANT>& arguments, VARIANT* result) = 0;
    virtual const ScriptError& LastError() const = 0;
    virtual void ClearError() = 0;
};

// The way out of a script that does not end. The user's Stop sets a flag;
// the engines ask Interrupted() as they run (at loop back-edges and calls)
// and end the script when it is set, as long as the outermost engine call
// lasts (ScriptRunScope). Between asks the pump installed by the window side runs at most
// every 50 ms, so the program repaints and its Stop button can be pressed;
// it is never entered twice at once.
class ScriptInterrupt {
public:
    static constexpr const char* kStoppedMessage = "The script was stopped.";
    // The user's Stop: the running script ends at its next check.
    static void RequestStop();
    // For the engines: true when the running script is to end now.
    static bool Interrupted();
    // Whether the user's Stop is ending the running script.
    static bool Stopping();
    // Whether an engine's code is running.
    static bool Running();
    // The window side's pump: called with false from Interrupted at a
    // bounded rate, with true once the outermost engine call has returned.
    // An empty function removes it.
    static void SetPump(std::function<void(bool ended)> pump);
};

// An engine's code running: the outermost one starts and ends the time in
// which the user's Stop holds.
class ScriptRunScope {
public:
    ScriptRunScope();
    ~ScriptRunScope();
    ScriptRunScope(const ScriptRunScope&) = delete;
    ScriptRunScope& operator=(const ScriptRunScope&) = delete;
};

// A script call on the stack: while one lives the factory keeps every object
// it owns, the script host and its engines included, and a Shutdown asked
// for meanwhile is finished when the outermost call has returned. Null
// factory: nothing to keep.
class ScriptCallScope {
public:
    explicit ScriptCallScope(CKxObjectModelFactory* factory);
    ~ScriptCallScope();
    ScriptCallScope(const ScriptCallScope&) = delete;
    ScriptCallScope& operator=(const ScriptCallScope&) = delete;

private:
    CKxObjectModelFactory* factory_;
};

// The text the host shows for an error of a failed call: the description
// the call gave, else our own wording of its code, else the code in hex.
std::string DescriptionOfResult(HRESULT hr, const EXCEPINFO* exception);

// The engine of a language ("JScript"), or null when there is none for it.
std::unique_ptr<IScriptEngine> MakeScriptEngine(const std::string& language, CKxObjectModelFactory* factory);

} // namespace kx::KxScript
