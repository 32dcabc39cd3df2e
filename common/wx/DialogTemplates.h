#pragma once

#include <memory>

#include <wx/font.h>
#include <wx/string.h>

class wxWindow;
class wxXmlResource;

namespace kx {
class LanguageModule;
}

// Dialog templates and the one dialog font.
//
// Templates are XRC objects looked up by name: first among the templates of
// the current language module (the xrc/*.xrc files of its folder), then among
// the built-in ones (wxXmlResource::Get(), filled by the embedded templates).
// A language template is used only when it is sound: its file parses, it
// loads without a single error, and it holds every named control of the
// built-in template of the same name with the same class, so code written
// against the built-in template finds all its controls. Anything else falls
// back to the built-in template.
namespace kx {

// The font of every dialog, sheet and page, whatever their templates name.
wxFont GetDialogFont();

// Gives window and every window inside it (owned top-level windows aside) the
// dialog font.
void ApplyDialogFont(wxWindow* window);

// Keeps the client area of a sized top-level window at least as large as
// its sizer's content. A window manager's frame that arrives after the
// window was sized would otherwise take its room from the client area, and
// the last row of the content would be cut off.
void KeepContentShown(wxWindow* window);

// The resources to load template name of XRC class className ("wxDialog",
// "wxPanel") from, or null when neither the language module nor the built-in
// templates hold it.
wxXmlResource* FindTemplate(const wxString& name, const wxString& className);
// The same with the language module given: the main program has a module
// of its own beside the kernel's.
wxXmlResource* FindTemplate(const wxString& name, const wxString& className,
                            const std::shared_ptr<const LanguageModule>& module);

} // namespace kx
