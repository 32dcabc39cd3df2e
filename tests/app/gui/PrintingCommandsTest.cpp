// Printing and the clipboard from the program's menu with the kernel built
// beside it: the views' picture on the clipboard, the print preview's page
// drawn as the preview draws it, and a preview the kernel cannot prepare
// told instead of shown blank.
#include <gtest/gtest.h>

#include "ProgramWithKernel.h"

#include <wx/clipbrd.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/print.h>

#include "app/DrawFrame.h"
#include "app/KxPrintout.h"
#include "common/MessageTarget.h"

namespace {

using kxtest::ProgramWithKernel;

bool IsWhite(const wxImage& image, int x, int y)
{
    return image.GetRed(x, y) > 240 && image.GetGreen(x, y) > 240 && image.GetBlue(x, y) > 240;
}

// The shown print preview frame, or null.
wxPreviewFrame* ShownPreview()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* preview = dynamic_cast<wxPreviewFrame*>(window); preview && preview->IsShown())
            return preview;
    return nullptr;
}

// No preview frame, shown or hidden, is left.
bool NoPreviewFrameLeft()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (dynamic_cast<wxPreviewFrame*>(window))
            return false;
    return true;
}

TEST_F(ProgramWithKernel, CopyImagePutsTheViewsOnTheClipboard)
{
    const wxRect area = main->DrawFrame()->GetViewArea();
    ASSERT_GT(area.width, 0);
    main->RunCommand(57634);
    wxBitmapDataObject data;
    ASSERT_TRUE(kxtest::WaitFor([&] {
        wxClipboardLocker open;
        return !!open && wxTheClipboard->IsSupported(wxDF_BITMAP);
    }));
    {
        wxClipboardLocker open;
        ASSERT_TRUE(!!open);
        ASSERT_TRUE(wxTheClipboard->IsSupported(wxDF_BITMAP));
        ASSERT_TRUE(wxTheClipboard->GetData(data));
    }
    const wxImage image = data.GetBitmap().ConvertToImage();
    EXPECT_EQ(image.GetWidth(), area.width);
    EXPECT_EQ(image.GetHeight(), area.height);
    // The part in the views' colours: far from all black.
    int black = 0, coloured = 0;
    for (int y = 0; y < image.GetHeight(); y += 3)
        for (int x = 0; x < image.GetWidth(); x += 3) {
            const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            black += r + g + b < 30;
            coloured += std::max({r, g, b}) - std::min({r, g, b}) > 40;
        }
    const int samples = ((image.GetWidth() + 2) / 3) * ((image.GetHeight() + 2) / 3);
    EXPECT_LT(black, samples / 10);
    EXPECT_GT(coloured, samples / 50);
}

TEST_F(ProgramWithKernel, AFailedCopyLeavesTheClipboardAsItWas)
{
    {
        wxClipboardLocker open;
        ASSERT_TRUE(!!open);
        ASSERT_TRUE(wxTheClipboard->SetData(new wxTextDataObject("kept")));
    }
    // An area of no size gives no picture.
    const wxRect empty(0, 0, 0, 0);
    EXPECT_FALSE(app->project.CopyImageToClipboard(0, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&empty))));
    ASSERT_FALSE(boxes.notices.empty()) << "the failure is told";
    EXPECT_EQ(boxes.notices.back().text, "The picture of the views could not be copied to the clipboard: no offscreen "
                                         "picture of the views could be made.");
    wxClipboardLocker open;
    ASSERT_TRUE(!!open);
    wxTextDataObject text;
    ASSERT_TRUE(wxTheClipboard->GetData(text));
    EXPECT_EQ(text.GetText(), "kept");
}

TEST_F(ProgramWithKernel, PrintPreviewShowsTheViewsBetweenHeaderAndFooter)
{
    main->RunCommand(57609);
    wxPreviewFrame* frame = nullptr;
    ASSERT_TRUE(kxtest::WaitFor([&] { return (frame = ShownPreview()) != nullptr; }));
    wxPrintPreviewBase* preview = frame->GetControlBar()->GetPrintPreview();
    ASSERT_TRUE(preview && preview->IsOk());
    EXPECT_EQ(preview->GetMaxPage(), 1);
    auto* printout = dynamic_cast<kx::app::KxPrintout*>(preview->GetPrintout());
    ASSERT_NE(printout, nullptr);

    // Page 1 drawn again, as the preview draws it, into a picture of about
    // 100 pixels per inch.
    int pageWidth = 0, pageHeight = 0;
    printout->GetPageSizePixels(&pageWidth, &pageHeight);
    int ppiX = 0, ppiY = 0;
    printout->GetPPIPrinter(&ppiX, &ppiY);
    ASSERT_GT(ppiX, 0);
    const int width = pageWidth * 100 / ppiX, height = pageHeight * 100 / ppiY;
    wxBitmap bitmap(width, height, 24);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        printout->SetDC(&dc);
        EXPECT_TRUE(printout->OnPrintPage(1));
        ASSERT_GT(printout->Info().resolutionX, 0);
        printout->SetDC(nullptr);
    }
    const kx::PrintInfo& info = printout->Info();
    const wxImage page = bitmap.ConvertToImage();
    // White left margin (1 inch from the paper's edge), dark header text
    // in the first fifth of an inch of the content, the part's colours in
    // the picture below it.
    const int margin = 100 - info.offsetX * 100 / info.resolutionX;
    int marked = 0;
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < margin - 5; x += 2)
            marked += !IsWhite(page, x, y);
    EXPECT_EQ(marked, 0);
    const int top = 50 - info.offsetY * 100 / info.resolutionY;
    int header = 0;
    for (int y = top; y < top + 20; ++y)
        for (int x = margin; x < margin + 300; ++x)
            header += page.GetRed(x, y) < 100;
    EXPECT_GT(header, 20);
    int coloured = 0;
    for (int y = top + 20; y < top + 300; y += 2)
        for (int x = margin; x < margin + 600; x += 2) {
            const int r = page.GetRed(x, y), g = page.GetGreen(x, y), b = page.GetBlue(x, y);
            coloured += std::max({r, g, b}) - std::min({r, g, b}) > 40;
        }
    EXPECT_GT(coloured, 500);
    frame->Close(true);
    EXPECT_TRUE(kxtest::WaitFor(NoPreviewFrameLeft));
}

TEST_F(ProgramWithKernel, APreviewTheKernelCannotPrepareIsToldAndNotShownBlank)
{
    // With no project there are no views to draw.
    ASSERT_TRUE(app->project.Close());
    const std::size_t before = ui.shown().size();
    main->RunCommand(57609);
    ASSERT_EQ(ui.shown().size(), before + 1);
    EXPECT_EQ(ui.shown().back().text, "The print preview cannot be shown: the kernel could not prepare it (no "
                                      "offscreen picture of the views could be made)");
    EXPECT_EQ(ui.shown().back().style & kx::kMsgIconMask, unsigned(kx::kMsgIconError));
    EXPECT_TRUE(kxtest::WaitFor(NoPreviewFrameLeft)) << "no preview frame is left";
    EXPECT_TRUE(main->IsEnabled()) << "the preview that went gave the main window back";

    // The kernel's printout was given back: with a project again the
    // preview comes.
    ASSERT_TRUE(app->project.New());
    ASSERT_TRUE(app->project.LoadGeometry(true, (dir / "relief.stl").string()));
    main->SendMessage(kx::WM_APP + 3, 0, 0);
    main->RunCommand(57609);
    wxPreviewFrame* frame = nullptr;
    ASSERT_TRUE(kxtest::WaitFor([&] { return (frame = ShownPreview()) != nullptr; }));
    EXPECT_EQ(ui.shown().size(), before + 1);
    frame->Close(true);
    EXPECT_TRUE(kxtest::WaitFor(NoPreviewFrameLeft));
}

} // namespace
