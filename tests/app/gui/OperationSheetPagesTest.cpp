// The pages of the sheet of a 3D operation in the program with the kernel
// built beside it: the tabs of a part milled with three axes, a custom
// segment typed, the freeform segment editor opened from the Segment page
// with a rectangle drawn in it and a DXF outline imported and undone, and a
// pre-step set in the Advanced page's settings kept through a save.
#include <gtest/gtest.h>

#include "ModalAnswers.h"
#include "ProgramWithKernel.h"
#include "TreeClicks.h"
#include "ScreenInput.h"

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/timer.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "app/KxTreeView.h"
#include "app/LeftPane.h"

namespace {

using kxtest::ProgramWithKernel;

// Gives null both when no window under root has the id and when the one found is of another class,
// so a null says only that there is no such T here. Callers that use the result without a check
// rely on both.
template <class T>
T* Find(wxWindow& root, const char* name)
{
    return dynamic_cast<T*>(root.FindWindow(XRCID(name)));
}

// Selects the whole text of field with the keyboard and types text over it,
// as a user replaces a value; true when the field then holds text.
bool TypeOver(wxTextCtrl* field, const wxString& text)
{
    // The keys below go to whichever window has the keyboard focus, so nothing is pressed unless
    // the click got into the field.
    if (!kxtest::ClickIntoField(field))
        return false;
    kxtest::PressKey('A', wxMOD_CONTROL);
    long from = 0, to = 0;
    // Simulated keys are handled only when events are processed. Typing before the selection
    // reaches from 0 to the last position would add to the old text instead of replacing it. An
    // empty field passes at once, with 0 and 0.
    if (!kxtest::WaitFor([&] {
            field->GetSelection(&from, &to);
            return from == 0 && to == field->GetLastPosition();
        }))
        return false;
    wxUIActionSimulator().Text(text.utf8_str());
    return kxtest::WaitFor([&] { return field->GetValue() == text; });
}

// Clicks button of the modal dialog outer and runs script in the modal
// dialog the click opens, once it is drawn; the click returns when that
// dialog has ended.
void InDialogOpenedBy(wxDialog& outer, wxWindow* button, const std::function<void(wxDialog&)>& script)
{
    // The timer has to run before the click: the click may not return until the nested dialog has
    // ended, so the script can only run from an event handled inside that dialog's own loop. The
    // handler uses this function's locals by reference, so it must not fire after the return.
    wxTimer timer;
    bool ran = false;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxDialog* dialog = kxtest::ActiveModalDialog();
        // Until a shown modal dialog other than outer is active, the timer is set again for
        // another 20 ms. It is started for one shot each time, so it cannot fire again while
        // script itself processes events in its waits.
        if (!dialog || dialog == &outer || !dialog->IsShown()) {
            timer.StartOnce(20);
            return;
        }
        // Set before script runs, so it tells that a dialog came up even when an assertion makes
        // script return early.
        ran = true;
        if (kxtest::WaitUntilDrawn(dialog))
            script(*dialog);
        // A script that stopped at a failed assertion leaves its dialog open, and the click would
        // then wait forever. The pointer is compared before it is used, since the dialog may have
        // ended and gone by now. Ending it is put off until this handler has returned, and IsModal
        // is asked again because the dialog can end in between.
        if (kxtest::ActiveModalDialog() == dialog && dialog->IsModal())
            dialog->CallAfter([dialog] {
                if (dialog->IsModal())
                    dialog->EndModal(kxtest::kLeftRunning);
            });
    });
    timer.StartOnce(20);
    // Counted before the click, so a dialog that has opened and closed again by the time the click
    // returns still counts as entered.
    const int before = kxtest::ModalDialogsEntered();
    kxtest::Click(button);
    EXPECT_TRUE(kxtest::WaitFor([&] { return kxtest::ModalDialogsEntered() > before; }));
    // Waits until outer is the active modal dialog again, because the caller goes on with clicks
    // in it.
    EXPECT_TRUE(kxtest::WaitFor([&] { return ran && kxtest::ActiveModalDialog() == &outer; }));
    // When no dialog came, the handler is still setting the timer again.
    timer.Stop();
    EXPECT_TRUE(ran) << "no dialog came on screen";
}

// Runs a script inside the sheet of the first operation and compares the project's values before
// and after it. Values are addressed by part, operation and a numeric id; the two number readers
// are fixed to part 0 and operation 0. A failed read is recorded with its id and the test goes on
// with whatever value it has.
class OperationSheetPages : public ProgramWithKernel {
protected:
    std::string Name(int operation)
    {
        std::string text;
        app->project.GetProjectValueString(0, static_cast<std::int16_t>(operation), 70, &text);
        return text;
    }
    int IntValue(int id)
    {
        std::int32_t value = -1;
        EXPECT_EQ(app->project.GetProjectValueInt(0, 0, id, &value), 0) << id;
        return value;
    }
    double DoubleValue(int id)
    {
        double value = -1;
        EXPECT_EQ(app->project.GetProjectValueDouble(0, 0, id, &value), 0) << id;
        return value;
    }
    wxTreeCtrl& Tree() { return *main->LeftPane()->GetTreeView()->Tree(); }
    // Double-clicks the first operation in the tree, as a user opens its
    // sheet, and runs script in the sheet.
    void InSheet(const std::function<void(wxDialog&)>& script)
    {
        // The tree item is looked up by the operation's name, so the name is read before the sheet
        // can change it. A failed ASSERT in script leaves only that lambda: the checks a test
        // makes after InSheet still run.
        const std::string label = Name(0);
        kxtest::RunModal(
            [&] {
                kxtest::DoubleClickItemAndWait(Tree(), label);
                return 0;
            },
            script);
    }
    // The index counts tabs from 0 in the order General, Strategy, Roughing, Segment and so on, so
    // 3 is Segment and 6 is Advanced. A failed ASSERT here returns from this method only, and the
    // calling script continues.
    static void ShowPage(wxDialog& sheet, int index)
    {
        wxBookCtrlBase* book = kxtest::BookOf(&sheet);
        kxtest::ClickTab(book, index);
        ASSERT_TRUE(kxtest::WaitFor([&] { return book->GetSelection() == index; }));
    }
    static void Ok(wxDialog& sheet)
    {
        // The sheet counts as closed when it is no longer modal; if it stays open after OK, the
        // expectation fails.
        kxtest::Click(sheet.FindWindow(wxID_OK));
        EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
    }
};

TEST_F(OperationSheetPages, APartMilledWithThreeAxesHasEightPages)
{
    std::vector<wxString> tabs;
    InSheet([&](wxDialog& sheet) {
        wxBookCtrlBase* book = kxtest::BookOf(&sheet);
        ASSERT_NE(book, nullptr);
        for (std::size_t i = 0; i < book->GetPageCount(); ++i)
            tabs.push_back(book->GetPageText(i));
        kxtest::Click(sheet.FindWindow(wxID_CANCEL));
        EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
    });
    // Comparing the whole list checks number and order together. The page indexes used by the
    // other tests depend on this order.
    EXPECT_EQ(tabs, (std::vector<wxString>{"General", "Strategy", "Roughing", "Segment", "Borders", "Movement",
                                           "Advanced", "Simulation"}));
}

TEST_F(OperationSheetPages, AChangeOnEachPageReachesTheOperation)
{
    // The click on IDC_PROTECT_VERTICAL flips the value, so the expected result depends on where
    // it started: 0 must become 1, and anything else must become 0. The other controls are
    // expected to end at fixed values.
    const int protect = IntValue(42);
    struct Change {
        int page;
        const char* control;
    };
    // Clicked in this order within one sheet and without Apply in between, so the single OK has to
    // carry the changes of all these pages. Page 7 takes two clicks in a row.
    const Change changes[] = {{2, "IDC_PROTECT_VERTICAL"}, {4, "IDC_BORDER_CUSTOM"}, {5, "IDC_CLIMB"},
                              {6, "IDC_SKIP_EXTRA"},       {7, "IDC_CHECK_REMOVED"}, {7, "IDC_REMOVED_CUSTOM"}};
    InSheet([&](wxDialog& sheet) {
        for (const Change& change : changes) {
            SCOPED_TRACE(change.control);
            ShowPage(sheet, change.page);
            wxWindow* control = sheet.FindWindow(XRCID(change.control));
            ASSERT_TRUE(control);
            ASSERT_TRUE(kxtest::WaitFor([&] { return control->IsShownOnScreen() && control->IsEnabled(); }));
            kxtest::Click(control);
            // Only a radio button has a known state to wait for after the click. The other
            // controls are judged by the project's values after OK.
            if (auto* radio = dynamic_cast<wxRadioButton*>(control)) {
                EXPECT_TRUE(kxtest::WaitFor([&] { return radio->GetValue(); }));
            }
        }
        Ok(sheet);
    });
    EXPECT_EQ(IntValue(42), protect == 0 ? 1 : 0) << "roughing";
    EXPECT_EQ(IntValue(25), 3) << "custom borders";
    EXPECT_EQ(IntValue(50), 2) << "climb";
    EXPECT_EQ(IntValue(66), 1) << "skip extra ambient";
    EXPECT_EQ(IntValue(95), 1) << "custom tolerance for removed material";
}

TEST_F(OperationSheetPages, CancelAfterApplyKeepsWhatWasApplied)
{
    InSheet([&](wxDialog& sheet) {
        ShowPage(sheet, 5);
        auto* climb = Find<wxRadioButton>(sheet, "IDC_CLIMB");
        kxtest::Click(climb);
        ASSERT_TRUE(kxtest::WaitFor([&] { return climb->GetValue(); }));
        wxWindow* apply = sheet.FindWindow(wxID_APPLY);
        // Apply is enabled by the edit and disabled again once it has been carried out. Waiting
        // for both keeps the next click from being taken into the same Apply.
        ASSERT_TRUE(kxtest::WaitFor([&] { return apply->IsEnabled(); }));
        kxtest::Click(apply);
        ASSERT_TRUE(kxtest::WaitFor([&] { return !apply->IsEnabled(); }));
        // Leaves a second, unapplied change for Cancel to drop. The value 2 read afterwards shows
        // both that climb was applied and that this click was not.
        auto* conventional = Find<wxRadioButton>(sheet, "IDC_CONVENTIONAL");
        kxtest::Click(conventional);
        ASSERT_TRUE(kxtest::WaitFor([&] { return conventional->GetValue(); }));
        kxtest::Click(sheet.FindWindow(wxID_CANCEL));
        EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
    });
    EXPECT_EQ(IntValue(50), 2) << "applied, then cancelled";
}

TEST_F(OperationSheetPages, ACustomSegmentTypedReachesTheOperation)
{
    // Read before the sheet opens, because the custom segment is written to the same ids. Half way
    // between them is a value that differs from the old maximum: a range of 0 to 50 would give
    // 25.00.
    const double partMinX = DoubleValue(10), partMaxX = DoubleValue(11);
    const double wanted = partMinX + (partMaxX - partMinX) / 2;
    InSheet([&](wxDialog& sheet) {
        ShowPage(sheet, 3);
        auto* custom = Find<wxRadioButton>(sheet, "IDC_SEGMENT_CUSTOM");
        ASSERT_TRUE(custom && custom->IsEnabled());
        kxtest::Click(custom);
        auto* maxX = Find<wxTextCtrl>(sheet, "IDC_SEGMENT_MAXX");
        // The field takes input only after the custom choice has enabled it.
        ASSERT_TRUE(kxtest::WaitFor([&] { return maxX->IsEnabled(); }));
        EXPECT_TRUE(TypeOver(maxX, wxString::Format("%.2f", wanted)));
        Ok(sheet);
    });
    EXPECT_EQ(IntValue(5), 1) << "custom";
    // The value was typed with two decimals, which can shift it by up to 0.005: 33.3333 goes in as
    // 33.33.
    EXPECT_NEAR(DoubleValue(11), wanted, 0.005);
    EXPECT_DOUBLE_EQ(DoubleValue(10), partMinX) << "untouched";
}

TEST_F(OperationSheetPages, ARectangleDrawnInTheFreeformEditorBecomesTheSegment)
{
    // The part's extent is read from ids 1115 to 1118, apart from the segment's 10 to 13, which
    // the editor changes.
    const double partMinX = DoubleValue(1115), partMaxX = DoubleValue(1116);
    const double partMinY = DoubleValue(1117), partMaxY = DoubleValue(1118);
    // These start at values the checks below reject, so a script that stops early cannot pass.
    int bordersAfterEditor = -1;
    bool freeformChosen = false;
    InSheet([&](wxDialog& sheet) {
        ShowPage(sheet, 3);
        wxWindow* set = sheet.FindWindow(XRCID("IDC_SET_FREEFORMED"));
        ASSERT_TRUE(set && set->IsEnabled()) << "the editor is installed";
        InDialogOpenedBy(sheet, set,
            [&](wxDialog& editor) {
                wxWindow* view = wxWindow::FindWindowByName("SegmentView", &editor);
                ASSERT_TRUE(view);
                ASSERT_TRUE(kxtest::WaitUntilDrawn(view));
                auto* rectangle = dynamic_cast<wxBitmapToggleButton*>(editor.FindWindow(XRCID("IDC_RECTANGLE")));
                ASSERT_TRUE(rectangle);
                kxtest::Click(rectangle);
                ASSERT_TRUE(kxtest::WaitFor([&] { return rectangle->GetValue(); }));
                // The drag goes from 20 left and 15 above the middle to 20 right and 15 below it,
                // a rectangle of 40 by 30 pixels.
                const wxPoint middle(view->GetClientSize().x / 2, view->GetClientSize().y / 2);
                wxUIActionSimulator sim;
                kxtest::MoveToAndWait(view, middle - wxPoint(20, 15));
                sim.MouseDown();
                // The captured mouse shows that the view has handled the press. A move sent
                // earlier might not count as part of the drag.
                ASSERT_TRUE(kxtest::WaitFor([&] { return view->HasCapture(); }));
                sim.MouseMove(view->ClientToScreen(middle + wxPoint(20, 15)));
                // Releasing before the pointer has arrived could end the rectangle at an earlier
                // point.
                ASSERT_TRUE(kxtest::WaitFor([&] { return kxtest::PointerIn(view) == middle + wxPoint(20, 15); }));
                sim.MouseUp();
                wxWindow* undo = editor.FindWindow(XRCID("IDC_UNDO"));
                // The drag is over when the capture is released, and an enabled Undo shows that it
                // left a step behind. Only then is the editor closed.
                ASSERT_TRUE(kxtest::WaitFor([&] { return !view->HasCapture() && undo->IsEnabled(); }));
                kxtest::Click(editor.FindWindow(XRCID("IDC_FREEFORM_OK")));
                EXPECT_TRUE(kxtest::WaitFor([&] { return !editor.IsModal(); }));
            });
        auto* freeform = Find<wxRadioButton>(sheet, "IDC_SEGMENT_FREEFORM");
        freeformChosen = kxtest::WaitFor([&] { return freeform->GetValue(); });
        ShowPage(sheet, 4);
        const char* const names[] = {"IDC_BORDER_EXTRA", "IDC_BORDER_NONE", "IDC_BORDER_WITHIN", "IDC_BORDER_CUSTOM"};
        // Finds the radio button that is set, or leaves -1 if none is. The number is a position in
        // names, not the stored value: IDC_BORDER_NONE gives 1 here, while value 25 reads 0 for
        // the same choice.
        for (int i = 0; i < 4; ++i)
            if (auto* radio = Find<wxRadioButton>(sheet, names[i]); radio && radio->GetValue())
                bordersAfterEditor = i;
        EXPECT_FALSE(Find<wxRadioButton>(sheet, "IDC_BORDER_EXTRA")->IsEnabled());
        EXPECT_EQ(Find<wxTextCtrl>(sheet, "IDC_BORDER_XLEFT")->GetValue(), "0.00");
        Ok(sheet);
    });
    EXPECT_TRUE(freeformChosen);
    EXPECT_EQ(bordersAfterEditor, 1) << "no extra";
    EXPECT_EQ(IntValue(5), 2) << "freeformed";
    EXPECT_EQ(IntValue(25), 0) << "no extra";
    // The segment follows the rectangle's outline, inside the part's.
    EXPECT_GT(DoubleValue(10), partMinX);
    // The limits are strict, so a segment still equal to the part's extent fails.
    EXPECT_LT(DoubleValue(11), partMaxX);
    EXPECT_GT(DoubleValue(12), partMinY);
    EXPECT_LT(DoubleValue(13), partMaxY);
    // The limits above would also accept a reversed range, such as 30 to 20 in a part from 0 to
    // 50.
    EXPECT_LT(DoubleValue(10), DoubleValue(11));
}

// The freeform editor's segment fields as shown.
struct ShownSegment {
    // Kept as the text on screen, so comparing two segments compares the number format as well.
    wxString minX, maxX, minY, maxY;
    bool operator==(const ShownSegment&) const = default;
};

// Presses a tool button of an editor as a click toggles it, by its event.
void PressTool(wxWindow* button)
{
    auto* tool = dynamic_cast<wxBitmapToggleButton*>(button);
    ASSERT_TRUE(tool);
    // SetValue changes the button without sending an event, so the toggle event is built by hand
    // with the new state in it. ProcessEvent runs the handlers before it returns.
    tool->SetValue(!tool->GetValue());
    wxCommandEvent toggled(wxEVT_TOGGLEBUTTON, tool->GetId());
    toggled.SetEventObject(tool);
    toggled.SetInt(tool->GetValue());
    tool->GetEventHandler()->ProcessEvent(toggled);
}

// GoogleTest finds this by its name and argument type and uses it in failure messages, where it
// would otherwise print raw bytes.
void PrintTo(const ShownSegment& s, std::ostream* out)
{
    *out << "X " << s.minX << ".." << s.maxX << ", Y " << s.minY << ".." << s.maxY;
}

ShownSegment ShownSegmentOf(wxDialog& editor)
{
    auto text = [&](const char* name) {
        auto* field = Find<wxTextCtrl>(editor, name);
        // A missing field gives a text that no number matches, so the comparison with the expected
        // outline fails instead of a null being used.
        return field ? field->GetValue() : wxString("(none)");
    };
    return {text("IDC_SEG_MIN_X"), text("IDC_SEG_MAX_X"), text("IDC_SEG_MIN_Y"), text("IDC_SEG_MAX_Y")};
}

TEST_F(OperationSheetPages, ADxfOutlineImportedInTheFreeformEditorIsUndoneAndRedone)
{
    // A 10 mm square with a circle inside it.
    const std::string dxf = KX_SOURCE_DIR "/tests/data/geometry2d/circle_and_square.dxf";
    ShownSegment before, imported, undone, redone;
    // Both start opposite to what is expected, so they fail if the script never gets to set them.
    bool undoAtFirst = true, redoAfterUndo = false;
    InSheet([&](wxDialog& sheet) {
        ShowPage(sheet, 3);
        wxWindow* set = sheet.FindWindow(XRCID("IDC_SET_FREEFORMED"));
        ASSERT_TRUE(set && set->IsEnabled()) << "the editor is installed";
        InDialogOpenedBy(sheet, set, [&](wxDialog& editor) {
            wxWindow* view = wxWindow::FindWindowByName("SegmentView", &editor);
            ASSERT_TRUE(view);
            ASSERT_TRUE(kxtest::WaitUntilDrawn(view));
            wxWindow* import = editor.FindWindow(XRCID("IDC_IMPORT"));
            ASSERT_TRUE(import && import->IsShown()) << "the program's editor imports";
            wxWindow* undo = editor.FindWindow(XRCID("IDC_UNDO"));
            wxWindow* redo = editor.FindWindow(XRCID("IDC_REDO"));
            ASSERT_TRUE(undo && redo);
            before = ShownSegmentOf(editor);
            undoAtFirst = undo->IsEnabled();
            {
                // The answer lives only for the press that opens the file chooser.
                kxtest::FileDialogAnswer answer(dxf);
                kxtest::Press(import);
            }
            ASSERT_TRUE(kxtest::WaitFor([&] { return undo->IsEnabled(); })) << "the import is a step to undo";
            imported = ShownSegmentOf(editor);
            // Under Xvfb, without a window manager, clicks reached no window
            // of the editor once the file chooser had closed: its buttons
            // are pressed by their events from here.
            PressTool(undo);
            // Undo being disabled again means the import was the only step.
            ASSERT_TRUE(kxtest::WaitFor([&] { return !undo->IsEnabled(); }));
            undone = ShownSegmentOf(editor);
            redoAfterUndo = redo->IsEnabled();
            PressTool(redo);
            ASSERT_TRUE(kxtest::WaitFor([&] { return undo->IsEnabled(); }));
            redone = ShownSegmentOf(editor);
            kxtest::Press(editor.FindWindow(XRCID("IDC_FREEFORM_OK")));
            EXPECT_TRUE(kxtest::WaitFor([&] { return !editor.IsModal(); }));
        });
        kxtest::Press(sheet.FindWindow(wxID_OK));
        EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
    });
    EXPECT_FALSE(undoAtFirst);
    // The circle lies within the square, so the square alone sets the range from 0 to 10.
    EXPECT_EQ(imported, (ShownSegment{"0.00", "10.00", "0.00", "10.00"}));
    EXPECT_EQ(undone, before) << "Undo takes the outline back";
    EXPECT_TRUE(redoAfterUndo);
    EXPECT_EQ(redone, imported);
    EXPECT_EQ(IntValue(5), 2) << "freeformed";
    EXPECT_NEAR(DoubleValue(10), 0.0, 1e-9);
    EXPECT_NEAR(DoubleValue(11), 10.0, 1e-9);
    EXPECT_NEAR(DoubleValue(12), 0.0, 1e-9);
    EXPECT_NEAR(DoubleValue(13), 10.0, 1e-9);
}

TEST_F(OperationSheetPages, APreStepZSetInTheAdvancedSettingsIsSavedAndReadBack)
{
    InSheet([&](wxDialog& sheet) {
        ShowPage(sheet, 6);
        wxWindow* settings = sheet.FindWindow(XRCID("IDC_CHAIN_SETTINGS"));
        ASSERT_TRUE(settings && settings->IsEnabled());
        InDialogOpenedBy(sheet, settings, [&](wxDialog& chain) {
            // The dialog grows once on screen, for its bold warning: the
            // box is clicked where it ends up.
            auto* warning = Find<wxWindow>(chain, "IDC_WARNING_TEXT");
            ASSERT_TRUE(warning);
            // The best size is cached, so it is dropped on each try to measure the text as it is
            // now. The result is not checked: if the wait runs out, the test still goes on to the
            // click.
            kxtest::WaitFor([&] {
                warning->InvalidateBestSize();
                return warning->GetSize().y >= warning->GetBestSize().y;
            });
            kxtest::WaitUntilDrawn(&chain);
            auto* box = Find<wxCheckBox>(chain, "IDC_PRE_Z");
            auto* value = Find<wxTextCtrl>(chain, "IDC_PRE_Z_VALUE");
            ASSERT_TRUE(box && value);
            EXPECT_FALSE(box->GetValue());
            kxtest::Click(box);
            // The value field is enabled by ticking the box, so both are awaited before the value
            // is set.
            ASSERT_TRUE(kxtest::WaitFor([&] { return box->GetValue() && value->IsEnabled(); }));
            // Without a window manager the nested dialog never gets the
            // keyboard: the value is put in as typing would, with its event.
            value->SetValue("12.50");
            kxtest::Press(chain.FindWindow(wxID_OK));
            EXPECT_TRUE(kxtest::WaitFor([&] { return !chain.IsModal(); }));
        });
        Ok(sheet);
    });
    // These are fatal because saving and loading would prove nothing if the sheet had not stored
    // the values. 12.5 has an exact binary form, so no tolerance is needed.
    ASSERT_EQ(IntValue(261), 1) << "the pre-step moves along Z only";
    ASSERT_DOUBLE_EQ(DoubleValue(259), 12.5);
    const std::filesystem::path file = dir / "prestep.kxj";
    ASSERT_TRUE(app->project.Save(file.string()));
    // What the program holds is cleared: only the file can bring it back.
    ASSERT_EQ(app->project.SetProjectValueInt(0, 0, 261, 0), 0);
    ASSERT_EQ(app->project.SetProjectValueDouble(0, 0, 259, 0.0), 0);
    ASSERT_TRUE(app->project.Load(file.string()));
    EXPECT_EQ(IntValue(261), 1);
    EXPECT_DOUBLE_EQ(DoubleValue(259), 12.5);
}

} // namespace
