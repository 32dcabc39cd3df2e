// Every dialog and page template of the kernel builds without a complaint
// from the toolkit: a sizer flag that has no effect
// where it stands, or a value it cannot read, is logged as an error, which
// the program would show the user in a message box each time the window
// opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include "harness/GuiTest.h"

namespace {

const std::filesystem::path kSource = KX_SOURCE_DIR;

// A window a template file makes at its top level.
struct Template {
    std::filesystem::path file;
    wxString name;
    wxString cls;
};

std::vector<Template> TopLevelWindows(const std::filesystem::path& folder)
{
    std::vector<Template> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".xrc")
            continue;
        wxXmlDocument document;
        if (!document.Load(wxString::FromUTF8(entry.path().string()))) {
            ADD_FAILURE() << entry.path() << " is no XML document";
            continue;
        }
        for (const wxXmlNode* node = document.GetRoot()->GetChildren(); node; node = node->GetNext()) {
            const wxString cls = node->GetAttribute("class");
            if (node->GetName() == "object" && (cls == "wxDialog" || cls == "wxPanel"))
                found.push_back({entry.path(), node->GetAttribute("name"), cls});
        }
    }
    return found;
}

class TemplateLayout : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        wxInitAllImageHandlers();
        wxXmlResource::Get()->InitAllHandlers();
    }
};

TEST_F(TemplateLayout, EveryWindowBuildsWithoutALoggedError)
{
    const std::vector<Template> templates = TopLevelWindows(kSource / "resources" / "kernel" / "xrc");
    // The sheets' pages and the dialogs.
    ASSERT_GT(templates.size(), 60u);
    // Pages need a parent; the frame is never shown.
    auto* parent = new wxFrame(nullptr, wxID_ANY, "templates");
    for (const Template& t : templates) {
        SCOPED_TRACE(t.file.filename().string() + " " + t.name.utf8_string());
        const wxString path = wxString::FromUTF8(t.file.string());
        ASSERT_TRUE(wxXmlResource::Get()->Load(path));
        const int before = kxtest::LoggedErrors();
        wxObject* made = wxXmlResource::Get()->LoadObject(parent, t.name, t.cls);
        EXPECT_NE(made, nullptr);
        EXPECT_EQ(kxtest::LoggedErrors(), before) << "the toolkit complained (see the log above)";
        if (auto* window = wxDynamicCast(made, wxWindow))
            window->Destroy();
        wxXmlResource::Get()->Unload(path);
    }
    parent->Destroy();
}

} // namespace
