// The sheet of a 2D operation in the program with the kernel built beside
// it: opened by a double click in the tree, every page edited and read back
// through the value ids, "Align to..." with its dialog, and a browsed file
// taken back by Cancel.
#include <gtest/gtest.h>

#include "HelpWindow.h"
#include "ModalAnswers.h"
#include "TreeClicks.h"
#include "ProgramWithKernel.h"

#include <algorithm>
#include <iostream>
#include <fstream>
#include <limits>

#include <gtk/gtk.h>
#include <wx/bookctrl.h>
#include <wx/filedlg.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "common/MessageTarget.h"
#include "platform/Automation.h"

namespace {

using kxtest::ProgramWithKernel;

// Looks a control up by its XRC name. The result is null both when the window has no such child
// and when the child is of another class than T. XRCID makes an id for a name it does not know, so
// a misspelt name shows up here as null and not as an error of its own.
template <class T>
T* Find(wxWindow& root, const char* name)
{
    return dynamic_cast<T*>(root.FindWindow(XRCID(name)));
}

// A rectangle as a DXF drawing of LINE entities.
void WriteRectangle(const std::filesystem::path& path, double x, double y, double width, double height)
{
    // The first corner is repeated at the end, so side i runs from corner i to corner i + 1 and
    // the fourth side closes the outline. For 5, 5, 10, 20 the corners are (5,5), (15,5), (15,25),
    // (5,25), (5,5).
    const double corners[5][2] = {{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}, {x, y}};
    std::ofstream out(path);
    // DXF wants each group code and its value on lines of their own, so every number in these
    // strings must keep its line break.
    out << "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < 4; ++i)
        out << "0\nLINE\n8\n0\n10\n" << corners[i][0] << "\n20\n" << corners[i][1] << "\n30\n0\n11\n"
            << corners[i + 1][0] << "\n21\n" << corners[i + 1][1] << "\n31\n0\n";
    out << "0\nENDSEC\n0\nEOF\n";
}

// The extent in X and Y of the cutting moves of a toolpath.
struct Extent {
    // Starts inside out, so that the first point taken in replaces both bounds. minX must stay the
    // first member, as the other three are set from it. With no point at all the width is minus
    // infinity, which fails a comparison with a real size.
    double minX = std::numeric_limits<double>::max(), minY = minX;
    double maxX = -minX, maxY = -minX;
    double Width() const { return maxX - minX; }
    double Height() const { return maxY - minY; }
    double CentreX() const { return (minX + maxX) / 2; }
    double CentreY() const { return (minY + maxY) / 2; }
};

// Gives each test a project holding one 2D operation on a rectangle drawing, plus the means to
// work its sheet as a user does and to read the operation behind the sheet's back. The tests
// compare the two: what the controls show while the sheet is open, and what the value ids and the
// toolpath say after it closes.
class Operation2DSheet : public ProgramWithKernel {
protected:
    void SetUp() override
    {
        // A fatal failure in the base's SetUp returns from that function alone, so it has to be
        // asked for here before app and main are used.
        ProgramWithKernel::SetUp();
        if (HasFatalFailure())
            return;
        first = (dir / "rectangle.dxf").string();
        second = (dir / "square.dxf").string();
        // Width and height differ and the centre, (10, 15), lies off zero, so a mix-up of X and Y
        // or a missed translation changes the numbers the tests expect.
        WriteRectangle(first, 5, 5, 10, 20);
        WriteRectangle(second, 0, 0, 4, 4);
        index = app->project.AddOperation(0, 0);
        ASSERT_GE(index, 0);
        // The call takes a pointer to a string that is not const. A copy is handed over so that
        // first, which later checks compare against, cannot change.
        std::string path = first;
        ASSERT_EQ(app->project.SetProjectValueString(0, static_cast<std::int16_t>(index), 155, &path), 0);
        // Read once, before a test renames the operation: the tree label to double-click and the
        // titles expected are built from this name.
        name = Value(70);
        main->SendMessage(kx::WM_APP + 3, 0, 0);
    }

    // The return code is not looked at here, unlike in Real and Int. The text starts empty, and
    // the callers compare it with the value they expect.
    std::string Value(int id)
    {
        std::string text;
        app->project.GetProjectValueString(0, static_cast<std::int16_t>(index), id, &text);
        return text;
    }
    // A failed read is reported with its id but does not stop the test, since gtest's ASSERT
    // macros cannot be used in a function that returns a value.
    double Real(int id)
    {
        double value = -1;
        EXPECT_EQ(app->project.GetProjectValueDouble(0, static_cast<std::int16_t>(index), id, &value), 0) << id;
        return value;
    }
    int Int(int id)
    {
        std::int32_t value = -1;
        EXPECT_EQ(app->project.GetProjectValueInt(0, static_cast<std::int16_t>(index), id, &value), 0) << id;
        return value;
    }
    // The contour as the calculated toolpath follows it.
    Extent Contour()
    {
        app->project.SetProjectValueInt(0, 0, 3020, 0);
        // The points read below belong to the calculated toolpath, so each call calculates afresh;
        // otherwise edits made since the last call would not show in the extent.
        app->project.CalculateToolpaths(0);
        std::int32_t error = -1;
        kx::VARIANT points = app->project.GetProjectValues(0, index, 270, &error);
        Extent extent;
        EXPECT_EQ(error, 0);
        if (error != 0 || !points.parray)
            return extent;
        const double* values = points.parray->pvData;
        // The array is flat, four doubles to a point: X, Y, one not used here, and one that is 0
        // for the moves counted. The test on i + 3 drops an incomplete tail: of 10 elements, the
        // points at 0 and 4 are read, and 8 is not, because 11 is past the end.
        for (std::uint32_t i = 0; i + 3 < points.parray->rgsabound[0].cElements; i += 4)
            if (values[i + 3] == 0.0) {
                extent.minX = std::min(extent.minX, values[i]);
                extent.maxX = std::max(extent.maxX, values[i]);
                extent.minY = std::min(extent.minY, values[i + 1]);
                extent.maxY = std::max(extent.maxY, values[i + 1]);
            }
        // values points into this array, so it is released only after the last read.
        kx::VariantClear(&points);
        return extent;
    }

    wxTreeCtrl& Tree() { return *main->LeftPane()->GetTreeView()->Tree(); }
    // Double-clicks the operation's label, as a user opens its sheet, and
    // waits until the dialogs it opened are closed again.
    void DoubleClickAndWait() { kxtest::DoubleClickItemAndWait(Tree(), name); }
    // Runs script in the sheet opened by a double click.
    void InSheet(const std::function<void(wxDialog&, wxBookCtrlBase&)>& script)
    {
        // The double click returns only when the dialogs it opened are closed, so script runs
        // while that call is still waiting. Each script therefore has to close the sheet itself,
        // which is why they end in CloseWith.
        kxtest::RunModal([&] { DoubleClickAndWait(); return 0; }, [&](wxDialog& sheet) {
            wxBookCtrlBase* book = kxtest::BookOf(&sheet);
            ASSERT_NE(book, nullptr);
            script(sheet, *book);
        });
    }
    void ShowTab(wxBookCtrlBase& book, int page)
    {
        // The click is handled by the event loop some time later. Without the wait, the next step
        // could look for controls on a page not yet shown.
        kxtest::ClickTab(&book, page);
        ASSERT_TRUE(kxtest::WaitFor([&] { return book.GetSelection() == page; }));
    }
    // Replaces the text of a field through real clicks and keys, so the field's own key checks and
    // change handlers run. Each stage is waited for, because keys go to whatever has the focus
    // when they arrive.
    void Type(wxDialog& sheet, const char* field, const wxString& text)
    {
        auto* control = Find<wxTextCtrl>(sheet, field);
        ASSERT_NE(control, nullptr) << field;
        ASSERT_TRUE(kxtest::ClickIntoField(control)) << field;
        // As a user replaces a field's text: all of it selected, then typed.
        kxtest::PressKey('A', wxMOD_CONTROL);
        // Typing before the selection is there would add to the old text instead of replacing it.
        // An empty field passes at once, its selection and its value both being empty.
        ASSERT_TRUE(kxtest::WaitFor([&] { return control->GetStringSelection() == control->GetValue(); })) << field;
        wxUIActionSimulator().Text(text.utf8_str());
        EXPECT_TRUE(kxtest::WaitFor([&] { return control->GetValue() == text; })) << field;
    }
    // Presses the button with this id and waits for the modal loop to end. If the dialog refuses
    // to close, as with a value out of range, the wait runs out and the check fails.
    void CloseWith(wxDialog& sheet, int button)
    {
        kxtest::Click(sheet.FindWindow(button));
        EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
    }

    std::string first, second, name;
    int index = -1;
};

// Changes something on each of the five pages in one visit, closes with OK, and only then reads
// the values back. The contour is measured before and after, so the scale is checked in the
// toolpath as well as in the stored numbers.
TEST_F(Operation2DSheet, EveryPageReachesTheOperation)
{
    const Extent before = Contour();
    ASSERT_NEAR(before.Width(), 10.0, 1e-6);
    std::vector<wxString> tabs;
    wxString title, feedUnit;
    bool applyAtOpen = false;
    InSheet([&](wxDialog& sheet, wxBookCtrlBase& book) {
        title = sheet.GetTitle();
        for (std::size_t i = 0; i < book.GetPageCount(); ++i)
            tabs.push_back(book.GetPageText(i));
        // Taken before the first edit, so it tells the button's state as the sheet opens.
        applyAtOpen = sheet.FindWindow(wxID_APPLY)->IsEnabled();
        EXPECT_EQ(sheet.FindWindow(14), nullptr) << "no restore button on a project's operation";
        feedUnit = Find<wxStaticText>(sheet, "IDC_FEEDRATE_UNIT")->GetLabel();
        // Only the last character, the f of .dxf, is compared, since the label may have been cut
        // to fit its space.
        EXPECT_EQ(Find<wxStaticText>(sheet, "IDC_2D_FILE")->GetLabel().utf8_string().back(),
                  first.back()) << "the file, shortened to fit";
        EXPECT_TRUE(Find<wxWindow>(sheet, "IDC_RELOAD")->IsEnabled());
        EXPECT_FALSE(kxtest::HelpTitleAfter([&] { kxtest::Click(sheet.FindWindow(wxID_HELP)); }).empty());

        Type(sheet, "IDC_NAME", "outline");
        EXPECT_TRUE(kxtest::WaitFor([&] { return sheet.GetTitle() == "2D Operation Parameters - 'outline'"; }));
        Type(sheet, "IDC_LEVEL", "-1.5");

        ShowTab(book, 1);
        // With uniform scaling the Y field is locked and follows X: the 2 typed below must appear
        // in both, and both reach the operation as 2.0.
        EXPECT_FALSE(Find<wxWindow>(sheet, "IDC_SCALE_Y")->IsEnabled()) << "uniform";
        Type(sheet, "IDC_SCALE_X", "2");
        EXPECT_TRUE(kxtest::WaitFor([&] { return Find<wxTextCtrl>(sheet, "IDC_SCALE_Y")->GetValue() == "2"; }));

        ShowTab(book, 2);
        EXPECT_FALSE(Find<wxWindow>(sheet, "IDC_ALWAYS_LOW")->IsShown());
        Type(sheet, "IDC_FREE_HEIGHT", "7");

        ShowTab(book, 3);
        auto* layers = Find<wxCheckBox>(sheet, "IDC_USE_LAYERS");
        kxtest::Click(layers);
        EXPECT_TRUE(kxtest::WaitFor([&] { return layers->GetValue(); }));
        EXPECT_TRUE(kxtest::WaitFor([&] { return Find<wxWindow>(sheet, "IDC_RISE")->IsEnabled(); }));

        ShowTab(book, 4);
        EXPECT_FALSE(kxtest::HelpTitleAfter([&] { kxtest::Click(sheet.FindWindow(wxID_HELP)); }).empty());
        // The field takes no key that makes it leave 1 to 100; a value put
        // there otherwise, as a paste does, is refused when it is taken.
        Type(sheet, "IDC_PLUNGE_RATE", "50");
        // The field holds 50 with the caret at its end, so a 1 let through would make 501. Here
        // the wait is meant to run out: half a second without that text is the pass.
        wxUIActionSimulator().Text("1");
        EXPECT_FALSE(kxtest::WaitFor([&] { return Find<wxTextCtrl>(sheet, "IDC_PLUNGE_RATE")->GetValue() == "501"; }, 500));
        // One value just below the range, one just above it, and one that is no number.
        for (const char* refused : {"0", "101", "x"}) {
            const std::size_t shown = boxes.notices.size();
            // ChangeValue sends no text event, so the value gets into the field without passing
            // the check made on typing.
            Find<wxTextCtrl>(sheet, "IDC_PLUNGE_RATE")->ChangeValue(refused);
            kxtest::Click(sheet.FindWindow(wxID_OK));
            EXPECT_TRUE(kxtest::WaitFor([&] { return boxes.notices.size() > shown; })) << refused;
            EXPECT_EQ(boxes.notices.back().text, "Please enter an integer between 1 and 100.");
            EXPECT_TRUE(sheet.IsModal()) << refused;
            // The sheet must stay on the page with the refused field, so the user sees what to
            // correct.
            EXPECT_EQ(book.GetSelection(), 4);
        }
        // A valid value has to be put back, or the OK at the end would be refused as well.
        Type(sheet, "IDC_PLUNGE_RATE", "40");
        bool chainingOffered = false;
        // Must exist before the click that opens the dialog: its timer finds the dialog by title
        // and runs the script from within the dialog's own event loop.
        kxtest::WhenModalTitled chain("Operation Start/End settings", [&](wxDialog& dialog) {
            chainingOffered = Find<wxWindow>(dialog, "IDC_USE_CHAINING")->IsEnabled();
            CloseWith(dialog, wxID_CANCEL);
        });
        kxtest::Click(Find<wxWindow>(sheet, "IDC_CHAIN_SETTINGS"));
        // Waits for the sheet to be the active dialog again, and not just for the script to have
        // run, so that the OK below does not come while the inner dialog is still closing.
        EXPECT_TRUE(kxtest::WaitFor([&] { return chain.ran && kxtest::ActiveModalDialog() == &sheet; }));
        EXPECT_TRUE(chainingOffered) << "a project's operation may be chained";
        CloseWith(sheet, wxID_OK);
    });
    EXPECT_EQ(tabs, (std::vector<wxString>{"General", "XY transform", "Z settings", "Roughing", "Advanced"}));
    EXPECT_EQ(title, "2D Operation Parameters - '" + name + "'");
    EXPECT_TRUE(applyAtOpen);
    EXPECT_EQ(feedUnit, "mm/min");
    EXPECT_EQ(Value(70), "outline");
    EXPECT_DOUBLE_EQ(Real(160), -1.5);
    EXPECT_DOUBLE_EQ(Real(140), 2.0);
    EXPECT_DOUBLE_EQ(Real(141), 2.0);
    EXPECT_DOUBLE_EQ(Real(51), 7.0);
    EXPECT_EQ(Int(35), 1);
    EXPECT_EQ(Int(55), 40);
    // Calculated anew from the stored values: at scale 2 the 10 by 20 rectangle becomes 20 by 40.
    const Extent after = Contour();
    EXPECT_NEAR(after.Width(), 2 * before.Width(), 1e-6);
    EXPECT_NEAR(after.Height(), 2 * before.Height(), 1e-6);
}

// The projection's precision typed as a user types it: each key stays in
// the field, and the value is checked when the field is left with Tab. One
// above the cutter's diameter is told and the field shows the value it had;
// one within reaches the operation.
TEST_F(Operation2DSheet, APrecisionTypedIsCheckedWhenTheFieldIsLeft)
{
    // Set before the sheet opens, because the precision list is expected to be enabled when its
    // page is shown.
    ASSERT_EQ(app->project.SetProjectValueInt(0, static_cast<std::int16_t>(index), 150, 1), 0);
    const double before = Real(151);
    std::vector<wxString> shown;
    std::vector<std::string> told;
    InSheet([&](wxDialog& sheet, wxBookCtrlBase& book) {
        ShowTab(book, 2);
        auto* list = Find<wxComboBox>(sheet, "IDC_PRECISION");
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->IsEnabled()) << "projected onto the part";
        const wxString old = list->GetValue();
        // The refused value goes first, so the second pass also shows that the field still takes a
        // good value after a refusal.
        for (const char* typed : {"50", "0.3"}) {
            SCOPED_TRACE(typed);
            const std::size_t notices = boxes.notices.size();
            ASSERT_TRUE(kxtest::ClickIntoField(list));
            kxtest::PressKey('A', wxMOD_CONTROL);
            for (const char* key = typed; *key; ++key)
                wxUIActionSimulator().Char(*key);
            EXPECT_TRUE(kxtest::WaitFor([&] { return list->GetValue() == typed; })) << list->GetValue();
            kxtest::PressKey(WXK_TAB);
            // The check on leaving has run.
            kxtest::WaitFor([&] { return boxes.notices.size() > notices; }, 1500);
            // Copies just the notices this pass added. For 0.3 none is expected, so the wait above
            // runs its full 1.5 seconds and nothing is copied.
            for (std::size_t i = notices; i < boxes.notices.size(); ++i)
                told.push_back(boxes.notices[i].text);
            shown.push_back(list->GetValue());
        }
        EXPECT_EQ(shown.front(), old) << "the value refused is not kept";
        CloseWith(sheet, wxID_OK);
    });
    // One notice over both passes: 50 was told, 0.3 was not. It is an ASSERT because front() below
    // needs an element.
    ASSERT_EQ(told.size(), 1u);
    // rfind with position 0 asks whether the text starts so; what follows the opening words is
    // left unchecked.
    EXPECT_EQ(told.front().rfind("The 'Calculation precision in XY' should be\nlarger than 0", 0), 0u) << told.front();
    // Were the precision 0.3 from the start, the last check would pass without the typed value
    // ever arriving.
    EXPECT_NE(before, 0.3);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown.back(), "0.300") << "as the field shows a value no entry holds";
    EXPECT_DOUBLE_EQ(Real(151), 0.3);
}

// The rectangle spans 5 to 15 in X and 5 to 25 in Y, so putting its centre on zero takes a
// translation of -10 and -15. The sheet's fields must show these before OK, and the toolpath must
// have moved by them after it.
TEST_F(Operation2DSheet, AlignCentresTheContourOnTheZeroPoint)
{
    const Extent before = Contour();
    wxString alignTitle;
    int alignNotices = 0;
    bool operationOffered = false;
    InSheet([&](wxDialog& sheet, wxBookCtrlBase& book) {
        ShowTab(book, 1);
        kxtest::WhenModalTitled align("Align '" + name + "'", [&](wxDialog& dialog) {
            alignTitle = dialog.GetTitle();
            EXPECT_TRUE(Find<wxRadioButton>(dialog, "IDC_REF_ZERO")->GetValue());
            EXPECT_TRUE(Find<wxRadioButton>(dialog, "IDC_X_LEFT")->GetValue()) << "translation 0";
            EXPECT_TRUE(Find<wxRadioButton>(dialog, "IDC_Y_FRONT")->GetValue());
            operationOffered = Find<wxWindow>(dialog, "IDC_REF_OPERATION")->IsEnabled();
            kxtest::Click(Find<wxWindow>(dialog, "IDC_X_CENTRE"));
            kxtest::Click(Find<wxWindow>(dialog, "IDC_Y_CENTRE"));
            EXPECT_TRUE(kxtest::WaitFor([&] { return Find<wxRadioButton>(dialog, "IDC_Y_CENTRE")->GetValue(); }));
            // Counted just before OK, so that the difference taken once the dialog is closed
            // covers the notices of this alignment alone.
            const std::size_t shown = boxes.notices.size();
            kxtest::Click(dialog.FindWindow(wxID_OK));
            EXPECT_TRUE(kxtest::WaitFor([&] { return !dialog.IsModal(); }));
            alignNotices = static_cast<int>(boxes.notices.size() - shown);
        });
        kxtest::Click(Find<wxWindow>(sheet, "IDC_ALIGN"));
        EXPECT_TRUE(kxtest::WaitFor([&] { return align.ran && kxtest::ActiveModalDialog() == &sheet; }));
        EXPECT_EQ(Find<wxTextCtrl>(sheet, "IDC_TRANSLATE_X")->GetValue(), "-10.00");
        EXPECT_EQ(Find<wxTextCtrl>(sheet, "IDC_TRANSLATE_Y")->GetValue(), "-15.00");
        EXPECT_DOUBLE_EQ(Real(145), 0.0) << "nothing reaches the operation before OK";
        CloseWith(sheet, wxID_OK);
    });
    EXPECT_EQ(alignTitle, "Align '" + name + "'");
    EXPECT_EQ(alignNotices, 0);
    EXPECT_TRUE(operationOffered) << "the relief's 3D operation, the project having geometry";
    const Extent after = Contour();
    // The toolpath is drawn relative to the part; the contour's centre
    // moved from (10, 15) onto the zero point.
    EXPECT_NEAR(after.CentreX(), before.CentreX() - 10.0, 1e-6);
    EXPECT_NEAR(after.CentreY(), before.CentreY() - 15.0, 1e-6);
}

TEST_F(Operation2DSheet, CancelAfterBrowseTakesTheFileBack)
{
    // The order matters: the second pass deletes the first drawing for good, and it starts from
    // the path that Cancel put back in the first pass.
    for (bool firstGone : {false, true}) {
        SCOPED_TRACE(firstGone);
        InSheet([&](wxDialog& sheet, wxBookCtrlBase&) {
            // Built before Browse is pressed, since its timer has to be running when the file
            // dialog opens.
            kxtest::FileDialogAnswer answer(second);
            kxtest::Press(Find<wxWindow>(sheet, "IDC_BROWSE"));
            // A browsed file reaches the operation at once, while the sheet is still open. That is
            // why Cancel has something to take back here.
            EXPECT_TRUE(kxtest::WaitFor([&] { return Value(155) == second; }));
            EXPECT_TRUE(kxtest::WaitFor(
                [&] { return Find<wxStaticText>(sheet, "IDC_2D_FILE")->GetLabel().EndsWith("square.dxf"); }));
            EXPECT_TRUE(sheet.FindWindow(wxID_APPLY)->IsEnabled());
            // Removed between Browse and Cancel, so Cancel has to restore a path whose file no
            // longer exists.
            if (firstGone)
                std::filesystem::remove(first);
            EXPECT_EQ(kxtest::ShownWindowTitled("Calculating Toolpath..."), nullptr) << "nothing calculated under the sheet";
            CloseWith(sheet, wxID_CANCEL);
        });
        EXPECT_EQ(Value(155), first);
        // The path comes back in both passes; this value tells them apart, 1 while the file is
        // there and 0 once it is gone.
        EXPECT_EQ(Int(162), firstGone ? 0 : 1);
    }
}

// The open dialog of Browse lists a drawing whatever the case of its
// extension: the desktop's file chooser asks the dialog's filter of each name.
TEST_F(Operation2DSheet, BrowseListsExtensionsInAnyCase)
{
    std::vector<std::pair<std::string, bool>> listed;
    InSheet([&](wxDialog& sheet, wxBookCtrlBase&) {
        // Polls every 50 ms until the file dialog is up, then is not started again, so the names
        // are judged once.
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            auto* dialog = dynamic_cast<wxFileDialog*>(kxtest::ActiveModalDialog());
            if (!dialog || !dialog->IsShown()) {
                timer.StartOnce(50);
                return;
            }
            // The filter is taken from the GTK chooser behind the dialog and asked directly. The
            // names need no files on disk, as a filter judges what it is told in the info.
            GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(dialog->GetHandle()));
            for (const std::string name : {"POLI-ALL210_12.DXF", "square.dxf", "Logo.Eps", "Sign.AI", "notes.txt"}) {
                const std::string path = (dir / name).string();
                GtkFileFilterInfo info{};
                // Says which fields of info are filled in. The two pointers set below borrow from
                // path and name, which live until the end of this pass.
                info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME);
                info.filename = path.c_str();
                info.display_name = name.c_str();
                // Without a filter each name is noted as not listed, so a chooser that has none
                // fails the comparison instead of passing it.
                listed.emplace_back(name, filter != nullptr && gtk_file_filter_filter(filter, &info));
            }
            dialog->EndModal(wxID_CANCEL);
        });
        timer.StartOnce(50);
        kxtest::Press(Find<wxWindow>(sheet, "IDC_BROWSE"));
        // The Cancel below is for the sheet, so the file dialog must be gone and the sheet active
        // again first.
        EXPECT_TRUE(kxtest::WaitFor([&] { return !listed.empty() && kxtest::ActiveModalDialog() == &sheet; }));
        CloseWith(sheet, wxID_CANCEL);
    });
    EXPECT_EQ(listed, (std::vector<std::pair<std::string, bool>>{
                          {"POLI-ALL210_12.DXF", true},
                          {"square.dxf", true},
                          {"Logo.Eps", true},
                          {"Sign.AI", true},
                          {"notes.txt", false}}));
}

} // namespace
