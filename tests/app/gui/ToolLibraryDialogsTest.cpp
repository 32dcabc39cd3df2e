// The cutter and machine libraries opened from the program's menu on the
// kernel built beside it, with a drivers folder of the test's own: the
// warning, the list, the settings dialogs and what reaches the files.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/bookctrl.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/xrc/xmlres.h>

#include "KernelFolders.h"
#include "KernelProgram.h"
#include "ModalAnswers.h"
#include "ScreenInput.h"
#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "common/RegistryHelpers.h"
#include "files/Rs274Check.h"
#include "platform/Registry.h"

namespace {

namespace fs = std::filesystem;

// Answers the kernel's message boxes from a queue (OK, or Yes, when it is
// empty) and keeps what each showed.
class Boxes : public wxModalDialogHook {
public:
    // A copy of what the box said, taken while the dialog is still alive, so that a test can look
    // at it long after the box has been answered.
    struct Shown {
        std::string text, caption;
        long style;
    };
    // wxWidgets keeps registered hooks by pointer, so the registration has to last exactly as long
    // as the object: made here and undone in the destructor. Two live hooks would both be asked.
    Boxes() { Register(); }
    ~Boxes() override { Unregister(); }
    int Enter(wxDialog* dialog) override
    {
        // Only message boxes are answered here. For any other dialog wxID_NONE tells wxWidgets to
        // show it as usual, which is how the library and settings dialogs still open for their
        // scripts.
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (!box)
            return wxID_NONE;
        // Recorded before the answer is picked, so boxes with a queued answer and boxes with the
        // default answer both end up in the list, in the order they came.
        shown.push_back({box->GetMessage().utf8_string(), box->GetTitle().utf8_string(),
                         box->GetMessageDialogStyle()});
        // Each queued answer serves one box and is then gone. Returning an id other than wxID_NONE
        // makes ShowModal return that id without putting the box on the screen.
        if (!answers.empty()) {
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        // A question with Yes and No gets Yes even when the box marks No as its default button. A
        // test that wants No, or Cancel in an OK/Cancel box, has to queue it beforehand.
        return box->GetMessageDialogStyle() & wxYES_NO ? wxID_YES : wxID_OK;
    }
    void Exit(wxDialog*) override {}
    // Looks through every box since the fixture was built, because the list is never emptied. It
    // tells that a message came at some time, not that it was the latest; for that the tests use
    // shown.back() or compare the count.
    bool Showed(const std::string& start) const
    {
        for (const Shown& s : shown)
            if (s.text.rfind(start, 0) == 0)
                return true;
        return false;
    }

    std::deque<int> answers;
    std::vector<Shown> shown;
};

// The fixture the other fixtures here derive from. SetUp starts the program on a temporary folder,
// and the helpers then drive its dialogs from scripts that run while the dialog is modal. Scripts
// nest: a script in the library may open a settings dialog with a script of its own. Message boxes
// do not need a script, as the Boxes hook answers them.
class ToolLibraries : public testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the kernel is pointed at the temporary folder first, then prepare
        // reads and writes driver files there, and only then does the program start, so it finds
        // those files from the beginning.
        kxtest::PointKernelAt(dir.path(), KX_PROGRAM_FOLDER);
        if (prepare)
            prepare();
        app = kxtest::StartOnKernel(KX_PROGRAM_FOLDER, {});
        // A fatal failure here makes googletest skip the test body, so no test goes on with a null
        // app or main. TearDown is still called.
        ASSERT_NE(app, nullptr);
        main = app->MainFrame();
    }
    void TearDown() override { kxtest::StopOnKernel(app); }

    // Runs the menu command and script in the library dialog it opens.
    void OpenLibrary(int command, const std::function<void(wxDialog&)>& script)
    {
        // RunCommand does not return until the library is closed, so the script has to run from
        // inside that modal loop. A script that leaves its dialog open would keep this call from
        // ending normally.
        kxtest::RunModal(
            [&] {
                main->RunCommand(command);
                return 0;
            },
            script);
    }
    // Presses the dialog's button as a click does and runs script in the
    // dialog it opens.
    static void PressAndRun(wxDialog& dialog, const char* button, const std::function<void(wxDialog&)>& script)
    {
        // The press blocks in the same way as a menu command, since the button's handler shows the
        // next dialog modally. Checks placed after this call therefore see the state once the
        // inner dialog has gone.
        kxtest::RunModal(
            [&] {
                Press(dialog, XRCID(button));
                return 0;
            },
            script);
    }
    static void Press(wxWindow& dialog, int id)
    {
        // The id is either a stock one such as wxID_OK or the result of XRCID. A missing button
        // ends only this function, not the script that called it, because ASSERT macros just
        // return.
        wxWindow* button = dialog.FindWindow(id);
        ASSERT_NE(button, nullptr) << id;
        kxtest::Press(button);
    }
    static void CloseWith(wxDialog& dialog, int id)
    {
        // The wait makes sure that the dialog has really accepted the button. A dialog that
        // refuses its input stays modal, and the failure then shows its title.
        Press(dialog, id);
        EXPECT_TRUE(kxtest::WaitFor([&] { return !dialog.IsModal(); })) << dialog.GetTitle();
    }
    // Sets a check box or radio button as a click does, with its event.
    template <class Control>
    static void Toggle(wxDialog& dialog, const char* name, wxEventType type)
    {
        auto* control = XRCCTRL(dialog, name, Control);
        // A click inverts a check box but can only switch a radio button on, so for
        // wxEVT_RADIOBUTTON the value is true whatever it was before.
        control->SetValue(!control->GetValue() || type == wxEVT_RADIOBUTTON);
        // SetValue changes the control without sending an event, so the dialog would not notice.
        // The event is built by hand with the id, the object and the new state, which is what
        // IsChecked reads.
        wxCommandEvent event(type, control->GetId());
        event.SetEventObject(control);
        event.SetInt(control->GetValue());
        control->GetEventHandler()->ProcessEvent(event);
    }
    static wxListBox& List(wxDialog& dialog) { return *XRCCTRL(dialog, "IDC_LIBRARY_LIST", wxListBox); }
    static std::string Selected(wxDialog& dialog)
    {
        const int i = List(dialog).GetSelection();
        // No selection gives an empty string, so callers can compare or test for empty without
        // handling wxNOT_FOUND.
        return i == wxNOT_FOUND ? std::string() : List(dialog).GetString(i).utf8_string();
    }
    static void SelectName(wxDialog& dialog, const std::string& name)
    {
        // The name has to be in the list: otherwise the selection stays where it was and the next
        // button acts on that entry. No selection event is sent either, so the tests rely on the
        // buttons reading the selection when they are pressed.
        List(dialog).SetStringSelection(wxString::FromUTF8(name));
    }
    static std::string Text(wxDialog& dialog, const char* name)
    {
        return XRCCTRL(dialog, name, wxTextCtrl)->GetValue().utf8_string();
    }
    // The field's text replaced, with the change event typing sends.
    static void Type(wxDialog& dialog, const char* name, const char* text)
    {
        XRCCTRL(dialog, name, wxTextCtrl)->SetValue(text);
    }
    std::string FileText(const std::string& name) const
    {
        // A file that does not exist gives an empty string, so a search for a line in it fails the
        // check instead of throwing.
        std::ifstream in(drivers / name);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // The order of these fields is part of the setup. drivers is built from dir and must follow
    // it, and destruction runs backwards, so app goes before the hook, the temporary folder and
    // the registry scope it works with.
    kxtest::ScopedRegistry registry;
    kxtest::TempDir dir;
    fs::path drivers = dir / "drivers";
    Boxes boxes;
    kxtest::ScriptedUserInterface ui;
    // Set in the constructors of derived fixtures and run by SetUp. It stays empty for tests that
    // need only the shipped driver files.
    std::function<void()> prepare;
    std::unique_ptr<kx::app::CKxApp> app;
    // Borrowed from app, which owns the frame; it must not be used once TearDown has stopped the
    // program.
    kx::app::CKxMainFrame* main = nullptr;
};

TEST_F(ToolLibraries, CutterLibraryAfterItsWarning)
{
    // The operation works with a cutter other than the first of the list.
    std::string name = "Flat end mill, diameter 6 mm";
    ASSERT_EQ(app->project.SetProjectValueString(0, 0, 71, &name), 0);
    main->SendMessage(kx::app::kMsgRefillTree, 0, 0);
    wxTreeCtrl& tree = *main->LeftPane()->GetTreeView()->Tree();
    wxTreeItemId operation = tree.GetRootItem();
    // Starts at the root and goes down two visible rows, so the operation is the third row of the
    // tree. IsOk then catches a tree with fewer rows.
    for (int i = 0; i < 2; ++i)
        operation = tree.GetNextVisible(operation);
    ASSERT_TRUE(operation.IsOk());
    tree.SelectItem(operation);

    // Cancel in the warning: no library.
    boxes.answers = {wxID_CANCEL};
    // Called directly and not through OpenLibrary, because with Cancel no dialog opens for a
    // script to run in. The box uses up the queued Cancel, so the next warning gets the default
    // OK.
    main->RunCommand(32832);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text.rfind("You are about to enter the Cutter Library", 0), 0u);
    EXPECT_EQ(boxes.shown[0].caption, "Warning");
    // The mask keeps only the three flags of interest, so other style bits of the box do not
    // matter.
    EXPECT_EQ(boxes.shown[0].style & (wxOK | wxCANCEL | wxICON_WARNING), wxOK | wxCANCEL | wxICON_WARNING);
    EXPECT_EQ(kxtest::ActiveModalDialog(), nullptr);

    // The warning comes up again here and is answered with OK, since the queue is empty by now.
    OpenLibrary(32832, [&](wxDialog& library) {
        EXPECT_EQ(library.GetTitle(), "Cutter Library");
        EXPECT_EQ(Selected(library), "Flat end mill, diameter 6 mm") << "the cutter of the operation selected in the tree";
        // Every name shows whole: its end tells the cutter's size.
        wxListBox& names = List(library);
        // Without this check an empty list would pass the loop below without testing a single
        // name.
        ASSERT_GT(names.GetCount(), 0u);
        for (unsigned i = 0; i < names.GetCount(); ++i)
            EXPECT_LE(names.GetTextExtent(names.GetString(i)).x, names.GetClientSize().x - 8) << names.GetString(i);

        // Two adds without renaming.
        for (const char* expected : {"nameless cutter", "nameless cutter [#2]"})
            PressAndRun(library, "IDC_LIBRARY_ADD", [&](wxDialog& settings) {
                // The first pass finds the plain name free. Its OK adds the entry, so the second
                // pass has to propose the same name with [#2], for the name and for the file
                // alike.
                EXPECT_EQ(settings.GetTitle(), "Cutter");
                EXPECT_EQ(Text(settings, "IDC_CUTTER_NAME"), expected);
                EXPECT_EQ(Text(settings, "IDC_CUTTER_FILE_NAME"), expected);
                CloseWith(settings, wxID_OK);
            });
        EXPECT_TRUE(fs::exists(drivers / "nameless cutter.ctr"));
        EXPECT_TRUE(fs::exists(drivers / "nameless cutter [#2].ctr"));
        EXPECT_EQ(Selected(library), "nameless cutter [#2]");

        // A copy proposes a free name; a ball with a flat tip as wide as
        // the cutter passes, and the preview draws it in red.
        SelectName(library, "Flat end mill, diameter 6 mm");
        PressAndRun(library, "IDC_LIBRARY_COPY", [&](wxDialog& settings) {
            // The two names are counted up from different sources: the entry is called \"Flat end
            // mill, diameter 6 mm\" while its file is \"Flat 6mm\", and each gets its own [#2].
            EXPECT_EQ(Text(settings, "IDC_CUTTER_NAME"), "Flat end mill, diameter 6 mm [#2]");
            EXPECT_EQ(Text(settings, "IDC_CUTTER_FILE_NAME"), "Flat 6mm [#2]");
            Toggle<wxRadioButton>(settings, "IDC_CUTTER_BALL_FLAT_TIP", wxEVT_RADIOBUTTON);
            EXPECT_TRUE(XRCCTRL(settings, "IDC_CUTTER_TIP_DIAMETER", wxWindow)->IsEnabled());
            wxWindow* preview = settings.FindWindow(XRCID("IDC_CUTTER_PREVIEW"));
            ASSERT_NE(preview, nullptr);
            // The pixels are read from the screen, so the preview must have been painted once
            // before an image of it means anything.
            kxtest::WaitUntilDrawn(preview);
            int red = 0;
            EXPECT_TRUE(kxtest::WaitFor([&] {
                // Drawn again each time round: a paint lost under load is not waited for.
                preview->Refresh();
                // Refresh only marks the window as needing paint; Update paints it at once, so the
                // image taken next shows the current state.
                preview->Update();
                const wxImage image = kxtest::ScreenImage(preview);
                // Counted anew in each round, or the rounds would add up and a few stray pixels
                // could reach the limit. The variable lives outside the lambda so that the failure
                // message can print the last count.
                red = 0;
                // A pixel counts when red is above 200 and green and blue are both below 80. Light
                // grey such as 220, 220, 220 fails on green and blue, so the background cannot be
                // taken for red. More than 20 such pixels are required.
                for (int y = 0; y < image.GetHeight(); ++y)
                    for (int x = 0; x < image.GetWidth(); ++x)
                        red += image.GetRed(x, y) > 200 && image.GetGreen(x, y) < 80 && image.GetBlue(x, y) < 80;
                return red > 20;
            })) << red << " red pixels";
            // A free length of 0 is refused with its message and field.
            Type(settings, "IDC_CUTTER_FREE_LENGTH", "0");
            // The count is taken before the press, so the wait can tell the new box from those
            // already recorded.
            const std::size_t before = boxes.shown.size();
            Press(settings, wxID_OK);
            EXPECT_TRUE(kxtest::WaitFor([&] { return boxes.shown.size() > before; }));
            EXPECT_EQ(boxes.shown.back().text, "The free length should be above 0.");
            EXPECT_TRUE(settings.IsModal());
            // Polled, as the focus may move only after the message box has been dealt with.
            EXPECT_TRUE(kxtest::WaitFor(
                [&] { return wxWindow::FindFocus() == XRCCTRL(settings, "IDC_CUTTER_FREE_LENGTH", wxWindow); }));
            CloseWith(settings, wxID_CANCEL);
        });
        EXPECT_FALSE(fs::exists(drivers / "Flat 6mm [#2].ctr")) << "Cancel keeps nothing";

        // Remove asks with No as the default, and deletes the file.
        SelectName(library, "nameless cutter [#2]");
        // The hook answers Yes although the box has No as its default, so the removal goes ahead
        // and the checks below can look for the missing file and entry.
        Press(library, XRCID("IDC_LIBRARY_REMOVE"));
        EXPECT_EQ(boxes.shown.back().text, "Do you really want to remove this cutter?\n'nameless cutter [#2]'");
        EXPECT_TRUE(boxes.shown.back().style & wxNO_DEFAULT);
        EXPECT_FALSE(fs::exists(drivers / "nameless cutter [#2].ctr"));
        EXPECT_EQ(List(library).FindString("nameless cutter [#2]"), wxNOT_FOUND);

        // The operation's cutter stays.
        SelectName(library, "Flat end mill, diameter 6 mm");
        Press(library, XRCID("IDC_LIBRARY_REMOVE"));
        EXPECT_EQ(boxes.shown.back().text.rfind("This cutter is currently in use by an operation.", 0), 0u);
        EXPECT_TRUE(fs::exists(drivers / "Flat 6mm.ctr"));

        // A file that cannot be written: no entry.
        fs::create_directories(drivers / "nameless cutter [#2].ctr" / "inside");
        // The [#2] name is free again after the removal, so this add proposes it. A folder now
        // stands at the path of its file, and the folder inside keeps it from being empty, so the
        // file cannot be written over it.
        PressAndRun(library, "IDC_LIBRARY_ADD", [&](wxDialog& settings) { CloseWith(settings, wxID_OK); });
        EXPECT_TRUE(boxes.Showed("Unable to add cutter."));
        EXPECT_EQ(List(library).FindString("nameless cutter [#2]"), wxNOT_FOUND);

        // The box starts out checked, so one toggle clears it. The value is written when the
        // library is left with OK, and the check after the dialog reads it back.
        Toggle<wxCheckBox>(library, "IDC_LIBRARY_WARNING", wxEVT_CHECKBOX);
        EXPECT_FALSE(XRCCTRL(library, "IDC_LIBRARY_WARNING", wxCheckBox)->GetValue());
        CloseWith(library, wxID_OK);
    });
    // Written by the kernel: read past what this side keeps of the store.
    kx::ResetRegistryCache();
    // The default of -1 tells a value that is missing from a stored 0.
    EXPECT_EQ(kx::KernelProfile().GetInt("Settings", "ShowWarningOnOpenCutterLib", -1), 0);

    // The count covers all message boxes, so the second opening has to come without any box at
    // all, not just without this warning.
    const std::size_t before = boxes.shown.size();
    OpenLibrary(32832, [&](wxDialog& library) {
        EXPECT_EQ(library.GetTitle(), "Cutter Library");
        CloseWith(library, wxID_OK);
    });
    EXPECT_EQ(boxes.shown.size(), before) << "no warning any more";
}

TEST_F(ToolLibraries, MachineLibraryEditsReachTheMachineFiles)
{
    OpenLibrary(32830, [&](wxDialog& library) {
        EXPECT_EQ(library.GetTitle(), "Machine Library");
        EXPECT_FALSE(Selected(library).empty()) << "the active part's machine";
        // Kept for the end of the script, where removing this machine must be refused. By then
        // another entry is selected.
        const std::string used = Selected(library);

        PressAndRun(library, "IDC_LIBRARY_ADD", [&](wxDialog& settings) {
            EXPECT_EQ(settings.GetTitle(), "Machine");
            EXPECT_EQ(Text(settings, "IDC_MACHINE_NAME"), "nameless machine");
            EXPECT_EQ(XRCCTRL(settings, "IDC_MACHINE_POSTPROCESSOR", wxChoice)->GetStringSelection(),
                      "Generic G-code (mm)");
            CloseWith(settings, wxID_OK);
        });
        // The edit below works on this machine and the last checks read its file, so there is no
        // point in going on without it.
        ASSERT_TRUE(fs::exists(drivers / "nameless machine.mch"));
        EXPECT_NE(FileText("nameless machine.mch").find("PostProcessor = Generic G-code (mm)"), std::string::npos);

        SelectName(library, "nameless machine");
        PressAndRun(library, "IDC_LIBRARY_EDIT", [&](wxDialog& settings) {
            EXPECT_FALSE(XRCCTRL(settings, "IDC_MACHINE_FILE_NAME", wxWindow)->IsEnabled());
            // The new height is typed but not saved yet. The message further down says \"currently
            // 80\", which shows that the advanced dialog works from the field and not from the
            // file.
            Type(settings, "IDC_MACHINE_AREA_Z", "80");
            PressAndRun(settings, "IDC_MACHINE_ADVANCED", [&](wxDialog& advanced) {
                EXPECT_EQ(advanced.GetTitle(), "Advanced Machine Settings");
                Toggle<wxCheckBox>(advanced, "IDC_ADVANCED_ROTATION", wxEVT_CHECKBOX);
                EXPECT_TRUE(XRCCTRL(advanced, "IDC_ADVANCED_TABLE_DISTANCE", wxWindow)->IsEnabled());
                // At Z it is refused, below it taken.
                Type(advanced, "IDC_ADVANCED_TABLE_DISTANCE", "80");
                // The table distance must lie above 0 and below the height of 80. So 80 itself is
                // refused and the dialog stays open, while 35.5 passes and lets it close.
                const std::size_t before = boxes.shown.size();
                Press(advanced, wxID_OK);
                EXPECT_TRUE(kxtest::WaitFor([&] { return boxes.shown.size() > before; }));
                EXPECT_EQ(boxes.shown.back().text.rfind("The centre-level should be larger than 0.00", 0), 0u);
                EXPECT_NE(boxes.shown.back().text.find("(currently 80)"), std::string::npos);
                Type(advanced, "IDC_ADVANCED_TABLE_DISTANCE", "35.5");
                CloseWith(advanced, wxID_OK);
            });
            CloseWith(settings, wxID_OK);
        });

        // The machine of the part stays.
        SelectName(library, used);
        Press(library, XRCID("IDC_LIBRARY_REMOVE"));
        EXPECT_EQ(boxes.shown.back().text.rfind("This machine is currently in use by a part.", 0), 0u);
        CloseWith(library, wxID_OK);
    });
    // Read once the library has been closed. The advanced values and the height were typed in two
    // different dialogs, yet all three have to be in the one machine file.
    const std::string file = FileText("nameless machine.mch");
    EXPECT_NE(file.find("HasRotationAxis = 1"), std::string::npos) << file;
    EXPECT_NE(file.find("AxisCentreLevel = 35.5"), std::string::npos) << file;
    EXPECT_NE(file.find("WorkingAreaZSize = 80"), std::string::npos) << file;
}

// A machine file that names a postprocessor the library does not hold, and
// a second postprocessor whose feed rates are in inch per minute.
class LostPostProcessor : public ToolLibraries {
protected:
    LostPostProcessor()
    {
        // Only stored here; SetUp runs it once the drivers folder is in place. The temporary
        // output streams close at the end of their statements, so the files are complete before
        // the program starts.
        prepare = [this] {
            std::ofstream(drivers / "lost.mch") << "[Korvantix Machine]\nVersion = 5.0\nName = Lost\n"
                                                   "PostProcessor = Gone\nDefaultFeedrate = 600\n";
            std::ifstream in(drivers / "Generic G-code.ppr");
            // The extra parentheses around the first iterator are needed: without them the line
            // would declare a function instead of a string.
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Replaces the first match only. The check makes a changed driver file show up as a
            // failure, where replace with npos would throw.
            auto replace = [&](const std::string& from, const std::string& to) {
                const std::size_t at = text.find(from);
                ASSERT_NE(at, std::string::npos) << from;
                text.replace(at, from.size(), to);
            };
            // The copy needs a name of its own to be a separate entry in the combo, and the
            // changed unit is what turns its feed labels into inch/min in the test.
            replace("Name = Generic G-code (mm)", "Name = Inch feeds");
            replace("DistanceUnit = 0", "DistanceUnit = 3");
            std::ofstream(drivers / "inch.ppr") << text;
        };
    }
};

TEST_F(LostPostProcessor, IsToldOnEditAndTheMachineKeepsItsNameUntilOk)
{
    OpenLibrary(32830, [&](wxDialog& library) {
        SelectName(library, "Lost");
        PressAndRun(library, "IDC_LIBRARY_EDIT", [&](wxDialog& settings) {
            // The message comes while the settings dialog is being opened, so it is already
            // recorded when this script starts. The combo then falls back to its first entry.
            EXPECT_TRUE(boxes.Showed("The postprocessor 'Gone' for this machine could not be set."));
            auto* choice = XRCCTRL(settings, "IDC_MACHINE_POSTPROCESSOR", wxChoice);
            EXPECT_EQ(choice->GetSelection(), 0);
            // The feed labels follow the combo; the numbers stay.
            choice->SetStringSelection("Generic G-code (mm)");
            // SetStringSelection sends no event, so the choice event is sent by hand; otherwise
            // the labels would keep the unit of the previous postprocessor.
            wxCommandEvent mm(wxEVT_CHOICE, choice->GetId());
            mm.SetEventObject(choice);
            choice->GetEventHandler()->ProcessEvent(mm);
            EXPECT_EQ(XRCCTRL(settings, "IDC_FEED_UNIT_1008", wxWindow)->GetLabel(), "mm/min");
            // Read while the labels say mm/min and compared after the change to inch/min. It stays
            // at the 600 of the machine file, so only the label changes and the number is not
            // converted.
            const std::string feed = Text(settings, "IDC_MACHINE_FEED_DEFAULT");
            choice->SetStringSelection("Inch feeds");
            wxCommandEvent inch(wxEVT_CHOICE, choice->GetId());
            inch.SetEventObject(choice);
            choice->GetEventHandler()->ProcessEvent(inch);
            for (const char* label : {"IDC_FEED_UNIT_1007", "IDC_FEED_UNIT_1008", "IDC_FEED_UNIT_1009"})
                EXPECT_EQ(XRCCTRL(settings, label, wxWindow)->GetLabel(), "inch/min") << label;
            EXPECT_EQ(Text(settings, "IDC_MACHINE_FEED_DEFAULT"), feed);
            EXPECT_EQ(feed, "600");
            CloseWith(settings, wxID_CANCEL);
        });
        // Leaves the library by closing its window instead of pressing OK. The file is read
        // afterwards and must still name the postprocessor that could not be found.
        library.Close();
    });
    EXPECT_NE(FileText("lost.mch").find("PostProcessor = Gone"), std::string::npos)
        << "Cancel keeps the name the machine names";
}

// Twelve postprocessors whose names sort before the shipped one, so that
// the one the active part's machine uses is the thirteenth of the list, and
// eight after it.
class PostProcessorLibrary : public ToolLibraries {
protected:
    PostProcessorLibrary()
    {
        prepare = [this] {
            std::ifstream in(drivers / "Generic G-code.ppr");
            const std::string generic((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            const std::string name = "Name = Generic G-code (mm)";
            // Checked once before the loop, because each round searches the same text again and
            // replace throws when it is given npos.
            ASSERT_NE(generic.find(name), std::string::npos);
            for (int i = 1; i <= 20; ++i) {
                // The leading zero makes the order of the text the order of the numbers: without
                // it \"A 10\" would sort before \"A 2\". The numbers run on across the letters,
                // from \"A 01\" to \"A 12\" and then \"Z 13\" to \"Z 20\".
                const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
                const std::string letter = i <= 12 ? "A" : "Z";
                std::string text = generic;
                text.replace(text.find(name), name.size(), "Name = " + letter + " " + number);
                // One entry gets a factor with ten decimals. The add and copy test opens \"A 12\"
                // and leaves with OK, then compares the whole file to see that no digit was lost.
                if (i == 12) {
                    const std::string factor = "YFactor = 1.000000";
                    text.replace(text.find(factor), factor.size(), "YFactor = 0.1234567891");
                }
                std::ofstream(drivers / (letter == "A" ? "a" + number + ".ppr" : "z" + number + ".ppr")) << text;
            }
            // Read when SetUp runs prepare, not when this constructor stores it. A derived fixture
            // can therefore set warningOff in its own constructor, which runs later.
            if (warningOff)
                kx::KernelProfile().WriteInt("Settings", "ShowWarningOnOpenPPLib", 0);
        };
    }
    // The text replaced as a user does: into the field, its text deleted
    // and the new text typed.
    static void Retype(wxDialog& dialog, const char* name, const std::string& text)
    {
        auto* field = XRCCTRL(dialog, name, wxTextCtrl);
        ASSERT_NE(field, nullptr) << name;
        // Into the field as the Tab key takes a user there.
        field->SetFocus();
        // Simulated keys go to whatever window has the focus, so typing before the field has it
        // would put the text somewhere else.
        ASSERT_TRUE(kxtest::WaitFor([&] { return field->HasFocus(); })) << name;
        // With the caret at the end each backspace removes one character. The number of presses is
        // fixed from the length at the start, so the loop ends even if a key gets lost, and the
        // wait after it notices leftovers.
        kxtest::PressKeyAndWait(WXK_END);
        for (std::size_t n = field->GetValue().length(); n > 0; --n)
            kxtest::PressKeyAndWait(WXK_BACK);
        ASSERT_TRUE(kxtest::WaitFor([&] { return field->GetValue().empty(); })) << name;
        wxUIActionSimulator().Text(text.c_str());
        // The typed keys arrive through the event loop, so the text is compared until it is
        // complete. On failure the message shows what the field holds instead.
        ASSERT_TRUE(kxtest::WaitFor([&] { return field->GetValue().utf8_string() == text; }))
            << name << ": " << field->GetValue();
    }
    // The page's check box clicked, with its event.
    static void ClickBox(wxWindow& page, const char* name)
    {
        // Searched for within the given page and not the whole sheet, because pages can share a
        // control name, as they do with IDC_PP_EXAMPLE. A search from the sheet could find the one
        // on another page.
        auto* box = dynamic_cast<wxCheckBox*>(page.FindWindow(XRCID(name)));
        ASSERT_NE(box, nullptr) << name;
        box->SetValue(!box->GetValue());
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(box->GetValue());
        box->GetEventHandler()->ProcessEvent(event);
    }
    static std::string Example(wxWindow& page)
    {
        auto* example = dynamic_cast<wxStaticText*>(page.FindWindow(XRCID("IDC_PP_EXAMPLE")));
        // A page without this label gives an empty string, so a test that expects an example fails
        // on the text rather than on a null pointer.
        return example ? example->GetLabel().utf8_string() : std::string();
    }

    bool warningOff = false;
};

TEST_F(PostProcessorLibrary, EditFromTheMenuReachesTheFileAndTheNcProgram)
{
    OpenLibrary(32831, [&](wxDialog& library) {
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text.rfind("You are about to enter the Postprocessor Library", 0), 0u);
        EXPECT_EQ(boxes.shown[0].caption, "Warning");
        EXPECT_EQ(library.GetTitle(), "PostProcessor Library");
        EXPECT_EQ(library.FindWindow(wxID_CANCEL), nullptr);
        EXPECT_EQ(Selected(library), "Generic G-code (mm)") << "the postprocessor of the active part's machine";
        // Counted from 0: the twelve \"A\" entries take 0 to 11, so the shipped one is at 12. With
        // row 8 at the top the list shows four entries above it, and the \"Z\" entries below leave
        // room to scroll that far.
        EXPECT_EQ(List(library).GetSelection(), 12);
        // The first row shown whole; GTK leaves a sliver of the row above.
        EXPECT_TRUE(kxtest::WaitFor([&] { return List(library).HitTest(wxPoint(10, 5)) == 8; }))
            << List(library).HitTest(wxPoint(10, 5));

        PressAndRun(library, "IDC_LIBRARY_EDIT", [&](wxDialog& sheet) {
            EXPECT_EQ(boxes.shown.size(), 1u) << "the project uses it: no warning";
            EXPECT_EQ(sheet.GetTitle(), "PostProcessor");
            EXPECT_EQ(Text(sheet, "IDC_PP_NAME"), "Generic G-code (mm)");
            EXPECT_EQ(Text(sheet, "IDC_PP_FILE_NAME"), "Generic G-code");
            EXPECT_FALSE(XRCCTRL(sheet, "IDC_PP_FILE_NAME", wxWindow)->IsEnabled()) << "an entry keeps its file";
            // Every frame of the first page is wide enough for its caption.
            int frames = 0;
            // Frames on pages that are not in front are skipped, as they are not shown on the
            // screen. The count afterwards makes sure that the loop has really measured some.
            for (wxWindow* window : kxtest::WindowsOf(&sheet))
                if (auto* frame = dynamic_cast<wxStaticBox*>(window); frame && frame->IsShownOnScreen()) {
                    ++frames;
                    EXPECT_GT(frame->GetSize().GetWidth(), frame->GetTextExtent(frame->GetLabel()).GetWidth() + 16)
                        << frame->GetLabel();
                }
            EXPECT_GE(frames, 4);
            wxBookCtrlBase* book = kxtest::BookOf(&sheet);
            ASSERT_NE(book, nullptr);
            const char* captions[] = {"General", "Start/End", "Movement", "Rapid", "Feedrate", "Spindlespeed",
                                      "Tool Change"};
            ASSERT_EQ(book->GetPageCount(), std::size(captions));
            for (std::size_t i = 0; i < std::size(captions); ++i) {
                EXPECT_EQ(book->GetPageText(i), captions[i]);
                // Each page is brought to the front in turn, and from the third on it must have an
                // example text. The first two pages are only checked for their captions.
                book->SetSelection(i);
                ASSERT_TRUE(kxtest::WaitFor([&] { return book->GetSelection() == static_cast<int>(i); })) << i;
                if (i >= 2) {
                    EXPECT_FALSE(Example(*book->GetPage(i)).empty()) << captions[i];
                }
            }
            EXPECT_EQ(Example(*book->GetPage(4)), "\" F1\"") << "the feed value 1";

            // A number out of its range keeps the sheet on its page, with
            // a message; the size field comes on with its box.
            book->SetSelection(0);
            ASSERT_TRUE(kxtest::WaitFor([&] { return book->GetSelection() == 0; }));
            wxWindow* size = XRCCTRL(sheet, "IDC_PP_MAXIMUM_SIZE", wxWindow);
            EXPECT_FALSE(size->IsEnabled());
            Toggle<wxCheckBox>(sheet, "IDC_PP_SIZE_USE", wxEVT_CHECKBOX);
            ASSERT_TRUE(kxtest::WaitFor([&] { return size->IsEnabled(); }));
            // 0 is just below the lower limit of 1. The refused OK must add exactly one box and
            // leave the sheet open on its first page.
            Retype(sheet, "IDC_PP_MAXIMUM_SIZE", "0");
            const std::size_t shown = boxes.shown.size();
            Press(sheet, wxID_OK);
            ASSERT_EQ(boxes.shown.size(), shown + 1);
            EXPECT_EQ(boxes.shown.back().text, "Please enter an integer between 1 and 2147483647.");
            EXPECT_TRUE(sheet.IsModal());
            EXPECT_EQ(book->GetSelection(), 0);
            // A number within the range goes back in and the box is switched off again, so the
            // later OK is accepted and the file has to say UseMaximumOutputFilesize = 0.
            Retype(sheet, "IDC_PP_MAXIMUM_SIZE", "1024");
            Toggle<wxCheckBox>(sheet, "IDC_PP_SIZE_USE", wxEVT_CHECKBOX);
            ASSERT_TRUE(kxtest::WaitFor([&] { return !size->IsEnabled(); }));

            book->SetSelection(2);
            ASSERT_TRUE(kxtest::WaitFor([&] { return book->GetSelection() == 2; }));
            const std::string before = Example(*book->GetPage(2));
            EXPECT_NE(before.find(" X2.000"), std::string::npos) << before;
            // Only the X decimals go from 3 to 4, so X2.000 becomes X2.0000 while Y3.000 stays.
            // The example has to follow the typing without OK.
            Retype(sheet, "IDC_PP_X_DECIMALS", "4");
            EXPECT_NE(Example(*book->GetPage(2)).find(" X2.0000 Y3.000"), std::string::npos)
                << Example(*book->GetPage(2));

            // Feed rate off: its words and example go grey.
            book->SetSelection(4);
            ASSERT_TRUE(kxtest::WaitFor([&] { return book->GetSelection() == 4; }));
            wxWindow* feed = book->GetPage(4);
            // Clicked off here and on again below, so the two clicks cancel out and the saved file
            // still has ToBeUsed = 1 for the feed rate.
            ClickBox(*feed, "IDC_PP_RATE_USE");
            EXPECT_TRUE(kxtest::WaitFor([&] { return !feed->FindWindow(XRCID("IDC_PP_START_COMMAND"))->IsEnabled(); }));
            EXPECT_FALSE(feed->FindWindow(XRCID("IDC_PP_EXAMPLE"))->IsEnabled());
            EXPECT_FALSE(feed->FindWindow(XRCID("IDC_PP_TIME_UNIT"))->IsEnabled());
            ClickBox(*feed, "IDC_PP_RATE_USE");
            EXPECT_TRUE(kxtest::WaitFor([&] { return feed->FindWindow(XRCID("IDC_PP_START_COMMAND"))->IsEnabled(); }));
            CloseWith(sheet, wxID_OK);
        });
        CloseWith(library, wxID_OK);
    });
    const std::string file = FileText("Generic G-code.ppr");
    EXPECT_NE(file.find("NumberOfXDecimals = 4"), std::string::npos) << file;
    EXPECT_NE(file.find("NumberOfYDecimals = 3"), std::string::npos) << file;
    EXPECT_NE(file.find("UseMaximumOutputFilesize = 0"), std::string::npos) << file;
    // The section heading is matched together with its first line, so a ToBeUsed line from another
    // section cannot satisfy the check.
    EXPECT_NE(file.find("[Feedrate]\r\nToBeUsed = 1"), std::string::npos) << file;

    // An NC program written now has four decimals in its X words.
    const fs::path stl = dir / "relief.stl";
    fs::copy_file(KX_SOURCE_DIR "/tests/data/e2e/relief_binary.stl", stl);
    ASSERT_TRUE(app->project.LoadGeometry(true, stl.string()));
    ASSERT_TRUE(app->project.CalculateToolpaths(0));
    // CalculateToolpaths only starts the work. The program is written from its result, so the test
    // waits for the end of the calculation, with a limit of its own.
    ASSERT_TRUE(kxtest::WaitFor([&] { return !app->project.IsCalculating(); }, 120000));
    const fs::path nc = dir / "out.nc";
    app->project.SetStandardNCOutputFile(nc.string());
    ASSERT_TRUE(app->project.WriteNCProgram(0));
    // Switched off again so that the fixed output name holds for this one program only.
    app->project.DisableStandardNCOutputFile();
    std::ifstream in(nc);
    const std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int xWords = 0;
    // Goes from one X word to the next. In \" X12.3456 Y1\" the word is \"12.3456\": seven
    // characters with the point at index 2, which leaves 7 - 2 - 1 = 4 decimals. For a word at the
    // very end of the text find_first_of gives npos, and substr stops at the end by itself.
    for (std::size_t at = program.find(" X"); at != std::string::npos; at = program.find(" X", at + 2)) {
        const std::size_t end = program.find_first_of(" \r\n", at + 2);
        const std::string word = program.substr(at + 2, end - at - 2);
        const std::size_t point = word.find('.');
        ASSERT_NE(point, std::string::npos) << word;
        EXPECT_EQ(word.size() - point - 1, 4u) << word;
        ++xWords;
    }
    // Keeps the loop from passing on a program that has hardly any X words.
    EXPECT_GT(xWords, 10);
    // The interpreter needs a tool table to resolve the tools a program calls for. Beyond the exit
    // code, its output must hold a straight feed move, so a program without any cutting would
    // fail.
    kxtest::WriteFileBytes(dir / "tools.tbl", "T1 P1 D6.0 Z0 ;flat\nT2 P2 D6.0 Z0 ;ball\nT3 P3 D3.0 Z0 ;ball\n");
    const kxtest::ProcessResult check = kxtest::RunRs274((dir / "tools.tbl").string(), nc.string());
    EXPECT_EQ(check.exitCode, 0) << check.output;
    EXPECT_NE(check.output.find("STRAIGHT_FEED("), std::string::npos);
}

TEST_F(PostProcessorLibrary, AddCopyEditRemoveAndTheirMessages)
{
    // Lives outside the script because the file is compared again only after the library has been
    // closed.
    std::string untouched;
    OpenLibrary(32831, [&](wxDialog& library) {
        // Two adds without renaming.
        for (const char* expected : {"nameless postprocessor", "nameless postprocessor [#2]"})
            PressAndRun(library, "IDC_LIBRARY_ADD", [&](wxDialog& sheet) {
                EXPECT_EQ(Text(sheet, "IDC_PP_NAME"), expected);
                EXPECT_EQ(Text(sheet, "IDC_PP_FILE_NAME"), expected);
                EXPECT_TRUE(XRCCTRL(sheet, "IDC_PP_FILE_NAME", wxWindow)->IsEnabled());
                CloseWith(sheet, wxID_OK);
            });
        EXPECT_TRUE(fs::exists(drivers / "nameless postprocessor [#2].ppr"));
        EXPECT_EQ(Selected(library), "nameless postprocessor [#2]");

        // A copy of "A 01" while "A 01 [#2]" exists proposes [#3].
        SelectName(library, "A 01");
        // This first copy takes \"A 01 [#2]\". The original is then selected again, as the next
        // copy has to start from it and not from the entry left selected.
        PressAndRun(library, "IDC_LIBRARY_COPY", [&](wxDialog& sheet) { CloseWith(sheet, wxID_OK); });
        ASSERT_TRUE(fs::exists(drivers / "a01 [#2].ppr"));
        SelectName(library, "A 01");
        // A name and a file both in use are told by the file; a name in
        // use by the name; each time the sheet comes again with what the
        // user typed, until Cancel.
        std::optional<kxtest::WhenModalTitled> second, third;
        PressAndRun(library, "IDC_LIBRARY_COPY", [&](wxDialog& sheet) {
            EXPECT_EQ(Text(sheet, "IDC_PP_NAME"), "A 01 [#3]");
            EXPECT_EQ(Text(sheet, "IDC_PP_FILE_NAME"), "a01 [#3]");
            // \"A 02\" is the name of one entry and \"a03\" the file of another, so both fields
            // clash at once. Only the message about the file may appear in this round.
            Retype(sheet, "IDC_PP_NAME", "A 02");
            Retype(sheet, "IDC_PP_FILE_NAME", "a03");
            // Set up before OK is pressed, because the sheet that comes again is opened by the
            // same copy command and no call here could run a script in it. The watchers are
            // declared outside the scripts so that they outlive them.
            second.emplace("PostProcessor", [&](wxDialog& again) {
                EXPECT_TRUE(boxes.Showed("The name of the postprocessorfile is already in use."));
                EXPECT_FALSE(boxes.Showed("The name of the postprocessor is already in use."));
                EXPECT_EQ(Text(again, "IDC_PP_NAME"), "A 02");
                EXPECT_EQ(Text(again, "IDC_PP_FILE_NAME"), "a03");
                // \"a99\" is a free file name, so the next OK gets past the file and is stopped by
                // the name \"A 02\", which is still in use.
                Retype(again, "IDC_PP_FILE_NAME", "a99");
                third.emplace("PostProcessor", [&](wxDialog& last) {
                    EXPECT_TRUE(boxes.Showed("The name of the postprocessor is already in use."));
                    EXPECT_EQ(Text(last, "IDC_PP_FILE_NAME"), "a99");
                    CloseWith(last, wxID_CANCEL);
                });
                CloseWith(again, wxID_OK);
            });
            CloseWith(sheet, wxID_OK);
        });
        // The checks for the repeated sheets are inside their scripts. Had a sheet not come again,
        // they would have been skipped unnoticed, so ran is tested here.
        ASSERT_TRUE(second && second->ran);
        ASSERT_TRUE(third && third->ran);
        EXPECT_FALSE(fs::exists(drivers / "a99.ppr")) << "Cancel keeps nothing";
        EXPECT_EQ(List(library).FindString("A 01 [#3]"), wxNOT_FOUND);

        // An entry the project does not use: the warning, then the sheet.
        SelectName(library, "A 05");
        const std::size_t before = boxes.shown.size();
        PressAndRun(library, "IDC_LIBRARY_EDIT", [&](wxDialog& sheet) {
            ASSERT_EQ(boxes.shown.size(), before + 1);
            EXPECT_EQ(boxes.shown.back().text.rfind("This postprocessor is not used in your current project", 0),
                      0u);
            EXPECT_EQ(boxes.shown.back().caption, "Warning");
            EXPECT_EQ(sheet.GetTitle(), "PostProcessor");
            CloseWith(sheet, wxID_CANCEL);
        });

        // Every page shown and OK: nothing changes, not even a factor
        // finer than its field shows.
        untouched = FileText("a12.ppr");
        SelectName(library, "A 12");
        PressAndRun(library, "IDC_LIBRARY_EDIT", [&](wxDialog& sheet) {
            wxBookCtrlBase* book = kxtest::BookOf(&sheet);
            // All seven pages are shown before OK, so that filling the fields of any page and
            // taking them back cannot alter the file.
            for (int i = 0; i < 7; ++i) {
                book->SetSelection(i);
                ASSERT_TRUE(kxtest::WaitFor([&] { return book->GetSelection() == i; })) << i;
            }
            CloseWith(sheet, wxID_OK);
        });

        // Remove asks with No as the default; No keeps it.
        SelectName(library, "A 02");
        // One No for the first press. The second press finds the queue empty and gets Yes, so the
        // same entry is first kept and then removed.
        boxes.answers = {wxID_NO};
        Press(library, XRCID("IDC_LIBRARY_REMOVE"));
        EXPECT_EQ(boxes.shown.back().text, "Do you really want to remove this postprocessor?\n'A 02'");
        EXPECT_TRUE(boxes.shown.back().style & wxNO_DEFAULT);
        EXPECT_TRUE(fs::exists(drivers / "a02.ppr"));
        // Yes removes the file; the one a machine uses stays.
        Press(library, XRCID("IDC_LIBRARY_REMOVE"));
        EXPECT_FALSE(fs::exists(drivers / "a02.ppr"));
        SelectName(library, "Generic G-code (mm)");
        Press(library, XRCID("IDC_LIBRARY_REMOVE"));
        EXPECT_EQ(boxes.shown.back().text.rfind("This postprocessor is currently in use by a machine.", 0), 0u);
        EXPECT_EQ(boxes.shown.back().caption, "PostProcessor Property Error");
        EXPECT_TRUE(fs::exists(drivers / "Generic G-code.ppr"));

        // A file that cannot be written: the message, no entry.
        fs::create_directories(drivers / "nameless postprocessor [#3].ppr" / "inside");
        // With two nameless entries in the list this add proposes [#3], and a folder already
        // stands at the path of that file.
        PressAndRun(library, "IDC_LIBRARY_ADD", [&](wxDialog& sheet) { CloseWith(sheet, wxID_OK); });
        EXPECT_TRUE(boxes.Showed("Unable to add postprocessor."));
        EXPECT_EQ(List(library).FindString("nameless postprocessor [#3]"), wxNOT_FOUND);

        // Closing the window does not write the box.
        Toggle<wxCheckBox>(library, "IDC_LIBRARY_WARNING", wxEVT_CHECKBOX);
        library.Close();
        EXPECT_TRUE(kxtest::WaitFor([&] { return !library.IsModal(); }));
    });
    EXPECT_EQ(FileText("a12.ppr"), untouched);
    kx::ResetRegistryCache();
    // -1 is the default handed in, so the key is not in the store at all: the cleared box was
    // dropped when the window was closed. The same toggle followed by OK then stores 0.
    EXPECT_EQ(kx::KernelProfile().GetInt("Settings", "ShowWarningOnOpenPPLib", -1), -1);
    OpenLibrary(32831, [&](wxDialog& library) {
        Toggle<wxCheckBox>(library, "IDC_LIBRARY_WARNING", wxEVT_CHECKBOX);
        CloseWith(library, wxID_OK);
    });
    kx::ResetRegistryCache();
    EXPECT_EQ(kx::KernelProfile().GetInt("Settings", "ShowWarningOnOpenPPLib", -1), 0);
}

// A machine of the library, used by no part, on the postprocessor "A 03".
class PostProcessorOfALibraryMachine : public PostProcessorLibrary {
protected:
    PostProcessorOfALibraryMachine()
    {
        // The init-capture copies the function that the base constructor has just stored. Calling
        // the member from inside would run this new function again without end. The base part goes
        // first, so the file of \"A 03\" is written before the machine that names it.
        prepare = [this, base = prepare] {
            base();
            std::ofstream(drivers / "third.mch") << "[Korvantix Machine]\nVersion = 5.0\nName = Third\n"
                                                    "PostProcessor = A 03\nDefaultFeedrate = 600\n";
        };
    }
};

TEST_F(PostProcessorOfALibraryMachine, RenamedItWarnsAndTheMachineFileNamesItAnew)
{
    OpenLibrary(32831, [&](wxDialog& library) {
        SelectName(library, "A 03");
        PressAndRun(library, "IDC_LIBRARY_EDIT", [&](wxDialog& sheet) {
            // The machine \"Third\" refers to the postprocessor by its name, so a rename has to
            // reach that machine's file as well.
            Retype(sheet, "IDC_PP_NAME", "A 03 renamed");
            CloseWith(sheet, wxID_OK);
        });
        EXPECT_EQ(Selected(library), "A 03 renamed");
        CloseWith(library, wxID_OK);
    });
    // Counted by text, because the total number of boxes also includes the warning on opening the
    // library and possibly others.
    int warned = 0;
    for (const Boxes::Shown& shown : boxes.shown)
        if (shown.text.rfind("You changed the name of this postprocessor.", 0) == 0) {
            ++warned;
            EXPECT_EQ(shown.caption, "Warning");
        }
    EXPECT_EQ(warned, 1);
    // The search needs the whole new name, as \"PostProcessor = A 03\" alone would match the old
    // line too.
    EXPECT_NE(FileText("third.mch").find("PostProcessor = A 03 renamed"), std::string::npos) << FileText("third.mch");
}

class PostProcessorLibraryWithoutWarning : public PostProcessorLibrary {
protected:
    // Works although the base constructor has already stored prepare, since the flag is looked at
    // only when SetUp runs it.
    PostProcessorLibraryWithoutWarning() { warningOff = true; }
};

TEST_F(PostProcessorLibraryWithoutWarning, OpensAtOnce)
{
    OpenLibrary(32831, [&](wxDialog& library) {
        EXPECT_EQ(library.GetTitle(), "PostProcessor Library");
        EXPECT_FALSE(XRCCTRL(library, "IDC_LIBRARY_WARNING", wxCheckBox)->GetValue());
        CloseWith(library, wxID_OK);
    });
    // Not one message box from the start of the program to the closing of the library.
    EXPECT_TRUE(boxes.shown.empty());
}

} // namespace
