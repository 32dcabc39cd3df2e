// The picture strip of the step-by-step wizard's pages: each page shows the
// picture of its step, as drawn, at the left of the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/xrc/xmlres.h>

#include "ScreenInput.h"
#include "WizardSheetFixture.h"
#include "common/wx/PictureStatic.h"
#include "harness/GuiTest.h"
#include "kernel/Project.h"
#include "kernel/ProjectHost.h"
#include "wizard/steps/WizardSequence.h"

namespace {

using namespace kx;

// The strip of the page on screen: the other pages' strips are hidden.
CPictureStatic* ShownStrip(wxWindow* window)
{
    if (auto* strip = dynamic_cast<CPictureStatic*>(window); strip && strip->IsShownOnScreen())
        return strip;
    for (wxWindow* child : window->GetChildren())
        if (CPictureStatic* strip = ShownStrip(child))
            return strip;
    return nullptr;
}

// The pixels of the strip on screen that differ from the picture by more
// than a step of rounding, outside the row of step dots that the wizard
// draws over it; the whole strip when it is not there.
int PixelsOff(CPictureStatic* strip, const wxImage& picture)
{
    const int all = picture.GetWidth() * picture.GetHeight();
    if (!strip)
        return all;
    const wxImage screen = kxtest::ScreenImage(strip);
    if (!screen.IsOk() || screen.GetWidth() < picture.GetWidth() || screen.GetHeight() < picture.GetHeight())
        return all;
    int off = 0;
    constexpr int kDotsTop = 258, kDotsBottom = 266;
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x)
            if ((y < kDotsTop || y > kDotsBottom) &&
                (std::abs(screen.GetRed(x, y) - picture.GetRed(x, y)) > 2 ||
                 std::abs(screen.GetGreen(x, y) - picture.GetGreen(x, y)) > 2 ||
                 std::abs(screen.GetBlue(x, y) - picture.GetBlue(x, y)) > 2))
                ++off;
    return off;
}

class WizardPicture : public kxtest::WizardSheetFixture {
protected:
    void SetUp() override
    {
        WizardSheetFixture::SetUp();
        wxInitAllImageHandlers();
    }
};

TEST_F(WizardPicture, TheFirstPagesShowThePictureOfTheirStep)
{
    CProject* project = static_cast<CProject*>(object);
    const int pages[] = {kWizardPageWelcome, kWizardPageLoadGeom};
    kxtest::RunModal(
        [&] {
            int type = -1, script = -1;
            return WindowProjectDialogs().RunWizard(*project, false, type, script);
        },
        [&](wxDialog& wizard) {
            for (int page : pages) {
                const std::string file = KX_SOURCE_DIR "/resources/kernel/xrc/pictures/wizard_" +
                                         std::to_string(WizardPictureOf(page)) + ".jpg";
                const wxImage picture(file);
                ASSERT_TRUE(picture.IsOk()) << file;
                ASSERT_EQ(picture.GetSize(), wxSize(112, 295)) << file;
                EXPECT_TRUE(kxtest::WaitFor([&] { return PixelsOff(ShownStrip(&wizard), picture) == 0; }))
                    << page << ": " << PixelsOff(ShownStrip(&wizard), picture) << " pixels differ from " << file;
                ASSERT_NE(ShownStrip(&wizard), nullptr) << page;
                EXPECT_EQ(ShownStrip(&wizard)->GetId(), XRCID("IDC_WIZARD_PICTURE")) << page;
                if (page == kWizardPageWelcome) {
                    const wxString title = wizard.GetTitle();
                    kxtest::Press(wizard.FindWindow(wxID_FORWARD));
                    ASSERT_TRUE(kxtest::WaitFor([&] { return wizard.GetTitle() != title; })) << title;
                }
            }
            kxtest::Press(wizard.FindWindow(wxID_CANCEL));
            EXPECT_TRUE(kxtest::WaitFor([&] { return !wizard.IsModal(); }));
        });
}

} // namespace
