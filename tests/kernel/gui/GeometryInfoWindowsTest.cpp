// The two forms of the geometry-information window on screen, filled from
// small projects: the sheet's tabs come and go with their data, the expanded
// form fits the sections that have data, and closing either goes through
// the project object.
#include <gtest/gtest.h>

#include <wx/bookctrl.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "common/Picture.h"
#include "dialogs/project/DlgViewGeometryExpanded.h"
#include "dialogs/project/ViewGeometrySheet.h"
#include "harness/GuiTest.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "support/ScriptedUserInterface.h"
#include "support/TempDir.h"
#include "support/TestOutlines.h"
#include "support/TestPictures.h"

namespace {

using namespace kx;

struct Owner : IGeometryInfoOwner {
    void ShowHideGeometryInformation() override { ++showHides; }
    void SwitchGeometryInfoWindow() override { ++switches; }
    void SaveGeometryInfoPlacement() override { ++saves; }
    int showHides = 0, switches = 0, saves = 0;
};

class GeometryInfoWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once per suite. ExpandedForm inherits it and so loads the resources again for its
        // own suite.
        ASSERT_TRUE(wxXmlResource::Get()->Load(KX_SOURCE_DIR "/resources/kernel/xrc/ViewGeometry.xrc"));
    }
    void SetUp() override { SetThePictureDecoder(&decoder); }
    // The decoder is a member of the fixture, so the global pointer to it must be cleared before
    // the fixture is destroyed.
    void TearDown() override { SetThePictureDecoder(nullptr); }

    Part& part() { return *project.GetActivePart(); }
    Operation2D* AddContour()
    {
        // Despite its name the outline is 10 wide and 20 high, so that a swapped X and Y would
        // show: the tests expect a delta X of 10.00 and a delta Y of 20.00.
        const kxtest::TestOutline square{{{0, 0}, {10, 0}, {10, 20}, {0, 20}}, true};
        kxtest::WriteFileBytes(dir / "square.dxf", kxtest::LwPolylineDxf({square}));
        Operation2D* outline = part().AddOperation2D(&cutter);
        EXPECT_EQ(outline->LoadGeometryFile((dir / "square.dxf").string(), false, false), 0);
        return outline;
    }
    void AddBitmap()
    {
        // The 8 grey values are one for each pixel of the 4 by 2 picture, so the two sizes and the
        // count have to change together.
        const auto bytes = kxtest::MakeGreyBmp(4, 2, std::vector<std::uint8_t>(8, 128), 10000);
        kxtest::WriteFileBytes(dir / "grey.bmp", std::string(bytes.begin(), bytes.end()));
        part().AddOperationBitmap(&cutter)->LoadBitmap((dir / "grey.bmp").string());
    }
    // Turns the pointer that AddContour returned into the index DeleteOperation wants. Gives -1
    // when the part does not hold the operation.
    int IndexOf(const Operation_Base* operation)
    {
        for (int i = 0; i < part().GetNumberOfOperations(); ++i)
            if (part().GetOperation(i) == operation)
                return i;
        return -1;
    }

    kxtest::ScriptedUserInterface ui;
    kxtest::TempDir dir;
    kxtest::BmpTestDecoder decoder;
    MillingMachine machine;
    Cutter cutter;
    // The project gets the addresses of the machine and the cutter, so it is declared after them:
    // members are destroyed in reverse order, and the project goes first.
    KxProject project{"", "part", "operation", &machine, &cutter, false, nullptr};
    Owner owner;
};

// Reads the captions from the sheet's own list of pages and checks that the book control on screen
// has as many. The book is found as the parent of page 0, so the sheet needs at least one page. If
// that parent is no book its count is taken as 0, which fails the check.
std::vector<wxString> Tabs(CViewGeometrySheet& sheet)
{
    std::vector<wxString> tabs;
    for (std::size_t i = 0; i < sheet.GetPageCount(); ++i)
        tabs.push_back(sheet.GetPage(i)->GetCaption());
    auto* book = dynamic_cast<wxBookCtrlBase*>(sheet.GetPage(0)->GetParent());
    EXPECT_EQ(book ? book->GetPageCount() : 0, sheet.GetPageCount()) << "the tabs on screen";
    return tabs;
}

// Gives "<missing>" when the window has no such static text, so that a failure tells an absent
// control from an empty label.
wxString Text(wxWindow* window, const char* name)
{
    auto* text = dynamic_cast<wxStaticText*>(window->FindWindow(XRCID(name)));
    return text ? text->GetLabel() : wxString("<missing>");
}

TEST_F(GeometryInfoWindows, TheSheetsTabsFollowTheDataInTheOrderItCame)
{
    auto* sheet = new CViewGeometrySheet(owner, nullptr, 3);
    ASSERT_TRUE(sheet->Create(300));
    sheet->UpdateFromProject(project);
    const std::vector<wxString> four = {"General", "Original", "Transformed", "Part"};
    EXPECT_EQ(Tabs(*sheet), four);
    EXPECT_EQ(sheet->GetTitle(), "Geometry Information");
    EXPECT_EQ(Text(sheet->GetPage(0), "IDC_GEOM_FILEPATH"), "-");
    EXPECT_EQ(Text(sheet->GetPage(3), "IDC_GEOM_MAX_Y"), "-");
    EXPECT_GE(sheet->GetSize().GetWidth(), 300) << "as wide as the expanded form";

    // The bitmap first, then the contour: their tabs come in that order.
    AddBitmap();
    // The sheet is updated after each addition, so it meets the bitmap before there is a contour.
    // One update after both would not show which came first.
    sheet->UpdateFromProject(project);
    Operation2D* outline = AddContour();
    sheet->UpdateFromProject(project);
    std::vector<wxString> all = four;
    all.push_back("Bitmap");
    all.push_back("2D");
    EXPECT_EQ(Tabs(*sheet), all);
    // Tabs 0 to 3 are the four that are there without data, the bitmap is 4 and the contour 5.
    EXPECT_EQ(Text(sheet->GetPage(5), "IDC_GEOM_DELTA_Y"), "20.00");

    // Shown on the 2D tab when its contour goes: the tab goes with it.
    ASSERT_TRUE(sheet->SetActivePage(5));
    // The page being deleted is the active one, the case in which the sheet has to choose another
    // page itself.
    ASSERT_TRUE(part().DeleteOperation(IndexOf(outline), true));
    sheet->UpdateFromProject(project);
    all.pop_back();
    EXPECT_EQ(Tabs(*sheet), all);
    // Five tabs are left, so an active index from 0 to 4 is valid. Which of them the sheet picks
    // is left open.
    EXPECT_GE(sheet->GetActiveIndex(), 0);
    EXPECT_LT(sheet->GetActiveIndex(), 5);
    // And comes back, with its window, when a contour comes again.
    AddContour();
    sheet->UpdateFromProject(project);
    all.push_back("2D");
    EXPECT_EQ(Tabs(*sheet), all);
    EXPECT_EQ(Text(sheet->GetPage(5), "IDC_GEOM_DELTA_X"), "10.00");
    sheet->Forget();
    sheet->Destroy();
}

TEST_F(GeometryInfoWindows, TheSheetsCloseAndCloseBoxHideItThroughTheProject)
{
    // The last argument is the page to start on, checked below once the sheet is shown.
    auto* sheet = new CViewGeometrySheet(owner, nullptr, 2);
    ASSERT_TRUE(sheet->Create(300));
    sheet->UpdateFromProject(project);
    EXPECT_FALSE(sheet->IsShown()) << "made hidden";
    ASSERT_TRUE(kxtest::ShowAndWait(sheet));
    EXPECT_EQ(sheet->GetActiveIndex(), 2) << "the page the project remembers";
    EXPECT_FALSE(sheet->FindWindow(wxID_CANCEL)->IsShown());
    EXPECT_FALSE(sheet->FindWindow(wxID_APPLY)->IsShown());
    kxtest::Click(sheet->FindWindow(wxID_OK));
    // A simulated click arrives through the event loop and has to be waited for. Close() below
    // handles its event before it returns, so its count is checked at once.
    EXPECT_TRUE(kxtest::WaitFor([&] { return owner.showHides == 1; }));
    sheet->Close();
    EXPECT_EQ(owner.showHides, 2);
    EXPECT_TRUE(sheet->IsShown()) << "the project hides it, not the close";
    kxtest::Click(sheet->FindWindow(XRCID("IDC_GEOM_SWITCH")));
    EXPECT_TRUE(kxtest::WaitFor([&] { return owner.switches == 1; }));
    // wxWidgets deletes a top-level window later, from the event loop, so the save is waited for.
    // Forget() is left out here, unlike in the other tests, because this one wants the owner to be
    // told.
    sheet->Destroy();
    EXPECT_TRUE(kxtest::WaitFor([&] { return owner.saves == 1; })) << "its placement is kept as it goes";
}

class ExpandedForm : public GeometryInfoWindows {
protected:
    void SetUp() override
    {
        // The override replaces the base version, so it has to call it, or the picture decoder
        // would not be set for AddBitmap.
        GeometryInfoWindows::SetUp();
        dialog = new CDlgViewGeometryExpanded(owner, nullptr);
        ASSERT_TRUE(dialog->Create());
    }
    void TearDown() override
    {
        dialog->Forget();
        // The dialog is not deleted directly: Destroy() leaves that to wxWidgets, once its pending
        // events are done.
        dialog->Destroy();
        GeometryInfoWindows::TearDown();
    }
    wxWindow* Section(const char* name)
    {
        return dialog->FindWindow(XRCID((std::string("IDC_GEOM_SECTION_") + name).c_str()));
    }
    // Updates the dialog from the project before measuring, so each call reflects the operations
    // added so far. Some callers want only that update and ignore the result.
    int Height()
    {
        dialog->UpdateFromProject(project);
        return dialog->GetSize().GetHeight();
    }

    CDlgViewGeometryExpanded* dialog = nullptr;
};

TEST_F(ExpandedForm, SectionsWithoutDataGoAndTheWindowFitsTheRest)
{
    const int none = Height();
    EXPECT_FALSE(Section("2D")->IsShown());
    EXPECT_FALSE(Section("BITMAP")->IsShown());
    wxWindow* close = dialog->FindWindow(wxID_OK);
    const wxRect partSection = Section("PART")->GetRect();
    EXPECT_GT(close->GetPosition().y, partSection.GetBottom()) << "the buttons sit below the Part section";
    // Together with the check above, this keeps the button within 40 pixels under the section, so
    // no gap is left where the hidden sections were.
    EXPECT_LT(close->GetPosition().y, partSection.GetBottom() + 40);

    // The bitmap alone takes the 2D section's place.
    AddBitmap();
    Height();
    ASSERT_TRUE(Section("BITMAP")->IsShown());
    const int bitmapAloneY = Section("BITMAP")->GetPosition().y;
    // A contour then puts the 2D section there and the bitmap below it.
    AddContour();
    const int both = Height();
    ASSERT_TRUE(Section("2D")->IsShown());
    EXPECT_EQ(Section("2D")->GetPosition().y, bitmapAloneY);
    EXPECT_GT(Section("BITMAP")->GetPosition().y, Section("2D")->GetRect().GetBottom());
    // Each section takes its own height and its 6-pixel gap.
    const int sections = Section("2D")->GetSize().GetHeight() + Section("BITMAP")->GetSize().GetHeight() + 2 * 6;
    // Sections 100 and 80 pixels high, for instance, would have to make the window 100 + 80 + 12 =
    // 192 pixels higher than it was without them.
    EXPECT_EQ(both - none, sections);
    EXPECT_EQ(Text(dialog, "IDC_GEOM_2D_DELTA_Y"), "20.00");
    EXPECT_NE(Text(dialog, "IDC_GEOM_BITMAP_MIN_X"), "-");
}

TEST_F(ExpandedForm, CloseEscapeAndTheCloseBoxGoThroughTheProject)
{
    dialog->UpdateFromProject(project);
    ASSERT_TRUE(kxtest::ShowAndWait(dialog));
    kxtest::Click(dialog->FindWindow(wxID_OK));
    EXPECT_TRUE(kxtest::WaitFor([&] { return owner.showHides == 1; }));
    dialog->Raise();
    // Keys go to the window that has the focus, so the dialog should be active before Escape is
    // pressed. The result is ignored: if activation is not seen within the time, the test still
    // goes on to the key itself.
    kxtest::WaitFor([&] { return dialog->IsActive(); }, 2000);
    dialog->FindWindow(wxID_OK)->SetFocus();
    kxtest::PressKey(WXK_ESCAPE);
    EXPECT_TRUE(kxtest::WaitFor([&] { return owner.showHides == 2; })) << "Escape";
    dialog->Close();
    EXPECT_EQ(owner.showHides, 3) << "the close box";
    EXPECT_TRUE(dialog->IsShown()) << "the project hides it, so that its menu check follows";
    kxtest::Click(dialog->FindWindow(XRCID("IDC_GEOM_SWITCH")));
    EXPECT_TRUE(kxtest::WaitFor([&] { return owner.switches == 1; }));
}

} // namespace
