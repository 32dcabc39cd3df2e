// The sheet of 3D operations on screen, opened by itself: the default
// operation's sheet with its restore button, Help by the page shown, the
// strategy panels with the refinement dialog, the strategy centre through a
// scripted editor; and the calculation flag a bitmap operation's settings
// sheet gives back over its full sheet.
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <wx/stattext.h>
#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/wfstream.h>
#include <wx/xrc/xmlres.h>
#include <wx/zipstrm.h>

#include "calc/CalculationDriver.h"
#include "common/Picture.h"
#include "dialogs/operation/DlgBitmapOperationSheet.h"
#include "dialogs/operation/DlgOperationSetChain.h"
#include "dialogs/operation/DlgOperationSheet.h"
#include "dialogs/operation/OperationEditors.h"
#include "dialogs/operation/OperationRoughingState.h"
#include "dialogs/operation/OperationSheetState.h"
#include "geometry/FreeformSegment.h"
#include "geometry/Geometry.h"
#include "geometry/Polygon2D.h"
#include "HelpBook.h"
#include "harness/GuiTest.h"
#include "kernel/KxKernelApp.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "model/PostProcessor.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"
#include "support/TestPictures.h"

namespace {

using namespace kx;

// Gives null both when no window under root has the id and when the one found has another type.
// FindWindow stops at the first match, so where several strategy panels repeat an id the tests
// walk all windows and take the one shown on screen.
template <class T> T* Find(wxWindow& root, const char* name)
{
    return dynamic_cast<T*>(root.FindWindow(XRCID(name)));
}

// Looks only at the direct children of the sheet and takes the first book among them. The callers
// use the result without a check, so a book moved into a nested panel would have to be looked for
// here.
wxBookCtrlBase* BookOf(wxWindow& sheet)
{
    for (wxWindow* child : sheet.GetChildren())
        if (auto* book = dynamic_cast<wxBookCtrlBase*>(child))
            return book;
    return nullptr;
}

// An editor that places the centre where the script says.
class ScriptedEditors : public IOperationEditors {
public:
    // The object installs itself for its lifetime, and its destructor sets null rather than the
    // editor that was there before, so two scripted editors must not be alive at once.
    ScriptedEditors() { SetOperationEditors(this); }
    ~ScriptedEditors() override { SetOperationEditors(nullptr); }
    bool SetStrategyCentre(wxWindow*, Part& part, Operation& operation, double& x, double& y) override
    {
        partName = part.GetName();
        segmentMaxX = operation.GetSegment().maxX;
        // The incoming centre has to be recorded before x and y are overwritten, as both are
        // references used for the way in and the way out.
        given = {x, y};
        x = 12.0;
        y = 34.0;
        return true;
    }
    bool HasStrategyCentreEditor() const override { return true; }

    std::string partName;
    double segmentMaxX = 0.0;
    std::pair<double, double> given;
};

// Every test starts from a new project, whose first part already holds one operation at index 0.
// The fixtures further down build on this one and add geometry or a picture.
class OperationSheetDialog : public ::testing::Test {
protected:
    // Runs once per suite, and derived fixtures inherit it. The two templates must be loaded
    // before a sheet is constructed. A failed load stops this function only, so the tests of the
    // suite would still start.
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(wxXmlResource::Get()->Load(KX_SOURCE_DIR "/resources/kernel/xrc/DlgOperationSheet.xrc"));
        ASSERT_TRUE(wxXmlResource::Get()->Load(KX_SOURCE_DIR "/resources/kernel/xrc/OperationPages3D.xrc"));
    }
    void SetUp() override
    {
        // The flag is a global that outlives a test, so it is reset here to keep one test's
        // leftover from changing what the next one sees.
        CalculationSuspended = 0;
        cutter.SetShape(3, 6.0, 0.0, 0.0);
        part = project.GetPart(0);
        // The tests need the 3D operation type, while GetOperation hands out something more
        // general. The cast is checked here so that a change of the default operation shows up in
        // SetUp.
        operation = dynamic_cast<Operation*>(part->GetOperation(0));
        ASSERT_NE(operation, nullptr);
    }

    kxtest::ScriptedUserInterface ui;
    // Machine and cutter are declared before the project because its initializer takes their
    // addresses. Members are destroyed in reverse order, so both also outlive the project.
    MillingMachine machine;
    Cutter cutter;
    KxProject project{ "", "part", "operation", &machine, &cutter, false, nullptr };
    Part* part = nullptr;
    Operation* operation = nullptr;
};

TEST_F(OperationSheetDialog, TheDefaultOperationRestoresOnlyTheControls)
{
    operation->SetName("mine");
    operation->SetStrategy(Strategy_BlockX);
    // The third argument is true for this sheet and false for the other 3D sheets below. It goes
    // with the title of the default operation and the restore button checked in the script.
    CDlgOperationSheet sheet(*operation, nullptr, true, 0, nullptr);
    wxString title, afterRestore;
    int restoreWidth = 0, okWidth = 0;
    bool restoreLeftOfOk = false;
    const int result = kxtest::RunModal([&] { return sheet.DoModal(); },
        [&](wxDialog& shown) {
            title = shown.GetTitle();
            EXPECT_EQ(shown.FindWindow(2121), nullptr);
            wxWindow* restore = shown.FindWindow(14);
            ASSERT_NE(restore, nullptr);
            EXPECT_EQ(restore->GetLabel(), "Restore Korvantix defaults");
            EXPECT_TRUE(restore->IsEnabled());
            wxWindow* ok = shown.FindWindow(wxID_OK);
            // Sizes and positions are read while the sheet is on screen and compared once it has
            // closed.
            restoreWidth = restore->GetSize().x;
            okWidth = ok->GetSize().x;
            restoreLeftOfOk = restore->GetPosition().x < ok->GetPosition().x;
            kxtest::Click(restore);
            auto* name = Find<wxTextCtrl>(shown, "IDC_NAME");
            // A click takes effect through the event loop, so the test waits for the name field to
            // change before it reads the title. Read at once, the title could still be the one
            // with 'mine'.
            ASSERT_TRUE(kxtest::WaitFor([&] { return name->GetValue() == "operation"; }));
            afterRestore = shown.GetTitle();
            auto* parallel = Find<wxRadioButton>(shown, "IDC_STRATEGY_PARALLEL");
            EXPECT_TRUE(parallel->GetValue()) << "the default strategy shown";
            kxtest::Click(shown.FindWindow(wxID_CANCEL));
            EXPECT_TRUE(kxtest::WaitFor([&] { return !shown.IsModal(); }));
        });
    EXPECT_EQ(result, wxID_CANCEL);
    EXPECT_EQ(title, "Default Operation Parameters - 'mine'");
    EXPECT_EQ(afterRestore, "Default Operation Parameters - 'operation'");
    // The restore button should be about twice as wide as OK, with two pixels allowed for
    // rounding: for an OK button of 80 pixels, 158 is enough.
    EXPECT_GE(restoreWidth, 2 * okWidth - 2);
    EXPECT_TRUE(restoreLeftOfOk);
    // By now the name field had shown 'operation' and the strategy radio the default, yet the
    // operation still has the name and strategy set at the start. So the restore changed controls
    // only.
    EXPECT_EQ(operation->GetName(), "mine") << "Cancel: nothing reached the operation";
    EXPECT_EQ(operation->GetStrategy(), Strategy_BlockX);
    EXPECT_FALSE(sheet.IsModified());
}

// A help book whose topics are the two pages' templates.
void WriteBook(const std::filesystem::path& file)
{
    // The file stream is declared before the zip stream that writes into it, so it is destroyed
    // after it and is still there for the zip's last bytes.
    wxFFileOutputStream out(file.string());
    wxZipOutputStream zip(out);
    // PutNextEntry finishes the entry before it and begins a new one, so each call of this lambda
    // writes one complete member of the archive.
    auto add = [&](const char* name, const char* text) {
        zip.PutNextEntry(name);
        zip.Write(text, std::strlen(text));
    };
    add("kx.hhp",
        "[OPTIONS]\nContents file=kx.hhc\nDefault "
        "topic=index.html\nTitle=Korvantix\n");
    // The contents tie a topic number to a page: 133092 to general.html and 133093 to
    // strategy.html. The Start topic has no number, so a request by number can only match one of
    // the other two.
    add("kx.hhc",
        "<html><body><ul>\n"
        "<li><object type=\"text/sitemap\"><param name=\"Name\" value=\"Start\">"
        "<param name=\"Local\" value=\"index.html\"></object>\n"
        "<li><object type=\"text/sitemap\"><param name=\"Name\" "
        "value=\"General\">"
        "<param name=\"ID\" value=133092><param name=\"Local\" "
        "value=\"general.html\"></object>\n"
        "<li><object type=\"text/sitemap\"><param name=\"Name\" "
        "value=\"Strategy\">"
        "<param name=\"ID\" value=133093><param name=\"Local\" "
        "value=\"strategy.html\"></object>\n"
        "</ul></body></html>\n");
    add("index.html", "<html><body>Start</body></html>");
    add("general.html", "<html><body>General</body></html>");
    add("strategy.html", "<html><body>Strategy</body></html>");
    // Closing writes the zip's central directory, the index through which a reader finds the
    // entries.
    zip.Close();
}

// Presses OK as its own button event: without a window manager the
// pointer can stay with a control that took keys. Waits for the dialog's
// end.
void PressOk(wxDialog& dialog)
{
    // FindWindow looks the button up by the standard id, so this works for any dialog here that
    // has an OK button. The pointer is used unchecked.
    wxWindow* ok = dialog.FindWindow(wxID_OK);
    wxCommandEvent press(wxEVT_BUTTON, wxID_OK);
    press.SetEventObject(ok);
    // The handler runs inside this call, whereas a simulated click waits for the event loop. The
    // modal loop still has to unwind, which is what the wait below covers.
    ok->ProcessWindowEvent(press);
    EXPECT_TRUE(kxtest::WaitFor([&] { return !dialog.IsModal(); }));
}

// Clicks button of the modal dialog outer and runs script in the modal
// dialog that click opens.
void RunNested(wxDialog& outer, wxWindow* button, const std::function<void(wxDialog&)>& script)
{
    bool ran = false;
    wxTimer timer;
    // The inner dialog runs its own modal loop, so the script cannot simply follow the click: it
    // is started from a timer event, which that loop delivers too. The timer is set going before
    // the click for the same reason.
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxDialog* inner = kxtest::ActiveModalDialog();
        // Three states mean it is too early: no modal dialog, the outer one still on top, or the
        // inner one not yet shown. Each time the timer is armed for another look.
        if (!inner || inner == &outer || !inner->IsShown()) {
            // A one-shot timer armed by hand cannot fire again while the script runs, although the
            // script handles events in its own waits. A repeating timer could start the script a
            // second time.
            timer.StartOnce(20);
            return;
        }
        ran = true;
        if (kxtest::WaitUntilDrawn(inner))
            script(*inner);
        // Covers a script that left early through a failed ASSERT, or an inner dialog that was not
        // drawn in time. Left open, the inner dialog would keep the outer one from going on.
        if (inner->IsModal())
            inner->EndModal(wxID_CANCEL);
    });
    timer.StartOnce(20);
    kxtest::Click(button);
    // That the script has run is not enough: the outer dialog must be the active modal one again
    // before the caller clicks in it.
    EXPECT_TRUE(kxtest::WaitFor([&] { return ran && kxtest::ActiveModalDialog() == &outer; }));
    // If the wait above ran out, the timer may still be armed, and its handler refers to local
    // variables of this function.
    timer.Stop();
}

// Clicks the Help button of sheet: the help frame comes beside the sheet;
// the page it opened, and the frame closed again.
wxString HelpPageOf(wxDialog& sheet)
{
    wxString page;
    bool closed = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // The help frame is a top-level window of its own and not a child of the sheet, so it is
        // searched for among all top-level windows of the application.
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* frame = dynamic_cast<wxHtmlHelpFrame*>(window); frame && frame->IsShown()) {
                // The page is read before the frame is closed. If the frame has no HTML window,
                // page stays empty and the caller's check of the file name fails.
                if (wxHtmlHelpWindow* help = frame->GetHelpWindow(); help && help->GetHtmlWindow())
                    page = help->GetHtmlWindow()->GetOpenedPage();
                // Closing the frame lets the next call start afresh, so that it does not read the
                // page left over from this one.
                frame->Close();
                closed = true;
                // Returns without arming the timer again, and without going on through the window
                // list after a frame in it was closed.
                return;
            }
        timer.StartOnce(20);
    });
    timer.StartOnce(20);
    kxtest::Click(sheet.FindWindow(wxID_HELP));
    EXPECT_TRUE(kxtest::WaitFor([&] { return closed; }));
    timer.Stop();
    return page;
}

TEST_F(OperationSheetDialog, HelpOpensTheTopicOfThePageShown)
{
    // The directory is declared before the application object and the sheet, so the book file
    // stays on disk until both are gone.
    kxtest::TempDir dir;
    WriteBook(dir / "kx.htb");
    CKxKernelApp app(dir.path().string() + "/", "/usr/bin/kx");
    // The application pointer is global, so the previous one is kept in order to put it back.
    CKxKernelApp* before = TheKernelApp();
    SetTheKernelApp(&app);
    CDlgOperationSheet sheet(*operation, nullptr, false, 0, nullptr);
    std::vector<wxString> pages;
    kxtest::RunModal([&] { return sheet.DoModal(); },
        [&](wxDialog& shown) {
            pages.push_back(HelpPageOf(shown));
            // The selection moves to the second page between the two Help clicks, so the pair of
            // results shows that the topic follows the page shown and not the page the sheet was
            // opened on.
            BookOf(shown)->SetSelection(1);
            pages.push_back(HelpPageOf(shown));
            shown.EndModal(wxID_CANCEL);
        });
    // Put back before the first ASSERT, which would return from the test and leave the global
    // pointing at a local object.
    SetTheKernelApp(before);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(pages[0].EndsWith("general.html")) << pages[0];
    EXPECT_TRUE(pages[1].EndsWith("strategy.html")) << pages[1];
    // Help that cannot open its book could still leave a frame on screen. An empty message list
    // shows that nothing was reported on the way.
    EXPECT_TRUE(ui.shown().empty());
}

TEST_F(OperationSheetDialog, RefinementChosenInItsDialogReachesTheOperation)
{
    operation->SetStrategy(Strategy_WaterlineDown);
    // The factor 3 set here is the one the list later marks as default, which is why the
    // refinement box is expected to be clear when the sheet opens.
    operation->SetPrecision(1.0, 1.0, 3);
    std::vector<wxString> entries;
    wxString caption;
    int result = 0;
    {
        // The sheet has a scope of its own because the calculation flag is checked twice: at 1
        // after OK while the object still exists, and at 0 after its destructor has run.
        CDlgOperationSheet sheet(*operation, nullptr, false, 1, nullptr);
        result = kxtest::RunModal([&] { return sheet.DoModal(); },
            [&](wxDialog& shown) {
                auto* group = Find<wxStaticBox>(shown, "IDC_STRATEGY_GROUP");
                caption = group ? group->GetLabel() : wxString();
                auto* refinement = Find<wxCheckBox>(shown, "IDC_REFINEMENT");
                wxWindow* settings = nullptr;
                // Several strategy panels may carry the same ids, so the button is picked by being
                // visible on screen. The check box below is chosen the same way and replaces the
                // first match found by id.
                for (wxWindow* window : kxtest::WindowsOf(&shown))
                    if (window->GetId() == XRCID("IDC_REFINEMENT_SETTINGS") && window->IsShownOnScreen())
                        settings = window;
                // An ASSERT inside the script returns from this lambda only. The checks after
                // RunModal are still reached, and their values then show what the script did not
                // get to.
                ASSERT_NE(settings, nullptr);
                for (wxWindow* window : kxtest::WindowsOf(&shown))
                    if (window->GetId() == XRCID("IDC_REFINEMENT") && window->IsShownOnScreen())
                        refinement = dynamic_cast<wxCheckBox*>(window);
                ASSERT_NE(refinement, nullptr);
                EXPECT_FALSE(refinement->GetValue()) << "the default factor";
                EXPECT_FALSE(settings->IsEnabled());
                kxtest::Click(refinement);
                // The settings button follows the check box, so it has to become enabled before
                // RunNested clicks it. A click on a disabled button would open nothing.
                ASSERT_TRUE(kxtest::WaitFor([&] { return settings->IsEnabled(); }));
                RunNested(shown, settings, [&](wxDialog& refine) {
                    auto* list = Find<wxChoice>(refine, "IDC_REFINEMENT_LIST");
                    ASSERT_NE(list, nullptr);
                    for (unsigned i = 0; i < list->GetCount(); ++i)
                        entries.push_back(list->GetString(i));
                    // Position and factor differ by one: the first entry is factor 1, so factor 3
                    // stands at position 2. Choosing position 4 below gives the factor 5 expected
                    // at the end.
                    EXPECT_EQ(list->GetSelection(), 2);
                    // SetSelection raises no choice event, so the test relies on the dialog
                    // reading the list when OK is pressed.
                    list->SetSelection(4);
                    kxtest::Click(refine.FindWindow(wxID_OK));
                    EXPECT_TRUE(kxtest::WaitFor([&] { return !refine.IsModal(); }));
                });
                kxtest::Click(shown.FindWindow(wxID_OK));
                EXPECT_TRUE(kxtest::WaitFor([&] { return !shown.IsModal(); }));
            });
        EXPECT_EQ(CalculationSuspended.load(), 1) << "applied: no calculation while the sheet lives";
    }
    EXPECT_EQ(result, wxID_OK);
    EXPECT_EQ(caption, "Detail settings, waterline");
    ASSERT_EQ(entries.size(), 9u);
    EXPECT_EQ(entries[0], "1 (no refinement)");
    EXPECT_TRUE(entries[2].EndsWith(" = default"));
    EXPECT_EQ(operation->GetToolpathSubSamplingFactor(), 5);
    EXPECT_EQ(operation->GetStrategy(), Strategy_WaterlineDown);
    EXPECT_EQ(CalculationSuspended.load(), 0) << "the sheet's end lets calculations run again";
}

TEST_F(OperationSheetDialog, TheCentreEditorPlacesACustomCentre)
{
    operation->SetSegmentValues(1, 0.0, 0.0, 0.0, 50.0, 50.0, 5.0, 0.0, 360.0);
    operation->SetStrategy(Strategy_RadialX);
    // The starting centre is already a custom one at 10, 10, the values the editor must be given.
    // The first pass ends with OK but edits nothing, so the second starts from the same centre.
    operation->SetStrategyCentre(2, 10.0, 10.0);
    for (bool installed : { false, true }) {
        SCOPED_TRACE(installed);
        // Declared before the sheet and so destroyed after it: the editor stays installed for as
        // long as the sheet exists. In the first pass the pointer is null and no editor is
        // installed.
        std::unique_ptr<ScriptedEditors> editors = installed ? std::make_unique<ScriptedEditors>() : nullptr;
        CDlgOperationSheet sheet(*operation, nullptr, false, 1, nullptr);
        // Starts as the opposite of what is expected, so a script that stops before reading the
        // button makes the check fail.
        bool setEnabled = !installed;
        wxString x, y;
        kxtest::RunModal([&] { return sheet.DoModal(); },
            [&](wxDialog& shown) {
                wxWindow* set = nullptr;
                for (wxWindow* window : kxtest::WindowsOf(&shown))
                    if (window->GetId() == XRCID("IDC_SET_CENTRE") && window->IsShownOnScreen())
                        set = window;
                ASSERT_NE(set, nullptr);
                setEnabled = set->IsEnabled();
                if (installed) {
                    kxtest::Click(set);
                    wxTextCtrl* field = nullptr;
                    for (wxWindow* window : kxtest::WindowsOf(&shown))
                        if (window->GetId() == XRCID("IDC_CENTRE_X") && window->IsShownOnScreen())
                            field = dynamic_cast<wxTextCtrl*>(window);
                    // The field shows two decimals, so the 12.0 set by the editor reads as
                    // "12.00". Waiting for this text also makes sure that the editor has returned
                    // before OK is clicked.
                    ASSERT_TRUE(kxtest::WaitFor([&] { return field->GetValue() == "12.00"; }));
                    x = field->GetValue();
                }
                kxtest::Click(shown.FindWindow(wxID_OK));
                EXPECT_TRUE(kxtest::WaitFor([&] { return !shown.IsModal(); }));
            });
        EXPECT_EQ(setEnabled, installed) << "no editor, no button";
        if (installed) {
            // Nothing in this fixture passes the name temp, so this pins down which part the sheet
            // hands to its editor. The segment's maximum of 50 shows that the values set above
            // travel with the operation.
            EXPECT_EQ(editors->partName, "temp");
            EXPECT_DOUBLE_EQ(editors->segmentMaxX, 50.0);
            EXPECT_DOUBLE_EQ(editors->given.first, 10.0);
            // The editor wrote only to the references it was given; the operation has the new
            // centre because the sheet took it over and wrote it on OK.
            EXPECT_DOUBLE_EQ(operation->GetStrategyCentreX(), 12.0);
            EXPECT_DOUBLE_EQ(operation->GetStrategyCentreY(), 34.0);
        }
    }
}

} // namespace

namespace {

// The empty subclass gives the chain test a suite name of its own. The inherited suite setup runs
// for it as well, so it also works when run alone.
class OperationChainDialog : public OperationSheetDialog {};

TEST_F(OperationChainDialog, StepsChainAndAnotherMachine)
{
    kx::PostProcessor post;
    post.SetAxisFormat(0, "X", "", 4, 3, 1.0);
    post.SetAxisFormat(1, "Y", "", 4, 3, 1.0);
    post.SetAxisFormat(2, "Z", "", 4, 3, 1.0);
    machine.SetPostProcessor(&post);
    MillingMachine other;
    // AddPart returns the index that GetPart takes. The second part shares the cutter but stands
    // on another machine, the difference CheckSameMachine has to notice.
    Part* second = project.GetPart(project.AddPart(&other, &cutter));
    Operation_Base* next = part->AddOperation3D(&cutter);
    OperationChainLink link;
    // Two moves are set so that one can go and one can stay: the angle is dropped because the
    // machine has no rotation axis, while the Z movement of 7 must appear as "7.00".
    link.GetPreStep()->Flags = OperationStep::kAngle | OperationStep::kZMovement;
    link.GetPreStep()->Angle = 45.0;
    link.GetPreStep()->ZMovement = 7.0;
    // The link starts at the second operation of the same part. The dialog below moves it to
    // another part, and the last check of the test comes back to this value.
    link.SetChainedOperation(next);
    bool aDropped = false, zShown = false, editFollowsBox = false;
    CDlgOperationSetChain dialog(nullptr, *operation, link, false);
    const int result = kxtest::RunModal([&] { return dialog.DoModal(); }, [&](wxDialog& shown) {
        // The bold warning gets the room its lines take once the dialog is
        // on screen; with less it wraps into the buttons below.
        auto* warning = Find<wxStaticText>(shown, "IDC_WARNING_TEXT");
        EXPECT_TRUE(kxtest::WaitFor([&] {
            // The best size is cached, so it is discarded on each try; otherwise the label would
            // be measured against a size from before the dialog was laid out.
            warning->InvalidateBestSize();
            const wxSize need = warning->GetBestSize();
            return warning->GetSize().x >= need.x && warning->GetSize().y >= need.y;
        })) << "the warning has " << warning->GetSize().x << "x" << warning->GetSize().y << " of "
            << warning->GetBestSize().x << "x" << warning->GetBestSize().y;
        aDropped = !Find<wxCheckBox>(shown, "IDC_PRE_A")->GetValue();
        zShown = Find<wxTextCtrl>(shown, "IDC_PRE_Z_VALUE")->GetValue() == "7.00";
        auto* box = Find<wxCheckBox>(shown, "IDC_POST_USER");
        kxtest::Click(box);
        // Ticking the box enables the text field, but nothing is typed. OK is thus pressed with
        // the box ticked and the text empty, the case checked after the dialog.
        editFollowsBox = kxtest::WaitFor([&] { return Find<wxTextCtrl>(shown, "IDC_POST_USER_TEXT")->IsEnabled(); });
        // The last part, on another machine, as the keys pick it.
        wxWindow* parts = shown.FindWindow(XRCID("IDC_CHAIN_PART"));
        ASSERT_NE(parts, nullptr);
        parts->SetFocus();
        // The control may keep the focus in a child window, so the test asks whether the focused
        // window lies within it. IsDescendant also accepts the control itself.
        ASSERT_TRUE(kxtest::WaitFor([&] { return wxWindow::FindFocus() && parts->IsDescendant(wxWindow::FindFocus()); }));
        // End picks the last entry however often it is pressed: a key lost
        // while the choice was still taking the focus is pressed again.
        auto chained = [&] { return dialog.GetResult().GetChainedOperation() == second->GetOperation(0); };
        EXPECT_TRUE(kxtest::WaitFor([&] {
            if (chained())
                return true;
            // The focus is checked again before each key press, as a key sent without it would go
            // to some other control.
            if (!wxWindow::FindFocus() || !parts->IsDescendant(wxWindow::FindFocus()))
                parts->SetFocus();
            kxtest::PressKeyAndWait(WXK_END);
            return chained();
        }));
        PressOk(shown);
    });
    EXPECT_EQ(result, wxID_OK);
    // The result now points to an operation on the other machine, so the check must refuse it.
    EXPECT_FALSE(dialog.CheckSameMachine());
    // Has to be an ASSERT, since back() on an empty list is undefined.
    ASSERT_FALSE(ui.shown().empty());
    EXPECT_EQ(ui.shown().back().caption, "Error");
    EXPECT_EQ(dialog.GetResult().GetPostStep()->UserDefined, "") << "an empty text is not stored";
    // Built from the same link object. The final check for next holds only if the first dialog's
    // OK left that object alone and put its choice in GetResult.
    CDlgOperationSetChain again(nullptr, *operation, link, false);
    kxtest::RunModal([&] { return again.DoModal(); }, [&](wxDialog& shown) {
        wxWindow* parts = shown.FindWindow(XRCID("IDC_CHAIN_PART"));
        parts->SetFocus();
        kxtest::PressKeyAndWait(WXK_END);
        // The change has to be seen before Escape is pressed. Without it the last check would pass
        // even if Cancel restored nothing.
        EXPECT_TRUE(kxtest::WaitFor([&] { return again.GetResult().GetChainedOperation() != next; }));
        // This key ends the dialog, so the end of the modal state is awaited instead of the
        // handling of the key.
        kxtest::PressKey(WXK_ESCAPE);
        EXPECT_TRUE(kxtest::WaitFor([&] { return !shown.IsModal(); }));
    });
    EXPECT_TRUE(aDropped) << "no rotation axis: the A move goes";
    EXPECT_TRUE(zShown);
    EXPECT_TRUE(editFollowsBox);
    EXPECT_EQ(again.GetResult().GetChainedOperation(), next) << "Cancel restores the link";
}

} // namespace

// The pages after Strategy: which a part's machining type shows, Help on
// each, the segment editors, the free movement height and the chain steps.
namespace {

class OperationSheetPagesDialog : public OperationSheetDialog {
protected:
    void SetUp() override
    {
        // The base setup comes first, as it creates the pointers to the part and the operation
        // that these tests use.
        OperationSheetDialog::SetUp();
        // A flat square: the project has geometry, so the segment can be
        // set graphically.
        Geometry& mesh = *project.GetGeometry();
        // The two triangles share the diagonal from 0, 0 to 50, 50 and both lie at Z 0 with a
        // normal of 0, 0, 1. Together they cover the square from 0 to 50.
        mesh.AddFacetByCoordinates(0, 0, 0, 50, 0, 0, 50, 50, 0, 0, 0, 1, true);
        mesh.AddFacetByCoordinates(0, 0, 0, 50, 50, 0, 0, 50, 0, 0, 0, 1, true);
        // Adding facets goes straight into the mesh; the project is told afterwards, and only then
        // is it asked whether geometry is loaded.
        project.OnGeometryReplaced(1);
        ASSERT_TRUE(project.IsGeometryLoaded());
    }
    // Runs script in the sheet of the operation opened on page start.
    int InSheet(std::size_t start, const std::function<void(wxDialog&)>& script)
    {
        // The sheet is a local object and is destroyed before this returns, so callers check the
        // operation when the sheet's own cleanup is done. The start value counts pages from 0: 3
        // is Segment, 5 Movement, 6 Advanced.
        CDlgOperationSheet sheet(*operation, nullptr, false, start, nullptr);
        return kxtest::RunModal([&] { return sheet.DoModal(); }, script);
    }
    static void End(wxDialog& sheet, int button)
    {
        // The button is given by its id, so the same helper serves OK and Cancel. It must not be
        // used where the sheet is expected to stay open, as the wait would then fail.
        kxtest::Click(sheet.FindWindow(button));
        EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
    }
};

// Answers the segment editors as the script says: a box with a smaller X,
// a triangle as the outline.
class ScriptedSegmentEditors : public IOperationEditors {
public:
    // Works like the other scripted editor: it is installed for its lifetime and replaced by null
    // at the end. It refuses the strategy centre and offers only the two segment editors.
    ScriptedSegmentEditors() { SetOperationEditors(this); }
    ~ScriptedSegmentEditors() override { SetOperationEditors(nullptr); }
    bool SetStrategyCentre(wxWindow*, Part&, Operation&, double&, double&) override { return false; }
    bool HasStrategyCentreEditor() const override { return false; }
    bool EditSegment(wxWindow*, Operation&, FreeformSegment& segment, bool custom, bool) override
    {
        ++boxes;
        // Records whether the sheet already treated the segment as custom when the editor was
        // called. Only maxX is changed, so the other limits stay as the sheet passed them.
        givenCustom = custom;
        segment.maxX = 30.0;
        return true;
    }
    bool EditFreeformSegment(wxWindow*, Operation&, FreeformSegment& segment, bool, bool, CProject*) override
    {
        ++outlines;
        // Read before a polygon is added, so it tells what the sheet handed over and not what the
        // editor made of it.
        givenFreeform = segment.IsFreeform();
        Polygon2D* triangle = segment.AddPolygon();
        for (const auto& [x, y] : {std::pair{10.0, 10.0}, {40.0, 10.0}, {25.0, 35.0}})
            segment.AddPolygonPoint(triangle, x, y, false);
        // The limits now come from the triangle's corners: X runs from 10 to 40 and Y from 10 to
        // 35. This replaces the 30 that the box editor gave as maximum X.
        segment.UpdateBoundsFromPolygons(true);
        return true;
    }
    bool HasSegmentEditors() const override { return true; }

    int boxes = 0, outlines = 0;
    // Both start as the opposite of what the test expects, so an editor that was not called cannot
    // pass for one that got the right values.
    bool givenCustom = true, givenFreeform = false;
};

TEST_F(OperationSheetPagesDialog, TheMachiningTypeChoosesTheLastPage)
{
    struct Case {
        int type;
        std::vector<wxString> last;
    };
    // Lists only what follows the seven pages common to all types. The rotation axis alone adds
    // nothing and gives seven tabs; the other three types give eight.
    const Case cases[] = {
        {OperationsType_ThreeAxes, {"Simulation"}},
        {OperationsType_RotationAxis, {}},
        {OperationsType_RotationAnd5thAxis, {"5th-axis"}},
        {OperationsType_5thAxis, {"5th-axis"}},
    };
    // The machine has both axes in every case, so the tabs can differ only because of the part's
    // machining type.
    machine.SetRotationAxis(true, 0.0);
    machine.Set5thAxis(true, 100.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The type is set before InSheet constructs the sheet, and each case gets a new sheet.
        part->SetOperationsType(c.type);
        std::vector<wxString> tabs;
        InSheet(0, [&](wxDialog& sheet) {
            wxBookCtrlBase* book = BookOf(sheet);
            for (std::size_t i = 0; i < book->GetPageCount(); ++i)
                tabs.push_back(book->GetPageText(i));
            End(sheet, wxID_CANCEL);
        });
        std::vector<wxString> expected = {"General", "Strategy", "Roughing", "Segment",
                                          "Borders", "Movement", "Advanced"};
        expected.insert(expected.end(), c.last.begin(), c.last.end());
        EXPECT_EQ(tabs, expected);
    }
}

TEST_F(OperationSheetPagesDialog, HelpOnEachPageOpensItsOwnTopic)
{
    machine.Set5thAxis(true, 100.0);
    // The order is that of the tabs: the first seven numbers belong to the common pages, 2911 to
    // the last page with three axes and 833 to the one with the 5th axis.
    const std::vector<int> ids = {2020, 2021, 2022, 2023, 2024, 2025, 2900, 2911, 833};
    kxtest::TempDir dir;
    kxtest::WriteBookOfPages(dir / "kx.htb", ids);
    CKxKernelApp app(dir.path().string() + "/", "/usr/bin/kx");
    CKxKernelApp* before = TheKernelApp();
    SetTheKernelApp(&app);
    for (const int type : {OperationsType_ThreeAxes, OperationsType_5thAxis}) {
        part->SetOperationsType(type);
        std::vector<wxString> pages;
        InSheet(0, [&](wxDialog& sheet) {
            wxBookCtrlBase* book = BookOf(sheet);
            for (std::size_t i = 0; i < book->GetPageCount(); ++i) {
                // The page is selected before Help is clicked, and HelpPageOf closes the frame
                // again, so each entry of pages belongs to the tab with the same index.
                book->SetSelection(i);
                pages.push_back(HelpPageOf(sheet));
            }
            End(sheet, wxID_CANCEL);
        });
        std::vector<int> expected(ids.begin(), ids.begin() + 7);
        // For three axes the list thus ends 2025, 2900, 2911, and for the 5th axis 2025, 2900,
        // 833.
        expected.push_back(type == OperationsType_ThreeAxes ? 2911 : 833);
        // The sizes are compared first because the loop below indexes both lists.
        ASSERT_EQ(pages.size(), expected.size());
        for (std::size_t i = 0; i < pages.size(); ++i)
            EXPECT_TRUE(pages[i].EndsWith(std::to_string(expected[i]) + ".html")) << i << " " << pages[i];
    }
    SetTheKernelApp(before);
}

TEST_F(OperationSheetPagesDialog, TheSegmentEditorsAnswersReachThePage)
{
    for (const bool installed : {false, true}) {
        SCOPED_TRACE(installed);
        std::unique_ptr<ScriptedSegmentEditors> editors =
            installed ? std::make_unique<ScriptedSegmentEditors>() : nullptr;
        // Each pass starts from segment method 0 and border method 1 with 3 on each side. The
        // method 2 and the zero borders found at the end can then only come from the editors'
        // answers.
        operation->SetSegmentValues(0, 0, 0, 0, 0, 0, 0, 0, 360);
        operation->SetAmbientSize(1, 3, 3, 3, 3);
        // The button state starts as the opposite of the expected one, and the other flags start
        // false, so a script cut short does not pass.
        bool enabled = !installed, customShown = false, freeformShown = false, noExtra = false;
        wxString maxX, borderX;
        const int result = InSheet(3, [&](wxDialog& sheet) {
            wxWindow* box = sheet.FindWindow(XRCID("IDC_SET_GRAPHICALLY"));
            wxWindow* outline = sheet.FindWindow(XRCID("IDC_SET_FREEFORMED"));
            ASSERT_TRUE(box && outline);
            // The two buttons are expected to go together: enabled must equal installed, so in the
            // pass with editors a single disabled one fails the check.
            enabled = box->IsEnabled() && outline->IsEnabled();
            if (!installed) {
                End(sheet, wxID_CANCEL);
                return;
            }
            // The box editor comes first and the outline second. The order matters for the checks:
            // maxX is read in between, before the triangle replaces the limits.
            kxtest::Click(box);
            auto* custom = Find<wxRadioButton>(sheet, "IDC_SEGMENT_CUSTOM");
            customShown = kxtest::WaitFor([&] { return custom->GetValue(); });
            maxX = Find<wxTextCtrl>(sheet, "IDC_SEGMENT_MAXX")->GetValue();
            kxtest::Click(outline);
            auto* freeform = Find<wxRadioButton>(sheet, "IDC_SEGMENT_FREEFORM");
            freeformShown = kxtest::WaitFor([&] { return freeform->GetValue(); });
            // These controls are on the Borders page, which is not the one shown. FindWindow
            // searches hidden pages as well, so the test need not change the page.
            noExtra = Find<wxRadioButton>(sheet, "IDC_BORDER_NONE")->GetValue();
            borderX = Find<wxTextCtrl>(sheet, "IDC_BORDER_XLEFT")->GetValue();
            End(sheet, wxID_OK);
        });
        EXPECT_EQ(enabled, installed) << "no editor, no buttons";
        if (!installed)
            continue;
        EXPECT_EQ(result, wxID_OK);
        EXPECT_EQ(editors->boxes, 1);
        EXPECT_FALSE(editors->givenCustom) << "the part's segment was shown";
        EXPECT_TRUE(customShown);
        EXPECT_EQ(maxX, "30.00");
        // The sheet had switched the segment to freeform before it called the outline editor.
        EXPECT_TRUE(editors->givenFreeform);
        EXPECT_TRUE(freeformShown);
        EXPECT_TRUE(noExtra);
        EXPECT_EQ(borderX, "0.00");
        EXPECT_EQ(operation->GetSegmentMethod(), 2);
        EXPECT_EQ(operation->GetSegment().GetNumPolygons(), 1);
        // The operation has the triangle's 40 and not the 30 of the box, so the last editor's
        // answer is the one written.
        EXPECT_DOUBLE_EQ(operation->GetSegment().maxX, 40.0);
        int method = -1;
        double sx = -1, sy, ex, ey;
        // The method starts at -1, a value the checks do not accept, so a call that fills in
        // nothing is noticed.
        operation->GetBordersize(&method, &sx, &sy, &ex, &ey);
        EXPECT_EQ(method, 0);
        EXPECT_DOUBLE_EQ(sx, 0.0);
    }
}

TEST_F(OperationSheetPagesDialog, TheBordersTurnWithTheAngleTyped)
{
    // The extra for the cutter along a turned line grows with the angle:
    // the borders shown and written are those of the angle typed last.
    operation->SetStrategy(Strategy_ParallelX);
    operation->SetStrategyParallelAngle(0.0);
    // Works out the expected texts apart from the dialog: it sets the angle, builds a sheet state
    // from the operation, recomputes the borders and puts the old angle back. The operation is
    // thus unchanged when the sheet opens.
    const auto bordersFor = [&](double angle) {
        const double old = operation->GetStrategyParallelAngle();
        operation->SetStrategyParallelAngle(angle);
        OperationSheetState state(*operation, nullptr, false, CurrentDisplayUnits());
        state.Borders().Recompute();
        operation->SetStrategyParallelAngle(old);
        return std::pair{state.Borders().xLeft, state.Borders().yFront};
    };
    const auto turned = bordersFor(30.0);
    // Without a difference between 30 and 0 degrees the test would prove nothing, as borders that
    // ignored the angle would match as well.
    ASSERT_NE(turned, bordersFor(0.0));
    std::pair<wxString, wxString> shown;
    const int result = InSheet(1, [&](wxDialog& sheet) {
        wxTextCtrl* angle = nullptr;
        for (wxWindow* window : kxtest::WindowsOf(&sheet))
            if (window->GetId() == XRCID("IDC_ANGLE") && window->IsShownOnScreen())
                angle = dynamic_cast<wxTextCtrl*>(window);
        ASSERT_NE(angle, nullptr);
        // ChangeValue clears the field without a text event. The digits then arrive as real key
        // presses, which do raise the events the sheet reacts to when someone types.
        angle->ChangeValue("");
        ASSERT_TRUE(kxtest::ClickAndType(angle, "30"));
        // Tab 4 is Borders. It is reached by a click, as a user would, after the angle was typed
        // and without an Apply in between.
        kxtest::ClickTab(BookOf(sheet), 4);
        auto* x = Find<wxTextCtrl>(sheet, "IDC_BORDER_XLEFT");
        auto* y = Find<wxTextCtrl>(sheet, "IDC_BORDER_YFRONT");
        ASSERT_TRUE(kxtest::WaitFor([&] { return x->IsShownOnScreen(); }));
        shown = {x->GetValue(), y->GetValue()};
        End(sheet, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    // Both sides are texts, so this compares the figures exactly as displayed.
    EXPECT_EQ(shown.first.utf8_string(), turned.first);
    EXPECT_EQ(shown.second.utf8_string(), turned.second);
    int method = -1;
    double sx = 0, sy = 0, ex = 0, ey = 0;
    operation->GetBordersize(&method, &sx, &sy, &ex, &ey);
    EXPECT_DOUBLE_EQ(operation->GetStrategyParallelAngle(), 30.0);
    // The expected figure was rounded for display, so the stored one may differ by up to half of
    // the last of two decimals, 0.005. The limit of 0.006 leaves a little more. Left and right are
    // compared with the same figure, as are front and back.
    EXPECT_NEAR(sx, std::stod(turned.first), 0.006);
    EXPECT_NEAR(ex, std::stod(turned.first), 0.006);
    EXPECT_NEAR(sy, std::stod(turned.second), 0.006);
    EXPECT_NEAR(ey, std::stod(turned.second), 0.006);
}

TEST_F(OperationSheetPagesDialog, ANegativeFreeMovementHeightKeepsTheSheetOpen)
{
    operation->SetFreeMovementHeight(5.0);
    // Direction 0 is the starting point so that the 2 found at the end can only come from the
    // click on the climb button.
    operation->SetDirection(0);
    bool stayed = false, onMovement = false, focused = false;
    const int result = InSheet(5, [&](wxDialog& sheet) {
        auto* climb = Find<wxRadioButton>(sheet, "IDC_CLIMB");
        kxtest::Click(climb);
        ASSERT_TRUE(kxtest::WaitFor([&] { return climb->GetValue(); }));
        auto* height = Find<wxTextCtrl>(sheet, "IDC_FREE_HEIGHT");
        height->ChangeValue("");
        ASSERT_TRUE(kxtest::ClickAndType(height, "-1"));
        // Leaves the Movement page before OK, so that finding page 5 selected again later is the
        // sheet's own doing.
        BookOf(sheet)->SetSelection(0);
        kxtest::Click(sheet.FindWindow(wxID_OK));
        stayed = kxtest::WaitFor([&] { return !ui.shown().empty(); });
        // The condition is never true, so this lets events run for the whole time. A sheet that
        // closed late, or a second warning, would show up in the checks that follow.
        kxtest::WaitFor([] { return false; }, 300);
        stayed = stayed && sheet.IsModal();
        onMovement = kxtest::WaitFor([&] { return BookOf(sheet)->GetSelection() == 5; });
        focused = kxtest::WaitFor([&] { return wxWindow::FindFocus() == height; });
        // Replaces the refused value with a valid one, so the second OK can close the sheet. The
        // field is read on OK, so no text event is needed.
        height->ChangeValue("3");
        End(sheet, wxID_OK);
    });
    EXPECT_EQ(result, wxID_OK);
    EXPECT_TRUE(stayed);
    EXPECT_TRUE(onMovement);
    EXPECT_TRUE(focused);
    int warned = 0;
    // Counts the exact text instead of the whole list, so other messages do not disturb the
    // result. The second OK must not add to it.
    for (const auto& shown : ui.shown())
        warned += shown.text == "Free movement height should be\nequal to or larger than 0." ? 1 : 0;
    EXPECT_EQ(warned, 1) << "once, with the other pages' checks";
    EXPECT_DOUBLE_EQ(operation->GetFreeMovementHeight(), 3.0);
    // The climb button was clicked before the refused OK, so this also shows that the refusal did
    // not lose the other entries of the page.
    EXPECT_EQ(operation->GetDirection(), 2);
}

TEST_F(OperationSheetPagesDialog, FeedPercentagesOutsideTheirRangeKeepTheSheetOpen)
{
    // The percentages count where the postprocessor writes feed rates.
    kx::PostProcessor post;
    machine.SetPostProcessor(&post);
    // A precondition: if the feed rate were not used, the percentages would not be checked and the
    // clicks on OK would simply close the sheet.
    ASSERT_TRUE(operation->PostProcessorUsesFeedrate());
    operation->SetPlungeRate(40);
    bool open = true;
    const int result = InSheet(5, [&](wxDialog& sheet) {
        for (const char* field : {"IDC_PLUNGE", "IDC_CHIPLOAD"})
            for (const char* bad : {"0", "101"}) {
                auto* text = Find<wxTextCtrl>(sheet, field);
                text->ChangeValue(bad);
                // The count is taken before the click because the messages of earlier rounds stay
                // in the list. Only a growing list shows that this value was refused.
                const std::size_t before = ui.shown().size();
                kxtest::Click(sheet.FindWindow(wxID_OK));
                EXPECT_TRUE(kxtest::WaitFor([&] { return ui.shown().size() > before; })) << field << " " << bad;
                open = open && sheet.IsModal();
                EXPECT_TRUE(kxtest::WaitFor([&] { return wxWindow::FindFocus() == text; })) << field;
                // The field is made valid again before the next round, so one field at most is
                // wrong at a time and the focus check names the right one.
                text->ChangeValue("50");
            }
        End(sheet, wxID_OK);
    });
    // Detached here because the machine belongs to the fixture and lives longer than the local
    // postprocessor.
    machine.SetPostProcessor(nullptr);
    EXPECT_EQ(result, wxID_OK);
    EXPECT_TRUE(open);
    for (const auto& shown : ui.shown())
        EXPECT_EQ(shown.text, "Please enter an integer between 1 and 100.");
    // Two fields with two bad values each give four messages. The final OK, with 50 in both
    // fields, adds none.
    EXPECT_EQ(ui.shown().size(), 4u);
    EXPECT_EQ(operation->GetPlungeRate(), 50);
    // The IDC_CHIPLOAD field is the one that ends up in the start rate.
    EXPECT_EQ(operation->GetStartRate(), 50);
}

TEST_F(OperationSheetPagesDialog, CancelRestoresTheStepsOfTheLastApply)
{
    // The steps are cleared at the start of each pass, and both passes do the same in the chain
    // dialog. They differ only in the button that ends the sheet.
    for (const int button : {wxID_CANCEL, wxID_OK}) {
        SCOPED_TRACE(button);
        *operation->GetNCSteps() = OperationChainLink();
        InSheet(6, [&](wxDialog& sheet) {
            wxWindow* settings = sheet.FindWindow(XRCID("IDC_CHAIN_SETTINGS"));
            ASSERT_NE(settings, nullptr);
            RunNested(sheet, settings, [&](wxDialog& chain) {
                // The dialog grows once on screen: the box is clicked where
                // it ends up.
                auto* warning = Find<wxStaticText>(chain, "IDC_WARNING_TEXT");
                // The result is not checked: if the warning does not get its full height in time,
                // the script goes on. The draw wait after it makes sure the box is clicked at its
                // final place.
                kxtest::WaitFor([&] {
                    warning->InvalidateBestSize();
                    return warning->GetSize().y >= warning->GetBestSize().y;
                });
                kxtest::WaitUntilDrawn(&chain);
                auto* box = Find<wxCheckBox>(chain, "IDC_POST_USER");
                ASSERT_NE(box, nullptr);
                kxtest::Click(box);
                auto* text = Find<wxTextCtrl>(chain, "IDC_POST_USER_TEXT");
                ASSERT_TRUE(kxtest::WaitFor([&] { return text->IsEnabled(); }));
                // The text is set only after its field was enabled by the box, since an entry
                // counts together with the ticked box.
                text->ChangeValue("M8");
                // The chain dialog is confirmed in both passes, so its result reaches the sheet
                // each time, and the sheet's own button decides whether it stays.
                PressOk(chain);
            });
            End(sheet, button);
        });
        // After OK the operation has "M8". After Cancel it is back at the empty text from the
        // start of the pass, as nothing was applied in between.
        EXPECT_EQ(operation->GetNCSteps()->GetPostStep()->UserDefined, button == wxID_OK ? "M8" : "");
    }
}

} // namespace

namespace {

// The bitmap operation's full sheet with a picture, and its settings sheet
// over it.
class BitmapSheetsDialog : public OperationSheetDialog {
protected:
    // This static function hides the one of the base class, so the base version must be called by
    // name; otherwise the templates of the 3D sheet would not be loaded.
    static void SetUpTestSuite()
    {
        OperationSheetDialog::SetUpTestSuite();
        ASSERT_TRUE(wxXmlResource::Get()->Load(KX_SOURCE_DIR "/resources/kernel/xrc/BitmapOperationPages.xrc"));
    }
    void SetUp() override
    {
        OperationSheetDialog::SetUp();
        // The decoder must be in place before LoadBitmap further down. It is a global pointer to a
        // member of this fixture.
        SetThePictureDecoder(&decoder);
        bitmap = part->AddOperationBitmap(&cutter);
        // The picture is 60 by 30 pixels with one grey value of 128 throughout, so the data vector
        // has 1800 entries.
        const auto bytes = kxtest::MakeGreyBmp(60, 30, std::vector<std::uint8_t>(60 * 30, 128), 11811);
        kxtest::WriteFileBytes(dir / "grey.bmp", std::string(bytes.begin(), bytes.end()));
        ASSERT_EQ(bitmap->LoadBitmap((dir / "grey.bmp").string()), BitmapLoaded);
    }
    // Runs before the members are destroyed, so the global pointer does not outlast the decoder.
    void TearDown() override { SetThePictureDecoder(nullptr); }

    kxtest::TempDir dir;
    kxtest::BmpTestDecoder decoder;
    OperationBitmap* bitmap = nullptr;
};

// Each sheet gives back the calculation flag it found when it opened: the
// settings sheet the full sheet's (held after an Apply), the full sheet
// the one from before it.
TEST_F(BitmapSheetsDialog, TheSettingsSheetOverTheFullSheetRestoresTheFlagEachFound)
{
    struct Case {
        const char* name;
        int atOpen;  // the flag when the full sheet opens
        bool apply;  // in the full sheet before the settings
        int found;   // by the settings sheet
    };
    // In the second case the full sheet opens at 0, Apply raises the flag to 1, the settings sheet
    // finds 1 and leaves 1, and the end of the full sheet brings back 0. In the third the flag is
    // 1 all the way through.
    const Case cases[] = {
        {"nothing applied", 0, false, 0},
        {"applied first", 0, true, 1},
        {"opened while held", 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalculationSuspended = static_cast<std::uint8_t>(c.atOpen);
        // Neither value can be -1 in a real run, so a script that did not get as far as reading
        // the flag fails the comparison.
        int underSettings = -1, afterSettings = -1;
        bool settingsShown = false;
        {
            // The inner scope ends the sheet's life before the flag is compared with its value at
            // opening.
            CDlgBitmapOperationSheet sheet(*bitmap, nullptr, false, CDlgBitmapOperationSheet::kFull, 0, nullptr);
            kxtest::RunModal([&] { return sheet.DoModal(); }, [&](wxDialog& shown) {
                if (c.apply) {
                    auto* name = Find<wxTextCtrl>(shown, "IDC_NAME");
                    ASSERT_NE(name, nullptr);
                    // SetValue sends a text event, unlike ChangeValue. The sheet needs that event
                    // to notice the change and enable Apply.
                    name->SetValue("renamed");
                    wxWindow* apply = shown.FindWindow(wxID_APPLY);
                    ASSERT_TRUE(kxtest::WaitFor([&] { return apply->IsEnabled(); }));
                    kxtest::Click(apply);
                    // Apply becomes disabled again once it is done, which is the sign that the
                    // flag may now be read.
                    ASSERT_TRUE(kxtest::WaitFor([&] { return !apply->IsEnabled(); }));
                }
                wxWindow* settings = shown.FindWindow(XRCID("IDC_BITMAP_SETTINGS"));
                ASSERT_TRUE(settings && settings->IsEnabled());
                RunNested(shown, settings, [&](wxDialog& over) {
                    settingsShown = over.GetTitle() == "Bitmap Settings";
                    // Read while the settings sheet is open and before its OK, so this is the flag
                    // as it stands under that sheet.
                    underSettings = CalculationSuspended.load();
                    PressOk(over);
                });
                // RunNested has returned, so the full sheet is the active dialog again, and it is
                // still open: this is the flag between the two endings.
                afterSettings = CalculationSuspended.load();
                kxtest::Click(shown.FindWindow(wxID_CANCEL));
                EXPECT_TRUE(kxtest::WaitFor([&] { return !shown.IsModal(); }));
            });
        }
        EXPECT_TRUE(settingsShown);
        EXPECT_EQ(underSettings, c.found);
        EXPECT_EQ(afterSettings, c.found) << "the settings sheet gives back what it found";
        EXPECT_EQ(int(CalculationSuspended.load()), c.atOpen) << "the full sheet gives back what it found";
    }
    // Each case ended with Cancel, so the new name can only have come through the Apply of the
    // second case.
    EXPECT_EQ(bitmap->GetName(), "renamed") << "the Apply reached the operation";
}

// The General page of either sheet offers the distance, with its label and
// unit, only to a strategy that steps by it: a contour does not.
TEST_F(BitmapSheetsDialog, TheGeneralPageOffersTheDistanceOnlyWhereTheStrategyStepsByIt)
{
    // Four combinations: each of the two sheets with a contour and with a block strategy, so the
    // rule is checked in both directions for both.
    for (const bool ofBitmap : {false, true})
        for (const bool contour : {false, true}) {
            SCOPED_TRACE(std::string(ofBitmap ? "bitmap" : "3D") + (contour ? ", contour" : ", block X"));
            // A reference to the common base lets one line set the strategy for either operation.
            // It has to be set before the sheet is constructed below.
            Operation& shownOperation = ofBitmap ? *bitmap : *operation;
            shownOperation.SetStrategy(contour ? Strategy_Contour : Strategy_BlockX);
            // Held by the common base class so that one script serves both kinds of sheet. The
            // pointer is local to the pass, so the sheet is destroyed before the next one is made.
            std::unique_ptr<CKXPropertySheet> sheet;
            if (ofBitmap)
                sheet = std::make_unique<CDlgBitmapOperationSheet>(*bitmap, nullptr, false,
                                                                   CDlgBitmapOperationSheet::kFull, 0, nullptr);
            else
                sheet = std::make_unique<CDlgOperationSheet>(*operation, nullptr, false, 0, nullptr);
            kxtest::RunModal([&] { return sheet->DoModal(); }, [&](wxDialog& shown) {
                for (const char* name : {"IDC_DISTANCE_LABEL", "IDC_UNIT_1"}) {
                    // Looked up as a plain window because only its presence and its enabled state
                    // matter, whatever type of control it is.
                    wxWindow* control = Find<wxWindow>(shown, name);
                    ASSERT_NE(control, nullptr) << name;
                    EXPECT_EQ(control->IsEnabled(), !contour) << name;
                }
                kxtest::Click(shown.FindWindow(wxID_CANCEL));
                EXPECT_TRUE(kxtest::WaitFor([&] { return !shown.IsModal(); }));
            });
        }
}

} // namespace
