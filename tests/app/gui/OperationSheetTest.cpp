// The sheet of a 3D operation in the program with the kernel built beside
// it: opened by a double click in the tree and by the Edit Operation
// command, its General and Strategy pages, Apply, Apply to chain, Cancel
// and Help, and the operation chooser in front of it.
#include <gtest/gtest.h>

#include "HelpWindow.h"
#include "ScreenInput.h"
#include "ProgramWithKernel.h"
#include "TreeClicks.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>
#include <wx/uiaction.h>
#include <wx/xrc/xmlres.h>

#include "app/DrawFrame.h"
#include "app/KxTreeView.h"
#include "app/LeftPane.h"
#include "common/MessageTarget.h"

namespace {

using kxtest::ProgramWithKernel;

// Keeps the text of every message box and lets the next hook answer it.
class MessageTexts : public wxModalDialogHook {
public:
    MessageTexts() { Register(); }
    ~MessageTexts() override { Unregister(); }
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
            texts.push_back(box->GetMessage().ToStdString(wxConvUTF8));
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}
    int Count(const std::string& part) const
    {
        int count = 0;
        for (const std::string& text : texts)
            count += text.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

    std::vector<std::string> texts;
};

template <class T>
T* Find(wxWindow& root, const char* name)
{
    return dynamic_cast<T*>(root.FindWindow(XRCID(name)));
}

wxBookCtrlBase* BookOf(wxWindow& sheet)
{
    for (wxWindow* child : sheet.GetChildren())
        if (auto* book = dynamic_cast<wxBookCtrlBase*>(child))
            return book;
    return nullptr;
}

class OperationSheet : public ProgramWithKernel {
protected:
    void SetUp() override
    {
        ProgramWithKernel::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(app->project.AddOperation(0, 1), 1);
        first = Value(0, 70);
        second = Value(1, 70);
        ASSERT_NE(first, second);
        ChainFirstToSecond();
    }

    std::string Value(int operation, int id)
    {
        std::string text;
        app->project.GetProjectValueString(0, static_cast<std::int16_t>(operation), id, &text);
        return text;
    }
    int IntValue(int operation, int id)
    {
        std::int32_t value = -1;
        EXPECT_EQ(app->project.GetProjectValueInt(0, static_cast<std::int16_t>(operation), id, &value), 0) << id;
        return value;
    }

    // The project file knows chains by name: saved, the first operation
    // chained to the second, opened again.
    void ChainFirstToSecond()
    {
        const std::filesystem::path file = dir / "chained.kxj";
        ASSERT_TRUE(app->project.Save(file.string()));
        std::stringstream text;
        text << std::ifstream(file).rdbuf();
        std::string contents = text.str();
        std::string part;
        app->project.GetProjectValueString(0, 0, 1001, &part);
        for (const auto& [key, value] : {std::pair<std::string, std::string>{"ChainPart = NULL", "ChainPart = " + part},
                                         {"ChainOperation = NULL", "ChainOperation = " + second}}) {
            const std::size_t at = contents.find(key);
            ASSERT_NE(at, std::string::npos) << key;
            contents.replace(at, key.size(), value);
        }
        std::ofstream(file, std::ios::trunc) << contents;
        ASSERT_TRUE(app->project.Load(file.string()));
        main->SendMessage(kx::WM_APP + 3, 0, 0);
    }

    wxTreeCtrl& Tree() { return *main->LeftPane()->GetTreeView()->Tree(); }
    // Double-clicks the label of the operation named label, as a user opens
    // its sheet, and waits until the dialogs it opened are closed again.
    int DoubleClickAndWait(const std::string& label) { return kxtest::DoubleClickItemAndWait(Tree(), label); }
    // The inline calculation of the active part: whether the first
    // operation has its toolpath afterwards.
    bool CalculatesNow()
    {
        app->project.SetProjectValueInt(0, 0, 3020, 0);
        app->project.CalculateToolpaths(0);
        return IntValue(0, 271) == 1;
    }

    MessageTexts messages;
    std::string first, second;
};

TEST_F(OperationSheet, DoubleClickEditsNameAndStrategy)
{
    const int secondStrategy = IntValue(1, 45);
    std::vector<wxString> tabs;
    kxtest::RunModal([&] { DoubleClickAndWait(first); return 0; }, [&](wxDialog& sheet) {
        EXPECT_EQ(sheet.GetTitle(), "Operation Parameters - '" + first + "'");
        wxBookCtrlBase* book = BookOf(sheet);
        ASSERT_NE(book, nullptr);
        for (std::size_t i = 0; i < book->GetPageCount(); ++i)
            tabs.push_back(book->GetPageText(i));
        wxWindow* chain = sheet.FindWindow(2121);
        ASSERT_NE(chain, nullptr) << "the operation is in a chain";
        EXPECT_FALSE(chain->IsEnabled()) << "nothing edited yet";
        EXPECT_FALSE(sheet.FindWindow(wxID_APPLY)->IsEnabled());
        // Help of the page shown: the help book beside the kernel opens.
        EXPECT_FALSE(kxtest::HelpTitleAfter([&] { kxtest::Click(sheet.FindWindow(wxID_HELP)); }).empty());
        EXPECT_EQ(messages.Count("problem with the helpfile"), 0);

        auto* name = Find<wxTextCtrl>(sheet, "IDC_NAME");
        ASSERT_NE(name, nullptr);
        EXPECT_TRUE(kxtest::ClickAndType(name, "x"));
        EXPECT_TRUE(kxtest::WaitFor([&] { return sheet.GetTitle() == "Operation Parameters - '" + first + "x'"; }));
        EXPECT_TRUE(chain->IsEnabled());

        book->SetSelection(1);
        ASSERT_TRUE(kxtest::WaitFor([&] { return book->GetSelection() == 1; }));
        EXPECT_FALSE(kxtest::HelpTitleAfter([&] { kxtest::Click(sheet.FindWindow(wxID_HELP)); }).empty());
        auto* waterline = Find<wxRadioButton>(sheet, "IDC_STRATEGY_WATERLINE");
        ASSERT_NE(waterline, nullptr);
        kxtest::Click(waterline);
        auto* down = Find<wxRadioButton>(sheet, "IDC_WATERLINE_DOWN");
        ASSERT_TRUE(kxtest::WaitFor([&] { return down && down->IsShownOnScreen(); }));
        kxtest::Click(down);
        EXPECT_TRUE(kxtest::WaitFor([&] { return down->GetValue(); }));
        kxtest::Click(sheet.FindWindow(wxID_OK));
        EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
    });
    EXPECT_EQ(tabs, (std::vector<wxString>{"General", "Strategy", "Roughing", "Segment", "Borders", "Movement",
                                           "Advanced", "Simulation"}));
    EXPECT_EQ(Value(0, 70), first + "x");
    EXPECT_EQ(IntValue(0, 45), 5) << "waterline, top to bottom";
    EXPECT_EQ(IntValue(0, 81), 3) << "the waterline's default refinement";
    EXPECT_EQ(IntValue(1, 45), secondStrategy) << "OK leaves the chain alone";
}

TEST_F(OperationSheet, ApplyToChainCopiesOnlyWhatChangedAndCancelKeepsIt)
{
    const int secondStrategy = IntValue(1, 45);
    ASSERT_NE(secondStrategy, 2);
    bool calculatedWhileOpen = true;
    kxtest::RunModal([&] { DoubleClickAndWait(first); return 0; }, [&](wxDialog& sheet) {
        wxBookCtrlBase* book = BookOf(sheet);
        book->SetSelection(1);
        auto* block = Find<wxRadioButton>(sheet, "IDC_STRATEGY_BLOCK");
        ASSERT_NE(block, nullptr);
        kxtest::Click(block);
        wxWindow* chain = sheet.FindWindow(2121);
        ASSERT_TRUE(kxtest::WaitFor([&] { return chain->IsEnabled(); }));
        kxtest::Click(chain);
        ASSERT_TRUE(kxtest::WaitFor([&] { return !sheet.FindWindow(wxID_APPLY)->IsEnabled(); }));
        calculatedWhileOpen = CalculatesNow();
        kxtest::Click(sheet.FindWindow(wxID_CANCEL));
        EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
    });
    EXPECT_EQ(IntValue(0, 45), 2) << "Cancel after Apply keeps what was applied";
    EXPECT_EQ(IntValue(1, 45), 2) << "the chain got the new strategy";
    EXPECT_EQ(Value(1, 70), second) << "and nothing else";
    EXPECT_FALSE(calculatedWhileOpen) << "applied values suspend calculating until the sheet ends";
    EXPECT_TRUE(CalculatesNow());
}

// The pixels of a picture of the view taken with its corner at corner on
// screen that show something other than its background (its most frequent
// colour), outside the screen area away.
int DrawnPixels(const wxImage& image, const wxPoint& corner, const wxRect& away)
{
    std::map<unsigned long, int> colours;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            ++colours[(unsigned long)image.GetRed(x, y) << 16 | image.GetGreen(x, y) << 8 | image.GetBlue(x, y)];
    if (colours.empty())
        return 0;
    const auto background = std::max_element(colours.begin(), colours.end(),
                                              [](const auto& a, const auto& b) { return a.second < b.second; });
    int drawn = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (!away.Contains(corner + wxPoint(x, y)) &&
                ((unsigned long)image.GetRed(x, y) << 16 | image.GetGreen(x, y) << 8 | image.GetBlue(x, y)) !=
                    background->first)
                ++drawn;
    return drawn;
}

// The same of the view as it shows now.
int DrawnPixels(wxWindow* view, const wxRect& away)
{
    return DrawnPixels(kxtest::ScreenImage(view), view->GetScreenPosition(), away);
}

TEST_F(OperationSheet, TheViewsKeepDrawingTheSceneWhileTheSheetIsOpen)
{
    // As on a desktop, where the sheet is a window of its own beside the
    // main window.
    wxWindow* view = main->DrawFrame()->GetActiveDrawView();
    ASSERT_NE(view, nullptr);
    main->RunCommand(32802); // Zoom All: the model fills the view
    // The splash and the start's progress window go away on the window
    // manager's time, which on a loaded machine can come after the view has
    // drawn: a picture of the screen would count them as the scene. What
    // they leave on screen stays until the view draws its picture again.
    ASSERT_TRUE(kxtest::WaitFor([&] { return kxtest::NothingOver(view, main); })) << kxtest::DescribePointer();
    view->Refresh(false);
    view->Update();
    ASSERT_TRUE(kxtest::WaitFor([&] { return DrawnPixels(view, wxRect()) > 5000; }, kxtest::kDrawWaitMs));
    const wxImage scene = kxtest::ScreenImage(view);
    const wxPoint corner = view->GetScreenPosition();
    // Opened by Edit > Properties on the operation selected: the window
    // manager has moved the main window into its frame, where pointer
    // positions the program knows from before no longer hold.
    for (wxTreeItemId at = Tree().GetRootItem(); at.IsOk(); at = Tree().GetNextVisible(at))
        if (Tree().GetItemText(at).utf8_string() == first)
            Tree().SelectItem(at);
    kxtest::RunModal([&] { return main->RunCommand(33301) ? 0 : 1; }, [&](wxDialog& sheet) {
        ASSERT_TRUE(kxtest::WaitUntilDrawn(&sheet));
        EXPECT_EQ(sheet.GetTitle(), "Operation Parameters - '" + first + "'");
        // Put into the screen's lower right corner, where the window
        // manager lets it stand, the sheet leaves part of the view
        // uncovered: there the view shows the scene again, and so after a
        // redraw asked. The sheet's frame is counted as covering too.
        const wxRect screen = wxGetClientDisplayRect();
        sheet.Move(screen.GetRight() - sheet.GetSize().x, screen.GetBottom() - sheet.GetSize().y);
        ASSERT_TRUE(kxtest::WaitUntilPlaced(&sheet));
        const wxRect covered = sheet.GetScreenRect().Inflate(32);
        const int uncovered = DrawnPixels(scene, corner, covered);
        ASSERT_GT(uncovered, 2000) << "the sheet at " << covered.x << "," << covered.y << " " << covered.width
                                   << "x" << covered.height << " leaves too little of the view to tell";
        for (int redraw = 0; redraw < 2; ++redraw) {
            SCOPED_TRACE(redraw);
            if (redraw == 1) {
                view->Refresh(false);
                view->Update();
            }
            EXPECT_TRUE(
                kxtest::WaitFor([&] { return DrawnPixels(view, covered) > uncovered / 2; }, kxtest::kDrawWaitMs))
                << DrawnPixels(view, covered) << " pixels of the scene where the sheet leaves " << uncovered;
        }
        kxtest::Press(sheet.FindWindow(wxID_CANCEL));
        EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
    });
}

TEST_F(OperationSheet, TheStrategyPageShowsThePathOfTheChosenStrategy)
{
    kxtest::RunModal([&] { DoubleClickAndWait(first); return 0; }, [&](wxDialog& sheet) {
        wxBookCtrlBase* book = BookOf(sheet);
        book->SetSelection(1);
        auto* picture = Find<wxStaticBitmap>(sheet, "IDC_STRATEGY_PICTURE");
        ASSERT_NE(picture, nullptr);
        ASSERT_TRUE(kxtest::WaitFor([&] { return picture->IsShownOnScreen(); }));
        // The picture as it shows: its pixels, to tell two apart.
        const auto Shown = [&] {
            const wxBitmap bitmap = picture->GetBitmap();
            return bitmap.IsOk() ? bitmap.ConvertToImage() : wxImage();
        };
        std::vector<wxImage> seen;
        for (const char* radio : {"IDC_STRATEGY_PARALLEL", "IDC_STRATEGY_CROSSWISE", "IDC_STRATEGY_BLOCK",
                                  "IDC_STRATEGY_WATERLINE", "IDC_STRATEGY_CONTOUR", "IDC_STRATEGY_RADIAL",
                                  "IDC_STRATEGY_CIRCULAR"}) {
            SCOPED_TRACE(radio);
            auto* button = Find<wxRadioButton>(sheet, radio);
            ASSERT_NE(button, nullptr);
            kxtest::Click(button);
            ASSERT_TRUE(kxtest::WaitFor([&] { return button->GetValue(); }));
            const wxImage image = Shown();
            ASSERT_TRUE(image.IsOk());
            EXPECT_EQ(image.GetSize(), wxSize(120, 100));
            for (const wxImage& before : seen)
                EXPECT_NE(std::memcmp(before.GetData(), image.GetData(), 120 * 100 * 3), 0) << "the same picture again";
            seen.push_back(image);
        }
        // The circular strategy's spiral is a path of its own.
        auto* spiral = Find<wxCheckBox>(sheet, "IDC_CIRCULAR_SPIRAL");
        ASSERT_TRUE(spiral && spiral->IsShownOnScreen());
        kxtest::Click(spiral);
        ASSERT_TRUE(kxtest::WaitFor([&] { return spiral->GetValue(); }));
        EXPECT_TRUE(kxtest::WaitFor([&] { return Shown().IsOk() && std::memcmp(Shown().GetData(), seen.back().GetData(), 120 * 100 * 3) != 0; }));
        kxtest::Click(sheet.FindWindow(wxID_CANCEL));
        EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
    });
}

// Edit > Properties opens the sheet of the item selected in the tree, as a
// double click on it does.
TEST_F(OperationSheet, EditPropertiesOpensTheSheetOfTheSelectedItem)
{
    // Edit > Properties, then Cancel in the sheet it opens: the sheet's title.
    const auto PropertiesTitle = [&] {
        wxString title;
        kxtest::RunModal([&] { return main->RunCommand(33301) ? 0 : 1; },
                         [&](wxDialog& sheet) {
                             title = sheet.GetTitle();
                             kxtest::Click(sheet.FindWindow(wxID_CANCEL));
                             EXPECT_TRUE(kxtest::WaitFor([&] { return !sheet.IsModal(); }));
                         });
        return title;
    };
    std::string part;
    app->project.GetProjectValueString(0, 0, 1001, &part);
    const struct {
        std::string label;
        std::string title;
    } cases[] = {
        {part, "Part Parameters - '" + part + "'"},
        {second, "Operation Parameters - '" + second + "'"},
    };
    for (const auto& c : cases) {
        // The tree is placed anew after each sheet: its items are looked up again.
        wxTreeItemId item;
        for (wxTreeItemId at = Tree().GetRootItem(); at.IsOk(); at = Tree().GetNextVisible(at))
            if (Tree().GetItemText(at).utf8_string() == c.label)
                item = at;
        ASSERT_TRUE(item.IsOk()) << c.label;
        Tree().SelectItem(item);
        EXPECT_EQ(PropertiesTitle().utf8_string(), c.title);
    }
    Tree().SelectItem(Tree().GetRootItem());
    const wxString title = PropertiesTitle();
    EXPECT_TRUE(title.StartsWith("Project Parameters - '")) << title;
    EXPECT_TRUE(boxes.notices.empty()) << boxes.notices.front().text;
}

TEST_F(OperationSheet, EditOperationAsksWhichOneAndCancelOpensNoSheet)
{
    std::vector<wxString> listed;
    bool okAtFirst = true, okWhenChosen = false;
    wxString title;
    int entered = 0;
    kxtest::RunModal(
        [&] {
            const int before = kxtest::ModalDialogsEntered();
            main->RunCommand(32812);
            entered = kxtest::ModalDialogsEntered() - before;
            return 0;
        },
        [&](wxDialog& chooser) {
            title = chooser.GetTitle();
            auto* list = Find<wxListCtrl>(chooser, "IDC_OPERATION_LIST");
            ASSERT_NE(list, nullptr);
            for (long i = 0; i < list->GetItemCount(); ++i)
                listed.push_back(list->GetItemText(i));
            okAtFirst = chooser.FindWindow(wxID_OK)->IsEnabled();
            wxRect item;
            ASSERT_TRUE(list->GetItemRect(1, item));
            kxtest::ClickAt(list, item.GetPosition() + wxPoint(8, item.height / 2));
            okWhenChosen = kxtest::WaitFor([&] { return chooser.FindWindow(wxID_OK)->IsEnabled(); });
            EXPECT_EQ(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), 1);
            kxtest::Click(chooser.FindWindow(wxID_CANCEL));
            EXPECT_TRUE(kxtest::WaitFor([&] { return !chooser.IsModal(); }));
        });
    EXPECT_EQ(title, "Choose operation to edit");
    EXPECT_EQ(listed, (std::vector<wxString>{first, second}));
    EXPECT_FALSE(okAtFirst);
    EXPECT_TRUE(okWhenChosen);
    EXPECT_EQ(entered, 1) << "no sheet after Cancel";
}

} // namespace
