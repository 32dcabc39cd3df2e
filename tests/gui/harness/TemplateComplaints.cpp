// Builds every top-level dialog and page of a folder's templates and
// collects what the toolkit logs while it does: a sizer flag without effect
// where it stands, a value it cannot read, a class it does not know. The
// program would show each such complaint in a message box whenever the
// window opens.
#include <filesystem>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "harness/GuiTest.h"

namespace kxtest {

std::vector<std::string> TemplateComplaints(const std::filesystem::path& folder, int& built)
{
    wxInitAllImageHandlers();
    wxXmlResource::Get()->InitAllHandlers();
    std::vector<std::string> complaints;
    built = 0;
    // Pages need a parent; the frame is never shown.
    auto* parent = new wxFrame(nullptr, wxID_ANY, "templates");
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".xrc")
            continue;
        const std::string file = entry.path().filename().string();
        const wxString path = wxString::FromUTF8(entry.path().string());
        wxXmlDocument document;
        if (!document.Load(path) || !wxXmlResource::Get()->Load(path)) {
            complaints.push_back(file + ": not a template file");
            continue;
        }
        for (const wxXmlNode* node = document.GetRoot()->GetChildren(); node; node = node->GetNext()) {
            const wxString cls = node->GetAttribute("class");
            if (node->GetName() != "object" || (cls != "wxDialog" && cls != "wxPanel"))
                continue;
            const wxString name = node->GetAttribute("name");
            const int before = LoggedErrors();
            wxObject* made = wxXmlResource::Get()->LoadObject(parent, name, cls);
            const std::string where = file + " " + name.utf8_string();
            if (made == nullptr)
                complaints.push_back(where + ": not built");
            else
                ++built;
            if (LoggedErrors() != before)
                complaints.push_back(where + ": the toolkit complained (see the log)");
            if (auto* window = wxDynamicCast(made, wxWindow))
                window->Destroy();
        }
        wxXmlResource::Get()->Unload(path);
    }
    parent->Destroy();
    return complaints;
}

} // namespace kxtest
