/*
 * Hosts one script engine at a time: it loads files into it, runs procedures by name and turns
 * failures into text. An error comes either from the host itself, kept in ownError_, or from the
 * engine, and CurrentError chooses between them. SetLanguage has to come before a script that
 * needs the root object, since the constructor makes an engine without adding it. Loading also
 * records the script's folder, which is set in the factory again before each procedure run.
 */
#include "wizard/script/KxScriptEnabler.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/FileBase.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "common/Utilities.h"
#include "wizard/html/KxHtmlWizardNavigator.h"
#include "wizard/script/KxObjectModelFactory.h"
#include "wizard/script/KxScriptModel.h"

namespace kx::KxScript {

namespace {

constexpr std::size_t kLanguageLength = 40;
constexpr std::size_t kErrorLength = 256;
// A script file is read whole; nobody writes one of this size by hand.
constexpr std::uint64_t kMaxScriptBytes = std::uint64_t(64) << 20;

} // namespace

std::string CutToUtf16Units(const std::string& text, std::size_t limit)
{
    std::size_t units = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The lead byte tells the length of the UTF-8 sequence; a stray continuation byte counts
        // as one byte and one unit.
        const std::size_t bytes = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // A character beyond the basic plane is two UTF-16 units.
        const std::size_t width = bytes == 4 ? 2 : 1;
        // A character that does not fit whole ends the text: with a limit of 3, "ab" followed by a
        // four-byte character gives "ab", as 2 + 2 exceeds 3.
        if (units + width > limit)
            break;
        units += width;
        // A sequence broken off at the end of the text would otherwise carry the position past it.
        at = std::min(text.size(), at + bytes);
    }
    return text.substr(0, at);
}

void ShowScriptError(const std::string& text)
{
    ShowMessage(text, kProductNameWithVersion, kMsgOk | kMsgIconError);
}

std::string LoadFailureText(const std::string& path, const std::string& error)
{
    return FormatText("Unable to load file %s:\n%s", {path, error});
}

CKxScriptEnabler::CKxScriptEnabler(CKxObjectModelFactory& factory) : factory_(factory)
{
    engine_ = MakeScriptEngine(language_, &factory_);
}

CKxScriptEnabler::~CKxScriptEnabler() = default;

void CKxScriptEnabler::SetOwnError(const std::string& description)
{
    ownError_ = ScriptError{E_FAIL, description, {}, 0, true};
}

void CKxScriptEnabler::SetLanguage(const std::string& name)
{
    language_ = CutToUtf16Units(name, kLanguageLength);
    ownError_ = {};
    // Replacing the engine drops its code and named items, so the root has to be added to the new
    // one.
    engine_ = MakeScriptEngine(language_, &factory_);
    if (!engine_)
        return;
    if (CKxScriptModel* root = factory_.GetScriptRoot())
        engine_->AddNamedItem("Korvantix", factory_.Dispatch(root));
}

bool CKxScriptEnabler::LoadFile(const std::string& path)
{
    ownError_ = {};
    std::string code;
    // A failed read returns before anything else changes: the code already loaded, its handlers
    // and the recorded file all stay.
    if (int error = 0; !FileBase::ReadWhole(path, kMaxScriptBytes, code, error)) {
        SetOwnError(path + ": " + FileBase::ErrorText(error));
        return false;
    }
    if (code.rfind("\xEF\xBB\xBF", 0) == 0)
        code.erase(0, 3);
    if (!engine_) {
        SetOwnError(language_ + " is not available yet");
        return false;
    }
    // New code: the handlers an earlier script set go, even when the
    // engine refuses this code.
    factory_.GetNavigator()->ReleaseScriptHandlers();
    // Names the script gives are meant beside it, as its writer saw them.
    std::error_code error;
    file_ = path;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    folder_ = absolute.parent_path().string();
    fileInput_ = std::make_unique<RunInput>(absolute.string());
    factory_.SetScriptFolder(folder_);
    // Global code runs inside AddCode and may ask for a shutdown; the scope keeps the factory's
    // objects alive until the call has returned.
    ScriptCallScope scope(&factory_);
    return engine_->AddCode(code, path);
}

bool CKxScriptEnabler::HasProcedure(const std::string& name) const
{
    if (!engine_)
        return false;
    for (const std::string& procedure : engine_->Procedures())
        if (procedure == name)
            return true;
    return false;
}

bool CKxScriptEnabler::GetProcedureName(std::string& name, int n) const
{
    // Numbering starts at 1, so n = 1 reads procedures[0]. On failure the caller's name is left as
    // it was.
    if (!engine_ || n < 1)
        return false;
    const std::vector<std::string> procedures = engine_->Procedures();
    if (static_cast<std::size_t>(n) > procedures.size())
        return false;
    name = procedures[n - 1];
    return true;
}

bool CKxScriptEnabler::RunProcedure(const std::string& name, const std::vector<VARIANT>& arguments, VARIANT* result)
{
    // An unknown name returns false without setting an error, so false alone does not mean that an
    // error text is waiting.
    if (!engine_ || name.empty() || !HasProcedure(name))
        return false;
    // A wizard may have taken the folder over since the file was loaded.
    if (!folder_.empty())
        factory_.SetScriptFolder(folder_);
    ScriptCallScope scope(&factory_);
    return engine_->Run(name, arguments, result);
}

const ScriptError* CKxScriptEnabler::CurrentError() const
{
    // The host's own error comes first and hides the engine's until it is cleared or a new load or
    // language starts.
    const ScriptError* error = ownError_.set ? &ownError_ : engine_ ? &engine_->LastError() : nullptr;
    return error && error->set ? error : nullptr;
}

void CKxScriptEnabler::ClearError()
{
    ownError_ = {};
    if (engine_)
        engine_->ClearError();
}

std::string CKxScriptEnabler::GetErrorReport(bool namingFile)
{
    const ScriptError* error = CurrentError();
    if (!error)
        return {};
    // The host's own errors name their file themselves.
    const bool named = namingFile && !file_.empty() && error != &ownError_;
    std::string where;
    if (error->line > 0)
        where = (named ? file_ + ", line " : std::string("Line ")) + std::to_string(error->line);
    else if (named)
        where = file_;
    std::string report = where.empty() ? error->description : where + ": " + error->description;
    // The error points into the storage cleared here, so the report must be complete by now.
    ClearError();
    return report;
}

const std::string& CKxScriptEnabler::GetErrorText()
{
    errorText_.clear();
    const ScriptError* error = CurrentError();
    if (!error)
        return errorText_;
    // Engine messages end in a full stop ("The script was stopped."); the
    // comma that follows reads as the sentence's own.
    std::string description = error->description;
    if (!description.empty() && description.back() == '.')
        description.pop_back();
    errorText_ = CutToUtf16Units("Error: " + description + ", " + error->text + "; in line " +
                                     std::to_string(error->line),
                                 kErrorLength);
    ClearError();
    return errorText_;
}

bool CKxScriptEnabler::Reset()
{
    if (!engine_)
        return false;
    // The root object goes too; SetLanguage brings it back with a new engine.
    engine_->Reset();
    return true;
}

} // namespace kx::KxScript
