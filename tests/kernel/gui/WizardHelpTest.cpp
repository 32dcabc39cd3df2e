// The step-by-step wizard's Help on each of its pages: the help book opens
// at the topic of the page's own template.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/html/htmlwin.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include "HelpBook.h"
#include "WizardSheetFixture.h"
#include "harness/GuiTest.h"
#include "kernel/Project.h"
#include "kernel/ProjectHost.h"

namespace {

using namespace kx;

// The wizard's pages in the order of the basic 3D job, by template id.
constexpr int kPages[] = {105, 2049, 162, 163, 164, 167, 168, 169};

// The help window asked for from the wizard: the page it opens at is kept,
// and the window closed, as the user reads and closes it.
class HelpReader {
public:
    HelpReader()
    {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            for (wxWindow* window : wxTopLevelWindows) {
                auto* help = dynamic_cast<wxHtmlHelpFrame*>(window);
                if (!help || !help->IsShown() || !help->GetHelpWindow())
                    continue;
                wxHtmlWindow* html = help->GetHelpWindow()->GetHtmlWindow();
                if (html && !html->GetOpenedPage().empty()) {
                    pages.push_back(html->GetOpenedPage().AfterLast(':'));
                    help->Close();
                }
            }
            timer_.StartOnce(50);
        });
        timer_.StartOnce(50);
    }
    std::vector<wxString> pages;

private:
    wxTimer timer_;
};

class WizardHelp : public kxtest::WizardSheetFixture {
protected:
    void SetUp() override
    {
        WizardSheetFixture::SetUp();
        kxtest::WriteBookOfPages(std::filesystem::path(folders.kernelFolder()) / "kx.htb",
                                 std::vector<int>(std::begin(kPages), std::end(kPages)));
        // Help goes through the kernel the program loaded.
        SetTheKernelApp(app.get());
    }
    void TearDown() override
    {
        SetTheKernelApp(nullptr);
        WizardSheetFixture::TearDown();
    }
};

TEST_F(WizardHelp, HelpShowsTheTopicOfEachPagesTemplate)
{
    CProject* project = static_cast<CProject*>(object);
    HelpReader help;
    std::vector<wxString> shown;
    kxtest::RunModal(
        [&] {
            int type = -1, script = -1;
            return WindowProjectDialogs().RunWizard(*project, false, type, script);
        },
        [&](wxDialog& wizard) {
            for (std::size_t page = 0; page < std::size(kPages); ++page) {
                const wxString title = wizard.GetTitle();
                help.pages.clear();
                kxtest::Press(wizard.FindWindow(wxID_HELP));
                // A window shown again may first show what it showed before.
                const wxString topic = std::to_string(kPages[page]) + ".html";
                if (kxtest::WaitFor([&] { return !help.pages.empty() && help.pages.back() == topic; }))
                    shown.push_back(topic);
                if (page + 1 == std::size(kPages))
                    break;
                if (kPages[page] == 168) {
                    kxtest::Press(wizard.FindWindow(XRCID("IDC_CALCULATE")));
                    ASSERT_TRUE(kxtest::WaitFor([&] { return wizard.FindWindow(wxID_FORWARD)->IsEnabled(); }, 60000))
                        << "no toolpaths";
                }
                wxWindow* next = wizard.FindWindow(wxID_FORWARD);
                ASSERT_TRUE(kxtest::WaitFor([&] { return next->IsEnabled(); })) << title;
                kxtest::Press(next);
                ASSERT_TRUE(kxtest::WaitFor([&] { return wizard.GetTitle() != title; })) << title;
            }
            kxtest::Press(wizard.FindWindow(wxID_CANCEL));
            EXPECT_TRUE(kxtest::WaitFor([&] { return !wizard.IsModal(); }));
        });
    std::vector<wxString> expected;
    for (int page : kPages)
        expected.push_back(std::to_string(page) + ".html");
    EXPECT_EQ(shown, expected);
    for (const auto& box : ui.shown())
        EXPECT_EQ(box.text.find("helpfile"), std::string::npos) << box.text;
}

} // namespace
