#pragma once

#include <filesystem>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/xrc/xmlres.h>

#include "../ProjectObjectFixture.h"
#include "harness/GuiTest.h"

namespace kxtest {

// A new project on the real kernel, the templates from the source tree and
// a main window on screen for the wizard's sheet to belong to.
class WizardSheetFixture : public ProjectObject {
protected:
    void SetUp() override
    {
        ProjectObject::SetUp();
        for (const auto& entry : std::filesystem::directory_iterator(KX_SOURCE_DIR "/resources/kernel/xrc"))
            if (entry.path().extension() == ".xrc")
                ASSERT_TRUE(wxXmlResource::Get()->Load(entry.path().string())) << entry.path();
        owner = new wxFrame(nullptr, wxID_ANY, "owner", wxPoint(0, 0), wxSize(500, 400));
        wxTheApp->SetTopWindow(owner);
        ASSERT_TRUE(ShowAndWait(owner));
        NewProjectOnRamp();
    }
    void TearDown() override
    {
        if (owner)
            owner->Destroy();
        WaitFor([] { return wxTheApp->GetTopWindow() == nullptr; }, 2000);
        ProjectObject::TearDown();
    }

    wxFrame* owner = nullptr;
};

} // namespace kxtest
