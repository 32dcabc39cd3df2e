// The program with the kernel built beside it shows its long work in the
// progress window: a calculation started from the menu rises in percent and
// stops at the user's Cancel.
#include <gtest/gtest.h>

#include "ProgramWithKernel.h"

#include <set>

#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

namespace {

using kxtest::ProgramWithKernel;
using kxtest::ShownWindowTitled;

TEST_F(ProgramWithKernel, CalculateRisesAndCancelEndsItCancelled)
{
    // A grid fine enough that the calculation lasts while the user looks.
    app->project.OperationSetPrecision(0.03, 0.03);
    main->RunCommand(32821);
    wxWeakRef<wxTopLevelWindow> progress;
    ASSERT_TRUE(kxtest::WaitFor([&] { return (progress = ShownWindowTitled("Calculating Toolpath...")) != nullptr; }));
    EXPECT_EQ(progress->GetParent(), main);
    // Nothing but the progress window takes input meanwhile.
    EXPECT_FALSE(main->IsEnabled());
    std::set<int> seen;
    ASSERT_TRUE(kxtest::WaitFor([&] {
        progress = ShownWindowTitled("Calculating Toolpath...");
        wxWindow* percent = progress ? progress->FindWindow(XRCID("IDC_PROGRESS_PERCENT")) : nullptr;
        if (percent)
            seen.insert(wxAtoi(percent->GetLabel()));
        return seen.size() >= 2;
    })) << "percentages seen: " << seen.size() << " first " << *seen.begin() << ", messages " << ui.shown().size()
         << (ui.shown().empty() ? std::string() : ui.shown().front().text);
    ASSERT_NE(progress, nullptr);
    EXPECT_LT(*seen.rbegin(), 100);
    // Beside Pause, as the simulation's.
    wxWindow* cancel = progress->FindWindow(XRCID("IDC_PROGRESS_CANCEL"));
    ASSERT_TRUE(cancel && cancel->IsShown());
    kxtest::Click(cancel);
    ASSERT_TRUE(kxtest::WaitFor([&] { return progress && !progress->IsShown(); }));
    ASSERT_TRUE(kxtest::WaitFor([&] { return !app->project.IsCalculating(); }));
    std::int32_t calculated = -1;
    EXPECT_EQ(app->project.GetProjectValueInt(0, 0, 271, &calculated), 0);
    EXPECT_EQ(calculated, 0);
    EXPECT_TRUE(main->IsEnabled());
}

} // namespace

namespace {

using kxtest::ProgramWithKernel;
using kxtest::ShownWindowTitled;

// Clicks the button as a user does and waits for its label to read label.
bool ClickToLabel(wxWindow* button, const wxString& label)
{
    const wxSize size = button->GetClientSize();
    kxtest::ClickAtAndWait(button, wxPoint(size.x / 2, size.y / 2));
    return kxtest::WaitFor([&] { return button->GetLabel() == label; });
}

int PercentShown(wxTopLevelWindow* progress)
{
    wxWindow* percent = progress ? progress->FindWindow(XRCID("IDC_PROGRESS_PERCENT")) : nullptr;
    return percent ? wxAtoi(percent->GetLabel()) : -1;
}

// Pauses the work shown in progress, checks that its percentage stands
// still until Resume and rises after it, then cancels it.
void PauseResumeAndCancel(kx::app::CKxApp& app, wxWeakRef<wxTopLevelWindow>& progress)
{
    wxWindow* pause = progress->FindWindow(XRCID("IDC_PROGRESS_PAUSE"));
    wxWindow* cancel = progress->FindWindow(XRCID("IDC_PROGRESS_CANCEL"));
    ASSERT_TRUE(pause && pause->IsShown());
    ASSERT_TRUE(cancel && cancel->IsShown());
    EXPECT_EQ(pause->GetLabel(), "Pause");
    ASSERT_TRUE(ClickToLabel(pause, "Resume"));
    // A report already on its way may still land; after that nothing moves.
    int held = PercentShown(progress);
    for (int settling = 0, moved = 1; moved && settling < 4; ++settling) {
        moved = kxtest::WaitFor([&] { return PercentShown(progress) != held; }, 500);
        held = PercentShown(progress);
    }
    EXPECT_FALSE(kxtest::WaitFor([&] { return PercentShown(progress) != held; }, 1000)) << "paused work goes on";
    EXPECT_TRUE(app.project.IsCalculating());
    ASSERT_TRUE(ClickToLabel(pause, "Pause"));
    EXPECT_TRUE(kxtest::WaitFor([&] { return !progress || PercentShown(progress) > held || !progress->IsShown(); }))
        << "resumed work stands still";
    if (progress && progress->IsShown())
        kxtest::Click(cancel);
    ASSERT_TRUE(kxtest::WaitFor([&] { return !progress || !progress->IsShown(); }));
    ASSERT_TRUE(kxtest::WaitFor([&] { return !app.project.IsCalculating(); }));
}

// A simulation on a worker thread can be paused: the percentage stands still
// until Resume, and Cancel still ends it.
TEST_F(ProgramWithKernel, SimulationOffersPauseThatHoldsItUntilResume)
{
    app->project.OperationSetPrecision(0.2, 0.2);
    main->RunCommand(32821);
    ASSERT_TRUE(kxtest::WaitFor([&] { return !app->project.IsCalculating(); }, 120000));
    // A simulation fine enough to last while the user looks.
    app->project.OperationSetPrecision(0.05, 0.05);
    main->RunCommand(32870);
    wxWeakRef<wxTopLevelWindow> progress;
    ASSERT_TRUE(kxtest::WaitFor([&] {
        progress = ShownWindowTitled("Calculating simulation...");
        return progress && PercentShown(progress) > 0;
    }, 120000)) << "messages " << ui.shown().size();
    PauseResumeAndCancel(*app, progress);
    EXPECT_TRUE(main->IsEnabled());
}

// The toolpath calculation offers the same Pause; cancelled, it leaves no
// toolpath marked calculated.
TEST_F(ProgramWithKernel, CalculationOffersPauseThatHoldsItUntilResume)
{
    app->project.OperationSetPrecision(0.03, 0.03);
    main->RunCommand(32821);
    wxWeakRef<wxTopLevelWindow> progress;
    ASSERT_TRUE(kxtest::WaitFor([&] {
        progress = ShownWindowTitled("Calculating Toolpath...");
        return progress && PercentShown(progress) > 0;
    }, 120000)) << "messages " << ui.shown().size();
    PauseResumeAndCancel(*app, progress);
    std::int32_t calculated = -1;
    EXPECT_EQ(app->project.GetProjectValueInt(0, 0, 271, &calculated), 0);
    EXPECT_EQ(calculated, 0);
    EXPECT_TRUE(main->IsEnabled());
}

} // namespace
