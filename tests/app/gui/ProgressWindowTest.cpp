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
    wxWindow* cancel = progress->FindWindow(wxID_CANCEL);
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
