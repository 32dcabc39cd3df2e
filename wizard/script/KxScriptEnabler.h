#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/RunInputs.h"
#include "wizard/script/KxScriptEngine.h"

namespace kx::KxScript {

// The script host: the one place where the kernel loads and runs script
// files. It holds the engine of the language last set, makes the script root
// reachable under "Korvantix" (members not global), adds the text of script
// files, lists and runs their procedures and turns the engine's last error
// into one line for a message box.
//
// A language without an engine keeps its name; loading then fails with an
// error that says so, never a crash.
class CKxScriptEnabler {
public:
    explicit CKxScriptEnabler(CKxObjectModelFactory& factory);
    virtual ~CKxScriptEnabler();
    CKxScriptEnabler(const CKxScriptEnabler&) = delete;
    CKxScriptEnabler& operator=(const CKxScriptEnabler&) = delete;

    // A new engine for the language (at most 40 characters are kept): all
    // code goes, and the script root is added again when the factory has
    // one.
    void SetLanguage(const std::string& name);
    const std::string& GetLanguage() const { return language_; }
    // Adds the whole text of the file (UTF-8, a leading byte-order mark
    // skipped) to the code already loaded and runs its global code.
    bool LoadFile(const std::string& path);
    bool HasProcedure(const std::string& name) const;
    // The name of the n-th procedure (from 1), in source order.
    bool GetProcedureName(std::string& name, int n) const;
    bool RunProcedure(const std::string& name, const std::vector<VARIANT>& arguments, VARIANT* result);
    // "Error: <description>, <source line>; in line <n>", at most 256
    // characters, or empty without an error; the error is cleared.
    const std::string& GetErrorText();
    // The error as a message box says it to the user: "<file>, line <n>:
    // <description>" with the file last loaded (only "Line <n>: ..." when
    // the box names the file already), never the source text; the error is
    // cleared.
    std::string GetErrorReport(bool namingFile);
    // Drops all loaded code and the named item; false without an engine.
    bool Reset();

private:
    void SetOwnError(const std::string& description);
    // The error to tell, own or the engine's; null without one.
    const ScriptError* CurrentError() const;
    void ClearError();

    CKxObjectModelFactory& factory_;
    std::string language_ = "JScript";
    std::unique_ptr<IScriptEngine> engine_;
    ScriptError ownError_; // what went wrong outside the engine
    std::string folder_;   // of the file last loaded
    std::string file_;     // the file last loaded
    // The loaded file, which no program its script writes may replace.
    std::unique_ptr<RunInput> fileInput_;
    std::string errorText_;
};

// Shows a script's failure in an error box captioned with the program's
// name.
void ShowScriptError(const std::string& text);
// The message of a file the host could not load, with the host's error.
std::string LoadFailureText(const std::string& path, const std::string& error);

// text cut to at most limit UTF-16 code units, never inside a character.
std::string CutToUtf16Units(const std::string& text, std::size_t limit);

} // namespace kx::KxScript
