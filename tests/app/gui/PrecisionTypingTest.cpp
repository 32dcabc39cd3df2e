// Typing a precision into the sheet of a 3D operation as a user does, in the
// program with the kernel built beside it: each key stays where it is typed,
// Tab leaves the field with the value kept, and OK takes it into the
// operation, in millimetres and in inch.
#include <gtest/gtest.h>

#include "ModalAnswers.h"
#include "ProgramWithKernel.h"
#include "TreeClicks.h"

#include <wx/odcombo.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "common/MessageTarget.h"
#include "common/RegistryHelpers.h"

namespace {

using kxtest::ProgramWithKernel;

constexpr int kValueStepsize = 75;
constexpr int kValueDistance = 76;
constexpr int kValueName = 70;

class PrecisionTyping : public ProgramWithKernel {
protected:
    // What is typed into both lists, and the millimetres it stands for.
    void TypeIntoBothLists(const std::string& typed, double mm)
    {
        const std::size_t noticed = boxes.notices.size();
        std::string name;
        app->project.GetProjectValueString(0, 0, kValueName, &name);
        main->SendMessage(kx::WM_APP + 3, 0, 0);
        std::vector<std::string> left;
        const int result = kxtest::RunModal(
            [&] {
                kxtest::DoubleClickItemAndWait(*main->LeftPane()->GetTreeView()->Tree(), name);
                return 0;
            },
            [&](wxDialog& sheet) {
                for (const char* list : {"IDC_DISTANCE", "IDC_STEPSIZE"}) {
                    SCOPED_TRACE(list);
                    auto* combo = dynamic_cast<wxOwnerDrawnComboBox*>(sheet.FindWindow(XRCID(list)));
                    ASSERT_NE(combo, nullptr);
                    wxTextCtrl* field = combo->GetTextCtrl();
                    ASSERT_NE(field, nullptr) << "the list takes typing";
                    // The entry shown is cleared as a user clears it.
                    ASSERT_TRUE(kxtest::ClickIntoField(field));
                    kxtest::PressKey(WXK_END);
                    for (std::size_t n = field->GetValue().length(); n > 0; --n)
                        kxtest::PressKey(WXK_BACK);
                    ASSERT_TRUE(kxtest::WaitFor([&] { return field->GetValue().empty(); })) << field->GetValue();
                    // Key by key: the field holds what was typed so far,
                    // with the caret behind it.
                    for (std::size_t n = 1; n <= typed.size(); ++n) {
                        wxUIActionSimulator().Char(typed[n - 1]);
                        const wxString expected = wxString::FromUTF8(typed.substr(0, n));
                        EXPECT_TRUE(kxtest::WaitFor([&] { return field->GetValue() == expected; }))
                            << "after " << expected << " the field holds " << field->GetValue();
                        EXPECT_EQ(field->GetInsertionPoint(), static_cast<long>(n));
                    }
                    kxtest::PressKey(WXK_TAB);
                    EXPECT_TRUE(kxtest::WaitFor([&] { return !field->HasFocus(); }));
                    // The check on leaving has run and kept the value.
                    kxtest::WaitFor([] { return false; }, 300);
                    left.push_back(field->GetValue().utf8_string());
                }
                kxtest::Click(sheet.FindWindow(wxID_OK));
                EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
            });
        EXPECT_NE(result, kxtest::kLeftRunning);
        ASSERT_EQ(left.size(), 2u);
        for (const std::string& text : left)
            EXPECT_NEAR(std::stod(text), std::stod(typed), 1e-12) << text;
        // Leaving the fields checked them and found nothing to say (the
        // relief read in inch may well not fit the machine: that is told).
        for (std::size_t i = noticed; i < boxes.notices.size(); ++i)
            for (const char* check : {"between toolpaths", "along toolpath"})
                EXPECT_EQ(boxes.notices[i].text.find(check), std::string::npos) << boxes.notices[i].text;
        double stepsize = 0;
        double distance = 0;
        app->project.GetProjectValueDouble(0, 0, kValueStepsize, &stepsize);
        app->project.GetProjectValueDouble(0, 0, kValueDistance, &distance);
        EXPECT_NEAR(stepsize, mm, 1e-9);
        EXPECT_NEAR(distance, mm, 1e-9);
    }
};

TEST_F(PrecisionTyping, AStepOverTypedInMillimetresReachesTheOperation)
{
    TypeIntoBothLists("0.25", 0.25);
}

// On the crosswise strategy, which steps whole cells of a grid laid out at
// the smaller spacing, a step it cannot make is named under the lists as it
// will be machined as soon as it is typed; a step it makes leaves no note.
TEST_F(PrecisionTyping, ACrosswiseStepIsShownAsItWillBeMachined)
{
    constexpr int kValueStrategy = 45;
    ASSERT_EQ(app->project.SetProjectValueInt(0, 0, kValueStrategy, 4), 0);
    double distance = 0;
    app->project.GetProjectValueDouble(0, 0, kValueDistance, &distance);
    ASSERT_NEAR(distance, 6.0 / 9, 1e-3) << "the 6 mm cutter's d/9";
    std::string name;
    app->project.GetProjectValueString(0, 0, kValueName, &name);
    main->SendMessage(kx::WM_APP + 3, 0, 0);
    std::vector<wxString> notes;
    const int result = kxtest::RunModal(
        [&] {
            kxtest::DoubleClickItemAndWait(*main->LeftPane()->GetTreeView()->Tree(), name);
            return 0;
        },
        [&](wxDialog& sheet) {
            auto* note = dynamic_cast<wxStaticText*>(sheet.FindWindow(XRCID("IDC_MACHINED_NOTE")));
            auto* combo = dynamic_cast<wxOwnerDrawnComboBox*>(sheet.FindWindow(XRCID("IDC_STEPSIZE")));
            ASSERT_TRUE(note && combo && combo->GetTextCtrl());
            notes.push_back(note->GetLabel());
            wxTextCtrl* field = combo->GetTextCtrl();
            for (const char* typed : {"0.9", "2"}) {
                ASSERT_TRUE(kxtest::ClickIntoField(field));
                field->SelectAll();
                wxUIActionSimulator().Text(typed);
                ASSERT_TRUE(kxtest::WaitFor([&] { return field->GetValue() == typed; })) << field->GetValue();
                kxtest::PressKey(WXK_TAB);
                EXPECT_TRUE(kxtest::WaitFor([&] { return !field->HasFocus(); }));
                kxtest::WaitFor([] { return false; }, 300);
                notes.push_back(note->GetLabel());
                EXPECT_TRUE(note->IsShownOnScreen() || note->GetLabel().empty());
            }
            kxtest::Click(sheet.FindWindow(wxID_CANCEL));
            EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
        });
    EXPECT_NE(result, kxtest::kLeftRunning);
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0], "") << "d/9 both ways is machined as it is";
    EXPECT_NE(notes[1].Find("0.667 mm along a toolpath"), wxNOT_FOUND) << notes[1];
    EXPECT_EQ(notes[2], "") << "three cells of d/9";
}

class PrecisionTypingInInch : public PrecisionTyping {
protected:
    void SetUp() override
    {
        kx::KernelProfile().WriteInt("Preferences General", "Unit", 1);
        PrecisionTyping::SetUp();
    }
};

TEST_F(PrecisionTypingInInch, AStepOverTypedInInchReachesTheOperationInMillimetres)
{
    TypeIntoBothLists("0.01", 0.254);
}

} // namespace
