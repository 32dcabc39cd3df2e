// Printing from the program's menu through GTK's print dialog, answered as a
// user answers it once it shows the chosen printer: the views' picture and
// the project report printed to a PDF file and read back with poppler-utils,
// the preview's page laid against the printed one,
// the picture sent to the test print queue, and a landscape page set-up
// turning the next printout.
#include <gtest/gtest.h>

#include "ProgramWithKernel.h"

#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <fstream>
#include <sstream>

#include <wx/gtk/print.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/prntbase.h>
#include <wx/stopwatch.h>
#include <wx/timer.h>

#include "app/KxPrintout.h"
#include "support/CupsQueue.h"
#include "support/RunProcess.h"

namespace {

using kxtest::ProgramWithKernel;

// The shown GTK dialog of the type, or null.
GtkWidget* ShownGtkDialog(GType type)
{
    GtkWidget* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* at = windows; at; at = at->next)
        if (G_TYPE_CHECK_INSTANCE_TYPE(at->data, type) && gtk_widget_get_visible(GTK_WIDGET(at->data)))
            found = GTK_WIDGET(at->data);
    g_list_free(windows);
    return found;
}

// Presses Print in the print dialog as soon as it shows the printer; counts
// the dialogs answered. A dialog that never shows it is cancelled after a
// minute, so that the test fails instead of waiting for ever.
class PrintDialogAnswer : public wxTimer {
public:
    explicit PrintDialogAnswer(std::string printer) : printer_(std::move(printer)) { Start(50); }
    void Notify() override
    {
        GtkWidget* dialog = ShownGtkDialog(GTK_TYPE_PRINT_UNIX_DIALOG);
        if (!dialog)
            return;
        GtkPrinter* selected = gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(dialog));
        if (selected && printer_ == gtk_printer_get_name(selected)) {
            ++answered;
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        } else if (waited_.Time() > 60000) {
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        }
    }
    int answered = 0;

private:
    std::string printer_;
    wxStopWatch waited_;
};

// The print set-up the program keeps, pointed at a printer (and for the
// file printer at a PDF file), as the user's last print left it.
void ChoosePrinter(const std::string& printer, const std::string& pdf = {})
{
    wxPrintData& data = kx::app::ThePrintData();
    data.SetPrinterName(printer);
    data.ConvertToNative();
    GtkPrintSettings* settings = static_cast<wxGtkPrintNativeData*>(data.GetNativeData())->GetPrintConfig();
    if (!pdf.empty()) {
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, ("file://" + pdf).c_str());
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    }
}

std::string PdfText(const std::string& pdf)
{
    const kxtest::ProcessResult text = kxtest::RunProcess({"pdftotext", "-layout", pdf, "-"}, 60);
    EXPECT_EQ(text.exitCode, 0) << text.output;
    return text.output;
}

// The shown print preview, or null.
wxPreviewFrame* ShownPreview()
{
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* preview = dynamic_cast<wxPreviewFrame*>(window); preview && preview->IsShown())
            return preview;
    return nullptr;
}

class PrintToFile : public ProgramWithKernel {
protected:
    // Runs the menu command and answers the print dialog for the printer.
    void PrintThrough(int command, const std::string& printer)
    {
        PrintDialogAnswer answer(printer);
        main->RunCommand(command);
        answer.Stop();
        EXPECT_EQ(answer.answered, 1);
    }
};

TEST_F(PrintToFile, PrintImageToPdfHasTheHeaderAndThePartOnWhitePaper)
{
    const std::string pdf = (dir / "image.pdf").string();
    ChoosePrinter("Print to File", pdf);
    PrintThrough(57607, "Print to File");
    ASSERT_TRUE(kxtest::WaitFor([&] { return std::filesystem::exists(pdf) && std::filesystem::file_size(pdf) > 0; }));
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("Korvantix Image;"), std::string::npos) << text;
    EXPECT_NE(text.find("printed by Korvantix 5.0 on"), std::string::npos) << text;

    // The page at 50 dots per inch: white margins, the part's colours in the
    // content area (1 inch from the left edge, below the 0.2 inch header).
    const std::string png = (dir / "image").string();
    ASSERT_EQ(kxtest::RunProcess({"pdftoppm", "-r", "50", "-png", "-singlefile", pdf, png}, 60).exitCode, 0);
    wxImage page;
    ASSERT_TRUE(page.LoadFile(png + ".png", wxBITMAP_TYPE_PNG));
    int marked = 0, coloured = 0;
    for (int y = 0; y < page.GetHeight(); ++y)
        for (int x = 0; x < page.GetWidth(); ++x) {
            const int r = page.GetRed(x, y), g = page.GetGreen(x, y), b = page.GetBlue(x, y);
            const bool white = r > 240 && g > 240 && b > 240;
            if (x < 40 || x > page.GetWidth() - 20 || y > page.GetHeight() - 20)
                marked += !white;
            coloured += std::max({r, g, b}) - std::min({r, g, b}) > 40;
        }
    EXPECT_EQ(marked, 0) << "margins";
    EXPECT_GT(coloured, 1000) << "the part";
}

// The preview's Print button prints through the print dialog as the Print
// command does; the preview closes.
TEST_F(PrintToFile, ThePreviewsPrintButtonPrints)
{
    const std::string pdf = (dir / "previewed.pdf").string();
    ChoosePrinter("Print to File", pdf);
    main->RunCommand(57609);
    const auto previewFrame = ShownPreview;
    ASSERT_TRUE(kxtest::WaitFor([&] { return previewFrame() != nullptr; }));
    wxWindow* print = previewFrame()->FindWindow(wxID_PREVIEW_PRINT);
    ASSERT_NE(print, nullptr) << "the preview offers Print";
    PrintDialogAnswer answer("Print to File");
    kxtest::Press(print);
    EXPECT_TRUE(kxtest::WaitFor([&] { return answer.answered == 1; }, 90000));
    answer.Stop();
    ASSERT_TRUE(kxtest::WaitFor([&] { return std::filesystem::exists(pdf) && std::filesystem::file_size(pdf) > 0; }));
    EXPECT_NE(PdfText(pdf).find("printed by Korvantix 5.0 on"), std::string::npos);
    EXPECT_EQ(previewFrame(), nullptr);
}

// Where the views' picture lands on a page, as fractions of the page: the
// box of its frame (the long black lines around the views) and of the
// orientator's green inside it.
struct PictureOnPage {
    double frameLeft = -1, frameTop = -1, frameRight = -1, frameBottom = -1;
    double orientatorLeft = -1, orientatorTop = -1, orientatorRight = -1, orientatorBottom = -1;
};

PictureOnPage MeasurePicture(const wxImage& page)
{
    const int width = page.GetWidth(), height = page.GetHeight();
    // The frame is grey or black, however finely the page is drawn.
    const auto frameColour = [&](int x, int y) {
        const int r = page.GetRed(x, y), g = page.GetGreen(x, y), b = page.GetBlue(x, y);
        return std::max({r, g, b}) < 235 && std::max({r, g, b}) - std::min({r, g, b}) < 16;
    };
    // A frame line is a run a third of the page long.
    const auto longRun = [](int count, auto&& onLine) {
        int run = 0, best = 0;
        for (int i = 0; i < count; ++i) {
            run = onLine(i) ? run + 1 : 0;
            best = std::max(best, run);
        }
        return best;
    };
    PictureOnPage at;
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
        if (longRun(width, [&](int x) { return frameColour(x, y); }) > width / 3) {
            top = std::min(top, y);
            bottom = y;
        }
    for (int x = 0; x < width; ++x)
        if (longRun(height, [&](int y) { return frameColour(x, y); }) > height / 3) {
            left = std::min(left, x);
            right = x;
        }
    if (right >= 0 && bottom >= 0) {
        at.frameLeft = double(left) / width;
        at.frameRight = double(right + 1) / width;
        at.frameTop = double(top) / height;
        at.frameBottom = double(bottom + 1) / height;
    }
    int oLeft = width, oRight = -1, oTop = height, oBottom = -1;
    // The orientator's shaded green, darker than the green of the part's box.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (page.GetRed(x, y) < 80 && page.GetBlue(x, y) < 80 && page.GetGreen(x, y) > 110) {
                oLeft = std::min(oLeft, x);
                oRight = std::max(oRight, x);
                oTop = std::min(oTop, y);
                oBottom = std::max(oBottom, y);
            }
    if (oRight >= 0) {
        at.orientatorLeft = double(oLeft) / width;
        at.orientatorRight = double(oRight + 1) / width;
        at.orientatorTop = double(oTop) / height;
        at.orientatorBottom = double(oBottom + 1) / height;
    }
    return at;
}

// The page as the preview frame paints it, cut out of the canvas's picture:
// the white sheet on a grey ground.
wxImage PreviewedPage(wxPrintPreviewBase& preview)
{
    wxPreviewCanvas* canvas = preview.GetCanvas();
    const wxSize size = canvas->GetVirtualSize();
    wxBitmap bitmap(size);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(wxColour(128, 128, 128)));
        dc.Clear();
        preview.PaintPage(canvas, dc);
    }
    const wxImage canvasImage = bitmap.ConvertToImage();
    int left = size.x, top = size.y, right = -1, bottom = -1;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
            if (canvasImage.GetRed(x, y) == 255 && canvasImage.GetGreen(x, y) == 255 &&
                canvasImage.GetBlue(x, y) == 255) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < left || bottom < top)
        return wxImage();
    return canvasImage.GetSubImage(wxRect(wxPoint(left, top), wxPoint(right, bottom)));
}

// What the preview shows is what is printed: the picture's frame and the
// orientator in it take the same part of the previewed and the printed page.
TEST_F(PrintToFile, ThePreviewShowsThePictureWhereThePrintedPageHasIt)
{
    const std::string pdf = (dir / "printed.pdf").string();
    ChoosePrinter("Print to File", pdf);
    PrintThrough(57607, "Print to File");
    ASSERT_TRUE(kxtest::WaitFor([&] { return std::filesystem::exists(pdf) && std::filesystem::file_size(pdf) > 0; }));
    const std::string png = (dir / "printed").string();
    ASSERT_EQ(kxtest::RunProcess({"pdftoppm", "-r", "60", "-png", "-singlefile", pdf, png}, 60).exitCode, 0);
    wxImage printed;
    ASSERT_TRUE(printed.LoadFile(png + ".png", wxBITMAP_TYPE_PNG));

    main->RunCommand(57609);
    ASSERT_TRUE(kxtest::WaitFor([&] { return ShownPreview() != nullptr; }));
    wxPreviewFrame* frame = ShownPreview();
    wxPrintPreviewBase* preview = frame->GetControlBar()->GetPrintPreview();
    ASSERT_TRUE(preview && preview->IsOk());
    const wxImage previewed = PreviewedPage(*preview);
    ASSERT_TRUE(previewed.IsOk());
    frame->Close();
    EXPECT_TRUE(kxtest::WaitFor([&] { return ShownPreview() == nullptr; }));

    const PictureOnPage onPaper = MeasurePicture(printed);
    const PictureOnPage onScreen = MeasurePicture(previewed);
    ASSERT_GT(onPaper.frameRight - onPaper.frameLeft, 0.3) << "the printed page has the framed picture";
    ASSERT_GT(onPaper.orientatorRight, onPaper.orientatorLeft) << "the printed page has the orientator";
    const struct {
        const char* what;
        double PictureOnPage::*edge;
    } edges[] = {
        {"frame left", &PictureOnPage::frameLeft},
        {"frame top", &PictureOnPage::frameTop},
        {"frame right", &PictureOnPage::frameRight},
        {"frame bottom", &PictureOnPage::frameBottom},
        {"orientator left", &PictureOnPage::orientatorLeft},
        {"orientator top", &PictureOnPage::orientatorTop},
        {"orientator right", &PictureOnPage::orientatorRight},
        {"orientator bottom", &PictureOnPage::orientatorBottom},
    };
    for (const auto& e : edges)
        EXPECT_NEAR(onScreen.*e.edge, onPaper.*e.edge, 0.03) << e.what;
}

// Preview in the print dialog: the program's own preview opens, on the
// page the dialog set up (turned to landscape there), and nothing is
// printed.
TEST_F(PrintToFile, ThePrintDialogsPreviewOpensThePreviewAsTheDialogSetItUp)
{
    const std::string pdf = (dir / "not-printed.pdf").string();
    ChoosePrinter("Print to File", pdf);
    ASSERT_EQ(kx::app::ThePrintData().GetOrientation(), wxPORTRAIT);
    struct PressPreview : wxTimer {
        PressPreview() { Start(50); }
        void Notify() override
        {
            GtkWidget* dialog = ShownGtkDialog(GTK_TYPE_PRINT_UNIX_DIALOG);
            if (!dialog || pressed)
                return;
            auto* print = GTK_PRINT_UNIX_DIALOG(dialog);
            GtkPrinter* selected = gtk_print_unix_dialog_get_selected_printer(print);
            if (!selected || std::string(gtk_printer_get_name(selected)) != "Print to File")
                return;
            GtkPageSetup* page = gtk_page_setup_copy(gtk_print_unix_dialog_get_page_setup(print));
            gtk_page_setup_set_orientation(page, GTK_PAGE_ORIENTATION_LANDSCAPE);
            gtk_print_unix_dialog_set_page_setup(print, page);
            g_object_unref(page);
            pressed = true;
            GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_APPLY);
            offered = button && gtk_widget_is_visible(button) && gtk_widget_is_sensitive(button);
            if (offered)
                gtk_button_clicked(GTK_BUTTON(button));
            else
                gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        }
        bool pressed = false;
        bool offered = false;
    } press;
    main->RunCommand(57607);
    press.Stop();
    ASSERT_TRUE(press.offered) << "the print dialog offers Preview";
    ASSERT_TRUE(kxtest::WaitFor([&] { return ShownPreview() != nullptr; }));
    wxPreviewFrame* frame = ShownPreview();
    wxPrintPreviewBase* preview = frame->GetControlBar()->GetPrintPreview();
    ASSERT_TRUE(preview && preview->IsOk());
    auto* printout = dynamic_cast<kx::app::KxPrintout*>(preview->GetPrintout());
    ASSERT_NE(printout, nullptr);
    EXPECT_EQ(printout->GetTitle(), "Korvantix Image");
    EXPECT_TRUE(printout->Info().landscape);
    EXPECT_EQ(kx::app::ThePrintData().GetOrientation(), wxLANDSCAPE) << "the dialog's choice is kept";
    EXPECT_TRUE(ui.shown().empty()) << ui.shown().front().text;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(pdf, error);
    EXPECT_TRUE(error || size == 0) << "nothing printed: " << size;
    // The preview's own Print goes on from there.
    EXPECT_NE(frame->FindWindow(wxID_PREVIEW_PRINT), nullptr);
    frame->Close();
    EXPECT_TRUE(kxtest::WaitFor([&] { return ShownPreview() == nullptr; }));
}

TEST_F(PrintToFile, PrintProjectDataToPdfRunsOverPages)
{
    // Five parts with their operations need more than one page.
    for (int i = 0; i < 4; ++i)
        ASSERT_GE(app->project.AddPart(), 0);
    const std::string pdf = (dir / "report.pdf").string();
    ChoosePrinter("Print to File", pdf);
    PrintThrough(32774, "Print to File");
    ASSERT_TRUE(kxtest::WaitFor([&] { return std::filesystem::exists(pdf) && std::filesystem::file_size(pdf) > 0; }));
    const std::string text = PdfText(pdf);
    // pdftotext makes one space of the two after each colon.
    const std::string project = "Project: " + (dir / "data" / "untitled.kxj").string();
    EXPECT_NE(text.find(project), std::string::npos) << text;
    EXPECT_NE(text.find("Korvantix Project Data;"), std::string::npos);
    for (const char* row : {"Unit", "mm", "Machine", "Segment maximum", "Cutter", "Strategy", "page 1", "page 2"})
        EXPECT_NE(text.find(row), std::string::npos) << row;
    // Every part and every operation.
    std::size_t parts = 0, operations = 0;
    for (std::size_t at = text.find("Part:"); at != std::string::npos; at = text.find("Part:", at + 1))
        ++parts;
    for (std::size_t at = text.find("Operation:"); at != std::string::npos; at = text.find("Operation:", at + 1))
        ++operations;
    EXPECT_EQ(parts, 5u);
    EXPECT_GE(operations, 5u);
}

TEST_F(PrintToFile, AJobTheKernelOrThePrintSystemRefusesIsToldAndNotPrinted)
{
    struct Case {
        const char* name;
        std::string pdf;
        bool closeProject;
        std::string message; // its start
    };
    const Case cases[] = {
        {"the file's folder is missing", (dir / "missing" / "image.pdf").string(), false,
         "The printout was not printed: "},
        {"no project to draw", (dir / "none.pdf").string(), true,
         "The printout was cancelled: the kernel could not prepare it (no offscreen picture of the views could "
         "be made)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChoosePrinter("Print to File", c.pdf);
        if (c.closeProject) {
            ASSERT_TRUE(app->project.Close());
        }
        const std::size_t before = ui.shown().size();
        PrintThrough(57607, "Print to File");
        ASSERT_EQ(ui.shown().size(), before + 1);
        EXPECT_EQ(ui.shown().back().text.rfind(c.message, 0), 0u) << ui.shown().back().text;
        EXPECT_EQ(ui.shown().back().style & kx::kMsgIconMask, unsigned(kx::kMsgIconError));
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(c.pdf, error);
        EXPECT_TRUE(error || size == 0) << "no page printed: " << size;
    }
}

TEST_F(PrintToFile, PrintImageReachesTheTestQueue)
{
    std::string error;
    kxtest::CupsQueue* queue = kxtest::CupsQueue::Get(error);
    ASSERT_NE(queue, nullptr) << error;
    const int before = queue->CopiedJobs();
    ChoosePrinter(kxtest::CupsQueue::kQueue);
    PrintThrough(57607, kxtest::CupsQueue::kQueue);
    EXPECT_TRUE(kxtest::WaitFor([&] { return queue->CopiedJobs() > before; }, 30000));
}

TEST_F(PrintToFile, LandscapePageSetupTurnsTheNextPrintout)
{
    // The user turns the page in the page set-up dialog and presses Apply.
    struct Landscape : wxTimer {
        Landscape() { Start(50); }
        void Notify() override
        {
            GtkWidget* dialog = ShownGtkDialog(GTK_TYPE_PAGE_SETUP_UNIX_DIALOG);
            if (!dialog || done)
                return;
            auto* setup = GTK_PAGE_SETUP_UNIX_DIALOG(dialog);
            GtkPageSetup* page = gtk_page_setup_copy(gtk_page_setup_unix_dialog_get_page_setup(setup));
            gtk_page_setup_set_orientation(page, GTK_PAGE_ORIENTATION_LANDSCAPE);
            gtk_page_setup_unix_dialog_set_page_setup(setup, page);
            g_object_unref(page);
            done = true;
            gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        }
        bool done = false;
    } answer;
    main->RunCommand(57606);
    answer.Stop();
    ASSERT_TRUE(answer.done);
    EXPECT_EQ(kx::app::ThePrintData().GetOrientation(), wxLANDSCAPE);

    const std::string pdf = (dir / "landscape.pdf").string();
    ChoosePrinter("Print to File", pdf);
    PrintThrough(57607, "Print to File");
    ASSERT_TRUE(kxtest::WaitFor([&] { return std::filesystem::exists(pdf) && std::filesystem::file_size(pdf) > 0; }));
    const kxtest::ProcessResult info = kxtest::RunProcess({"pdfinfo", pdf}, 60);
    // A landscape sheet, and its margins turned: 0.5 inch on the left, the
    // header 1 inch from the top.
    std::istringstream lines(info.output);
    double width = 0, height = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Page size:", 0) == 0)
            std::sscanf(line.c_str(), "Page size: %lf x %lf", &width, &height);
    EXPECT_GT(width, height) << info.output;
    const std::string png = (dir / "landscape").string();
    ASSERT_EQ(kxtest::RunProcess({"pdftoppm", "-r", "100", "-png", "-singlefile", pdf, png}, 60).exitCode, 0);
    wxImage page;
    ASSERT_TRUE(page.LoadFile(png + ".png", wxBITMAP_TYPE_PNG));
    int firstMarkedRow = -1, firstMarkedColumn = page.GetWidth();
    for (int y = 0; y < page.GetHeight(); ++y)
        for (int x = 0; x < page.GetWidth(); ++x)
            if (page.GetRed(x, y) < 200 || page.GetGreen(x, y) < 200 || page.GetBlue(x, y) < 200) {
                if (firstMarkedRow < 0)
                    firstMarkedRow = y;
                firstMarkedColumn = std::min(firstMarkedColumn, x);
            }
    EXPECT_GE(firstMarkedRow, 95);
    EXPECT_LE(firstMarkedRow, 115);
    EXPECT_GE(firstMarkedColumn, 45);
    EXPECT_LE(firstMarkedColumn, 60);
}

} // namespace
