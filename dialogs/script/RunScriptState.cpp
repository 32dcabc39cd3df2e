/*
 * Loads a script into the script host, lists its procedures and runs the selected one. LoadScript
 * fills the fields that the dialog shows. A run takes two steps, Reload and then RunSelected with
 * its result, so that the caller can hide its window in between.
 */
#include "dialogs/script/RunScriptState.h"

#include "common/AsciiCase.h"
#include "kernel/KxKernelApp.h"
#include "wizard/script/KxScriptEnabler.h"

namespace kx {

namespace {

bool Exiting()
{
    const CKxKernelApp* app = TheKernelApp();
    return app && app->Exiting;
}

} // namespace

void RunScriptState::LoadScript(const std::string& file)
{
    path = file;
    procedures.clear();
    selected = -1;
    // Cleared before the load, so that the early return on exit leaves nothing to run.
    runEnabled = false;
    if (EndsWithIgnoringCase(path, ".js")) {
        language = kJScript;
        host_.SetLanguage("JScript");
    } else if (EndsWithIgnoringCase(path, ".vbs")) {
        language = kVBScript;
        host_.SetLanguage("VBScript");
    }
    const bool loaded = host_.LoadFile(path);
    if (Exiting())
        return;
    if (loaded) {
        std::string name;
        // Procedures are numbered from 1; the first number without a name ends the list.
        for (int n = 1; host_.GetProcedureName(name, n); ++n)
            procedures.push_back(name);
        if (!procedures.empty()) {
            selected = 0;
            runEnabled = true;
        }
        listEnabled = true;
    } else {
        KxScript::ShowScriptError(KxScript::LoadFailureText(path, host_.GetErrorReport(false)));
        path.clear();
    }
    // listEnabled may still be true from an earlier file, so a failed load has to reset it.
    if (path.empty())
        listEnabled = runEnabled = false;
}

bool RunScriptState::Reload()
{
    if (path.empty())
        return false;
    // Anything but kVBScript, kNoLanguage included, is loaded as JScript.
    host_.SetLanguage(language == kVBScript ? "VBScript" : "JScript");
    if (host_.LoadFile(path))
        return true;
    KxScript::ShowScriptError(KxScript::LoadFailureText(path, host_.GetErrorReport(false)));
    path.clear();
    return false;
}

void RunScriptState::RunSelected(bool loaded)
{
    if (!loaded)
        return;
    // An index of -1 or past the end gives an empty name, and so the message below instead of a
    // read outside the list.
    const std::string name =
        selected >= 0 && selected < static_cast<int>(procedures.size()) ? procedures[selected] : std::string();
    if (name.empty())
        KxScript::ShowScriptError("Please select a function name.");
    else if (!host_.RunProcedure(name, {}, nullptr))
        KxScript::ShowScriptError(host_.GetErrorReport(true));
}

void RunScriptState::Cancel()
{
    host_.Reset();
}

std::string RunScriptState::ScriptsFolder(const std::string& kernelFolder)
{
    // "/k" and "/k/" both give "/k/Scripts"; an empty folder gives the relative "Scripts".
    return kernelFolder.empty() || kernelFolder.back() == '/' ? kernelFolder + "Scripts" : kernelFolder + "/Scripts";
}

const char* RunScriptState::BrowseFilter()
{
    // Either case of the extensions: the file systems here tell them apart.
    return "All script-files (*.js;*.vbs)|*.js;*.JS;*.vbs;*.VBS|JScript-files (*.js)|*.js;*.JS|"
           "VBScript-files (*.vbs)|*.vbs;*.VBS|All files (*.*)|*";
}

} // namespace kx
