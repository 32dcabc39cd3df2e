// The file-drop edit, the file dialog's filter and default extension, and
// bitmaps drawn with a transparent background.
#include <string>
#include <tuple>

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/dnd.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "common/wx/FileAcceptEdit.h"
#include "common/wx/TransBmp.h"
#include "common/wx/XFileDialog.h"
#include "harness/GuiTest.h"

namespace {

using namespace kx;

// Gives each test a frame with a panel as parent for its controls. The frame is never shown: the
// tests call the drop target and the drawing code directly. Destroying the frame takes the panel
// and its controls with it, so the tests create controls with new and do not delete them.
class SmallControls : public testing::Test {
protected:
    void SetUp() override
    {
        frame_ = new wxFrame(nullptr, wxID_ANY, "Controls", wxPoint(20, 20), wxSize(400, 300));
        panel_ = new wxPanel(frame_);
    }
    void TearDown() override { frame_->Destroy(); }

    wxFrame* frame_ = nullptr;
    wxPanel* panel_ = nullptr;
};

TEST_F(SmallControls, DroppedFilesGiveTheEditTheFirstName)
{
    auto* edit = new CFileAcceptEdit(panel_, wxID_ANY, "before");
    // The cast checks two things at once: it gives null both when the edit has no drop target and
    // when the target is not one for files.
    auto* target = dynamic_cast<wxFileDropTarget*>(edit->GetDropTarget());
    ASSERT_NE(target, nullptr) << "the edit accepts dropped files";

    wxArrayString files;
    files.Add("/models/first part.stl");
    files.Add("/models/second.stl");
    // Called directly in place of a real drag. Of two dropped files the second is ignored and the
    // call still reports success.
    EXPECT_TRUE(target->OnDropFiles(5, 5, files));
    EXPECT_EQ(edit->GetValue(), "/models/first part.stl");

    wxArrayString longName;
    // 601 characters with the slash. A name beyond kMaxDroppedName is cut to its first characters,
    // not refused, so the drop still returns true.
    longName.Add("/" + wxString('x', 600));
    EXPECT_TRUE(target->OnDropFiles(5, 5, longName));
    EXPECT_EQ(edit->GetValue().length(), CFileAcceptEdit::kMaxDroppedName);
    EXPECT_EQ(edit->GetValue(), longName[0].Left(CFileAcceptEdit::kMaxDroppedName));

    edit->SetValue("kept");
    // An empty drop is refused and must leave the old text alone, not clear it.
    EXPECT_FALSE(target->OnDropFiles(5, 5, wxArrayString()));
    EXPECT_EQ(edit->GetValue(), "kept");
}

TEST(FileDialog, FilterLosesItsClosingEmptyPair)
{
    // Two closing bars, one or none all lead to the same form, and bars between the pairs stay.
    // For example "NC files|*.nc;*.tap|" loses just its last character.
    const std::pair<const char*, const char*> cases[] = {
        {"STL files (*.stl)|*.stl|All files (*.*)|*.*||", "STL files (*.stl)|*.stl|All files (*.*)|*.*"},
        {"NC files|*.nc;*.tap|", "NC files|*.nc;*.tap"},
        {"NC files|*.nc", "NC files|*.nc"},
        {"", ""},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(XFileDialog::WxWildcard(given), expected) << given;
}

TEST(FileDialog, OpenPatternsMatchEitherCase)
{
    // With true as second argument each letter of a pattern becomes a bracket pair, so
    // *.[dD][xX][fF] also matches PART.DXF. The descriptions, *.* and digits stay as they are:
    // *.ctr.2 keeps its ".2". Closing bars go here too.
    const std::pair<const char*, const char*> cases[] = {
        {"DXF-files (*.dxf)|*.dxf||", "DXF-files (*.dxf)|*.[dD][xX][fF]"},
        {"2D files|*.ai;*.eps|All (*.*)|*.*", "2D files|*.[aA][iI];*.[eE][pP][sS]|All (*.*)|*.*"},
        {"Tools|*.ctr.2|", "Tools|*.[cC][tT][rR].2"},
        {"", ""},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(XFileDialog::WxWildcard(given, true), expected) << given;
}

TEST(FileDialog, HasATitleUntilTheCallerNamesTheTask)
{
    EXPECT_EQ(XFileDialog(true).GetMessage(), "Open");
    EXPECT_EQ(XFileDialog(false).GetMessage(), "Save As");
}

TEST(FileDialog, StartsInTheFolderOfTheFileName)
{
    // The full path is split into folder and name, and false as first argument makes it a save
    // dialog, so wxFD_SAVE is set without being passed.
    XFileDialog dialog(false, "nc", "/tmp/programs/part.nc", wxFD_OVERWRITE_PROMPT,
                       "NC files (*.nc)|*.nc||");
    EXPECT_EQ(dialog.GetDirectory(), "/tmp/programs");
    EXPECT_EQ(dialog.GetFilename(), "part.nc");
    EXPECT_TRUE(dialog.HasFlag(wxFD_SAVE));
    // The overwrite question is the program's own, not the desktop's.
    EXPECT_FALSE(dialog.HasFlag(wxFD_OVERWRITE_PROMPT));
    EXPECT_EQ(dialog.GetWildcard(), "NC files (*.nc)|*.nc");
}

TEST(FileDialog, AddsTheDefaultExtensionOnlyToANameWithout)
{
    // Each row holds the chosen name, the default extension and the expected result. A dot counts
    // only in the last part of the path: /tmp/v1.2/out still gets .nc, while out.tap keeps its own
    // extension.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/tmp/out", "nc", "/tmp/out.nc"},
        {"/tmp/out.tap", "nc", "/tmp/out.tap"},
        {"/tmp/v1.2/out", "nc", "/tmp/v1.2/out.nc"},
        {"/tmp/out", "", "/tmp/out"},
        {"", "nc", ""}, // nothing chosen
    };
    for (const auto& [chosen, extension, expected] : cases)
        EXPECT_EQ(XFileDialog::WithDefaultExtension(chosen, extension), expected) << chosen;
}

// 4 x 3 pixels: magenta background (the top-left pixel) with two blue ones.
CTransBmp TestBitmap()
{
    wxImage image(4, 3);
    image.SetRGB(wxRect(0, 0, 4, 3), 255, 0, 255);
    // Drawn with the top-left corner at (2, 1), this pixel lands on (3, 2) and the next one on (4,
    // 3).
    image.SetRGB(1, 1, 0, 0, 255);
    image.SetRGB(2, 2, 0, 0, 255);
    return CTransBmp(wxBitmap(image));
}

wxImage DrawOnGreen(const std::function<void(wxDC&)>& draw)
{
    wxBitmap target(10, 10);
    {
        // The inner block ends the device context before the bitmap is read. A bitmap still
        // selected into a memory DC must not be used elsewhere.
        wxMemoryDC dc(target);
        dc.SetBackground(wxBrush(wxColour(0, 255, 0)));
        dc.Clear();
        draw(dc);
    }
    return target.ConvertToImage();
}

// Gives the colour as text, so that a failed check prints a readable #RRGGBB value.
wxString ColourAt(const wxImage& image, int x, int y)
{
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)).GetAsString(wxC2S_HTML_SYNTAX);
}

TEST(TransparentBitmap, BackgroundColourLetsTheTargetShowThrough)
{
    CTransBmp bitmap = TestBitmap();
    EXPECT_EQ(bitmap.GetWidth(), 4);
    EXPECT_EQ(bitmap.GetHeight(), 3);

    const wxImage transparent = DrawOnGreen([&](wxDC& dc) { bitmap.DrawTransparent(&dc, 2, 1); });
    EXPECT_EQ(ColourAt(transparent, 2, 1), "#00FF00") << "magenta shows the background";
    // Bitmap pixel (3, 1), also magenta: each pixel of that colour is left out, not just the
    // corner that defines it.
    EXPECT_EQ(ColourAt(transparent, 5, 2), "#00FF00");
    EXPECT_EQ(ColourAt(transparent, 3, 2), "#0000FF");
    EXPECT_EQ(ColourAt(transparent, 4, 3), "#0000FF");

    const wxImage opaque = DrawOnGreen([&](wxDC& dc) { bitmap.Draw(&dc, 2, 1); });
    EXPECT_EQ(ColourAt(opaque, 2, 1), "#FF00FF");
    EXPECT_EQ(ColourAt(opaque, 3, 2), "#0000FF");
    // At x = 2 the four columns cover 2 to 5, so 6 is the first one untouched.
    EXPECT_EQ(ColourAt(opaque, 6, 1), "#00FF00") << "nothing beyond the bitmap";

    // No device context: nothing happens.
    bitmap.Draw(nullptr, 0, 0);
    bitmap.DrawTransparent(nullptr, 0, 0);
}

TEST_F(SmallControls, TransparentBitmapAtAControl)
{
    // The position matters: the bitmap's corner goes to the control's (5, 6), which puts the blue
    // pixel (1, 1) at (6, 7).
    new wxStaticText(panel_, 77, "x", wxPoint(5, 6));
    CTransBmp bitmap = TestBitmap();
    const wxImage drawn = DrawOnGreen([&](wxDC& dc) { bitmap.DrawTransparentAtControl(&dc, panel_, 77); });
    EXPECT_EQ(ColourAt(drawn, 6, 7), "#0000FF");
    EXPECT_EQ(ColourAt(drawn, 5, 6), "#00FF00");

    const wxImage none = DrawOnGreen([&](wxDC& dc) { bitmap.DrawTransparentAtControl(&dc, panel_, 78); });
    // The ASSERT stops at the first wrong pixel, so a failure does not print up to 100 messages.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ASSERT_EQ(ColourAt(none, x, y), "#00FF00") << "no control 78: nothing drawn";
}

TEST(TransparentBitmap, LoadsOnlyBuiltInBitmaps)
{
    CTransBmp bitmap;
    EXPECT_FALSE(bitmap.LoadBitmap("IDB_NO_SUCH_BITMAP"));
    EXPECT_FALSE(bitmap.IsOk());
    EXPECT_FALSE(bitmap.LoadBitmap("IDD_TEST_PLAIN")) << "a dialog is no bitmap";
}

} // namespace
