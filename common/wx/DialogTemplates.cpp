/*
 * Chooses the XRC resource set that a dialog template is loaded from, and gives windows the dialog
 * font and room for their content. FindTemplate asks the checked templates of a language module
 * first and falls back to the built-in set. The language set is cached for one module at a time,
 * and the verdict on each name and class is kept with it, so a template is probed once per cached
 * set. Probing builds real windows, so lookups belong on the GUI thread.
 */
#include "common/wx/DialogTemplates.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <wx/frame.h>
#include <wx/log.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/window.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "common/Texts.h"
#include "common/wx/LoggedReasons.h"

namespace kx {

void KeepContentShown(wxWindow* window)
{
    // Asked once for each content size: a screen too small for it is not
    // asked again and again.
    auto asked = std::make_shared<wxSize>();
    // The lambda and its copies share one remembered size through the pointer. With a need of
    // 400x300 and a client area of 400x280 the height falls short, so 400x300 is noted and asked
    // for; if the window still stays smaller, the next size event finds the same need and stops.
    window->Bind(wxEVT_SIZE, [window, asked](wxSizeEvent& event) {
        event.Skip();
        wxSizer* sizer = window->GetSizer();
        if (!sizer)
            return;
        const wxSize need = sizer->GetMinSize();
        const wxSize have = window->GetClientSize();
        if ((have.x >= need.x && have.y >= need.y) || need == *asked)
            return;
        *asked = need;
        // After the toolkit has taken this size in.
        window->CallAfter([window, need] {
            // Measured again, because the size can change between the event and this call. Each
            // axis only grows: 500x280 against a need of 400x300 becomes 500x300.
            const wxSize have = window->GetClientSize();
            if (have.x < need.x || have.y < need.y)
                window->SetClientSize(wxSize(std::max(have.x, need.x), std::max(have.y, need.y)));
        });
    });
}

wxFont GetDialogFont()
{
    return wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
}

void ApplyDialogFont(wxWindow* window)
{
    if (!window)
        return;
    const wxFont font = GetDialogFont();
    std::vector<wxWindow*> pending{window};
    while (!pending.empty()) {
        wxWindow* w = pending.back();
        pending.pop_back();
        w->SetFont(font);
        // Top-level children such as owned dialogs are skipped together with everything inside
        // them.
        for (wxWindow* child : w->GetChildren())
            if (!child->IsTopLevel())
                pending.push_back(child);
    }
}

namespace {

// name -> class of every named object below node.
std::map<wxString, wxString> NamedObjects(const wxXmlNode* node)
{
    std::map<wxString, wxString> found;
    std::vector<const wxXmlNode*> pending;
    for (const wxXmlNode* child = node->GetChildren(); child; child = child->GetNext())
        pending.push_back(child);
    while (!pending.empty()) {
        const wxXmlNode* n = pending.back();
        pending.pop_back();
        // Only object elements are entered, so property elements and whatever lies below them are
        // passed over.
        if (n->GetType() != wxXML_ELEMENT_NODE || n->GetName() != "object")
            continue;
        const wxString name = n->GetAttribute("name");
        // emplace keeps the first class met for a repeated name. The stack hands out the last
        // sibling first, so of two siblings with one name the later one counts.
        if (!name.empty())
            found.emplace(name, n->GetAttribute("class"));
        for (const wxXmlNode* child = n->GetChildren(); child; child = child->GetNext())
            pending.push_back(child);
    }
    return found;
}

bool IsTemplateOfClass(const wxXmlNode* node, const wxString& className)
{
    // The null test lets callers pass the result of a node lookup straight in.
    return node && node->GetName() == "object" && node->GetAttribute("class") == className;
}

wxXmlResource* BuiltinTemplates()
{
    // The comma expression makes the handler setup part of a static's initializer, so it runs on
    // the first call and not again.
    static const bool handlersReady = (wxXmlResource::Get()->InitAllHandlers(), true);
    (void)handlersReady;
    return wxXmlResource::Get();
}

// The templates of one language module, each checked once before its first
// use.
class LanguageTemplates : public wxXmlResource {
public:
    explicit LanguageTemplates(const std::filesystem::path& folder)
        : wxXmlResource(wxXRC_NO_RELOADING)
    {
        // Handlers belong to one wxXmlResource object, so this set needs its own besides those of
        // the built-in set.
        InitAllHandlers();
        std::vector<std::filesystem::path> files;
        std::error_code error;
        // With the error code, a folder that cannot be opened yields an empty range instead of an
        // exception, and the set then holds no templates.
        for (const auto& entry : std::filesystem::directory_iterator(folder / "xrc", error))
            if (entry.path().extension() == ".xrc" && entry.is_regular_file(error))
                files.push_back(entry.path());
        // Directory order is unspecified; sorting makes the load order the same on every run.
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            const wxString path = wxString::FromUTF8(file.string());
            // A translator's slip must not pop up error boxes: it only sends
            // the program back to the built-in template.
            LoggedReasons log;
            auto document = std::make_unique<wxXmlDocument>();
            if (!document->Load(path) || log.Count() != 0)
                continue; // a file that does not parse contributes nothing
            // LoadDocument takes over the document, hence the release().
            LoadDocument(document.release(), path);
        }
    }

    bool IsSound(const wxString& name, const wxString& className)
    {
        const auto key = std::make_pair(name, className);
        auto known = verdicts_.find(key);
        if (known == verdicts_.end())
            known = verdicts_.emplace(key, Check(name, className)).first;
        return known->second;
    }

protected:
    // Replaces the normal error report with a count, which LoadsCleanly compares before and after
    // a probe.
    void DoReportError(const wxString&, const wxXmlNode*, const wxString&) override
    {
        ++reported_;
    }

private:
    // Runs the cheap tests on the XML first and builds windows only for a template that passes
    // them.
    bool Check(const wxString& name, const wxString& className)
    {
        const wxXmlNode* node = GetResourceNode(name);
        if (!IsTemplateOfClass(node, className))
            return false;
        const wxXmlNode* builtin = BuiltinTemplates()->GetResourceNode(name);
        // Without a built-in template of this name and class there are no controls to compare, and
        // the trial load alone decides.
        if (IsTemplateOfClass(builtin, className)) {
            const auto ours = NamedObjects(node);
            // The comparison goes one way. If the built-in template has "ok" as a wxButton, a
            // language template lacking "ok" or giving it another class fails, while one with an
            // additional named control still passes.
            for (const auto& [control, controlClass] : NamedObjects(builtin)) {
                auto match = ours.find(control);
                if (match == ours.end() || match->second != controlClass)
                    return false;
            }
        }
        return LoadsCleanly(name, className);
    }

    // Builds the template once, off screen, and watches for any complaint.
    bool LoadsCleanly(const wxString& name, const wxString& className)
    {
        LoggedReasons log;
        const int reportedBefore = reported_;
        std::unique_ptr<wxFrame> parent;
        // Classes other than these two, such as wxPanel, are built as children and need a parent;
        // the frame made for them is never shown.
        if (className != "wxDialog" && className != "wxFrame")
            parent = std::make_unique<wxFrame>(nullptr, wxID_ANY, wxString());
        wxObject* probe = LoadObject(parent.get(), name, className);
        // A load can return an object and still have complained, so all three signs are needed.
        const bool clean = probe && reported_ == reportedBefore && log.Count() == 0;
        wxWindow* window = dynamic_cast<wxWindow*>(probe);
        if (!window)
            delete probe;
        else if (window->IsTopLevel())
            delete window;
        // Windows inside the probe parent go with it.
        return clean;
    }

    int reported_ = 0;
    // Keyed by name and class, so a name asked for under another class is judged separately.
    std::map<std::pair<wxString, wxString>, bool> verdicts_;
};

// Needs a non-null module. The result lives only until a call with a different module replaces the
// set, so load from it before asking for another module's templates.
LanguageTemplates* TemplatesOf(const std::shared_ptr<const LanguageModule>& module)
{
    static std::shared_ptr<const LanguageModule> cachedModule;
    static std::unique_ptr<LanguageTemplates> cachedTemplates;
    if (module != cachedModule) {
        // The set is built before the module is noted: if building throws, the old pair stays and
        // the next call tries again. Holding the module also keeps its address from being reused
        // by a new one, which would make the comparison above match wrongly.
        cachedTemplates = std::make_unique<LanguageTemplates>(module->Folder());
        cachedModule = module;
    }
    return cachedTemplates.get();
}

} // namespace

wxXmlResource* FindTemplate(const wxString& name, const wxString& className)
{
    return FindTemplate(name, className, CurrentLanguageModule());
}

wxXmlResource* FindTemplate(const wxString& name, const wxString& className,
                            const std::shared_ptr<const LanguageModule>& module)
{
    if (module) {
        LanguageTemplates* language = TemplatesOf(module);
        if (language->IsSound(name, className))
            return language;
    }
    wxXmlResource* builtin = BuiltinTemplates();
    // The built-in node gets the same class test, so a template of the right name but another
    // class gives null.
    return IsTemplateOfClass(builtin->GetResourceNode(name), className) ? builtin : nullptr;
}

} // namespace kx
