#pragma once

#include <string>
#include <vector>

namespace kx {

namespace KxScript {
class CKxScriptEnabler;
}

// What the Run Script dialog shows and does, without its window: the
// script file, the language chosen, the procedures the file declares and
// which controls are usable. Messages go through the user interface.
class RunScriptState {
public:
    // The language box's entries.
    enum Language { kNoLanguage = 0, kJScript = 1, kVBScript = 2 };

    explicit RunScriptState(KxScript::CKxScriptEnabler& host) : host_(host) {}

    // Loads the file and lists its procedures; the extension (in any case)
    // picks the language, another one keeps the language and adds the code
    // to what is loaded. A file that fails is reported and forgotten.
    void LoadScript(const std::string& path);
    // After the file dialog: true when the dialog stays open (procedures
    // are listed), false when it ends with OK.
    bool StaysOpenAfterBrowse() const { return !procedures.empty(); }
    // The first half of Run: the language of the box, the file loaded
    // again (its global code runs again). False when nothing is loaded.
    bool Reload();
    // The second half: runs the selected procedure and reports a failure.
    void RunSelected(bool loaded);
    // Cancel: all loaded code is dropped.
    void Cancel();

    // The folder the file dialog opens in: the kernel's "Scripts".
    static std::string ScriptsFolder(const std::string& kernelFolder);
    static const char* BrowseFilter();

    std::string path;
    int language = kNoLanguage;
    std::vector<std::string> procedures;
    int selected = -1;
    bool listEnabled = false;
    bool runEnabled = false;

private:
    KxScript::CKxScriptEnabler& host_;
};

} // namespace kx
