#include "app/KxPrintout.h"

#include <gtk/gtk.h>
#include <wx/gtk/print.h>
#include <wx/app.h>
#include <wx/modalhook.h>
#include <wx/printdlg.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include "app/AppTexts.h"
#include "app/KxApp.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "common/wx/LoggedReasons.h"

namespace kx::app {

namespace {

std::int64_t Address(const void* p) { return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p)); }

// The print system's own objects of the printer's job.
wxGtkPrintNativeData& NativeData(wxPrinter& printer)
{
    return *static_cast<wxGtkPrintNativeData*>(printer.GetPrintDialogData().GetPrintData().GetNativeData());
}

wxString TitleOf(KxPrintout::Kind kind) { return kind == KxPrintout::kPicture ? "Korvantix Image" : "Korvantix Project Data"; }

} // namespace

wxPrintData& ThePrintData()
{
    static wxPrintData data;
    return data;
}

KxPrintout::KxPrintout(Kind kind, bool landscape) : wxPrintout(TitleOf(kind)), kind_(kind)
{
    info_.landscape = landscape;
}

KxPrintout::~KxPrintout() { Finish(); }

void KxPrintout::Prepare()
{
    // A preview asks for its pages before it has the printer's metrics.
    int x = 0, y = 0;
    GetPPIPrinter(&x, &y);
    if (prepared_ || givenUp_ || x <= 0 || y <= 0)
        return;
    prepared_ = true;
    info_.resolutionX = x;
    info_.resolutionY = y;
    const wxRect paper = GetPaperRectPixels();
    info_.paperWidth = paper.width;
    info_.paperHeight = paper.height;
    info_.offsetX = -paper.x;
    info_.offsetY = -paper.y;
    info_.pageCount = 1;
    // GTK's device context spans the whole sheet from its corner, but only
    // the area inside the page set-up's margins is printed: the printout's
    // positions start at that area's corner. The margins are kept as for
    // the upright sheet and turn with it.
    if (GtkPrintContext* context = printer_ ? NativeData(*printer_).GetPrintContext() : nullptr) {
        GtkPageSetup* setup = gtk_print_context_get_page_setup(context);
        auto pixels = [](double inches, int resolution) { return static_cast<int>(inches * resolution + 0.5); };
        const double left = gtk_page_setup_get_left_margin(setup, GTK_UNIT_INCH);
        const double top = gtk_page_setup_get_top_margin(setup, GTK_UNIT_INCH);
        const double right = gtk_page_setup_get_right_margin(setup, GTK_UNIT_INCH);
        const double bottom = gtk_page_setup_get_bottom_margin(setup, GTK_UNIT_INCH);
        double edgeX = left, edgeY = top;
        const GtkPageOrientation orientation = gtk_page_setup_get_orientation(setup);
        // The print dialog may have turned the sheet.
        info_.landscape = orientation == GTK_PAGE_ORIENTATION_LANDSCAPE ||
                          orientation == GTK_PAGE_ORIENTATION_REVERSE_LANDSCAPE;
        switch (orientation) {
        case GTK_PAGE_ORIENTATION_LANDSCAPE: edgeX = bottom; edgeY = left; break;
        case GTK_PAGE_ORIENTATION_REVERSE_PORTRAIT: edgeX = right; edgeY = bottom; break;
        case GTK_PAGE_ORIENTATION_REVERSE_LANDSCAPE: edgeX = top; edgeY = right; break;
        default: break;
        }
        info_.offsetX = pixels(edgeX, info_.resolutionX);
        info_.offsetY = pixels(edgeY, info_.resolutionY);
        printableCorner_ = wxPoint(pixels(left, info_.resolutionX), pixels(top, info_.resolutionY));
    }
    CKxApp& app = TheApp();
    wxBusyCursor wait;
    app.Guarded([&] {
        ready_ = kind_ == kPicture ? app.project.OpenGLOnBeginPrinting(Address(GetDC()), Address(&info_))
                                   : app.project.OnBeginPrintingData(Address(GetDC()), Address(&info_));
    });
    // The print system would go on and print empty pages as if all went
    // well, a preview show them.
    if (!ready_) {
        refused_ = true;
        CancelJob();
    }
}

void KxPrintout::CancelJob()
{
    if (!printer_)
        return;
    if (GtkPrintOperation* job = NativeData(*printer_).GetPrintJob())
        gtk_print_operation_cancel(job);
}

void KxPrintout::Finish()
{
    if (!prepared_)
        return;
    prepared_ = false;
    ready_ = false;
    CKxApp& app = TheApp();
    wxBusyCursor wait;
    app.Guarded([&] {
        if (kind_ == kPicture)
            app.project.OpenGLOnEndPrinting();
        else
            app.project.OnEndPrintingData();
    });
}

void KxPrintout::GetPageInfo(int* minPage, int* maxPage, int* fromPage, int* toPage)
{
    Prepare();
    *minPage = *fromPage = 1;
    *maxPage = *toPage = std::max(info_.pageCount, 1);
}

bool KxPrintout::HasPage(int page) { return page >= 1 && page <= info_.pageCount; }

bool KxPrintout::OnPrintPage(int page)
{
    Prepare();
    wxDC* dc = GetDC();
    if (!ready_ || !dc)
        return false;
    // Printer pixels on the page, whatever the device's own size (a
    // preview draws into a picture of the screen's size).
    int pageWidth = 0, pageHeight = 0, dcWidth = 0, dcHeight = 0;
    GetPageSizePixels(&pageWidth, &pageHeight);
    dc->GetSize(&dcWidth, &dcHeight);
    if (pageWidth > 0 && pageHeight > 0)
        dc->SetUserScale(double(dcWidth) / pageWidth, double(dcHeight) / pageHeight);
    const double scaleX = pageWidth > 0 ? double(dcWidth) / pageWidth : 1.0;
    const double scaleY = pageHeight > 0 ? double(dcHeight) / pageHeight : 1.0;
    dc->SetDeviceOrigin(static_cast<int>(printableCorner_.x * scaleX), static_cast<int>(printableCorner_.y * scaleY));
    info_.currentPage = page;
    CKxApp& app = TheApp();
    wxBusyCursor wait;
    bool printed = false;
    app.Guarded([&] {
        printed = kind_ == kPicture ? app.project.OpenGLOnPrint(Address(dc)) : app.project.OnPrintData(Address(dc));
    });
    // A job with a page missing is no printout.
    if (!printed && failedPage_ == 0) {
        failedPage_ = page;
        CancelJob();
    }
    return printed;
}

namespace {

// The print dialog's Preview: the program's own preview, with the printer,
// paper and orientation chosen in the dialog. The print system would hand
// the pages to an outside viewer, which a desktop may well not have: the
// job is given up instead and the preview opens once the dialog is gone.
class PreviewButton : public wxModalDialogHook {
public:
    PreviewButton(wxPrinter& printer, KxPrintout& printout) : printer_(printer), printout_(printout) { Register(); }
    ~PreviewButton() override
    {
        Unregister();
        if (settings_)
            g_object_unref(settings_);
    }

    bool Pressed() const { return settings_ != nullptr; }
    // The dialog's choices become the program's print set-up.
    void TakeSettings() const
    {
        wxPrintData& data = ThePrintData();
        data.ConvertToNative();
        static_cast<wxGtkPrintNativeData*>(data.GetNativeData())->SetPrintConfig(settings_);
        data.ConvertFromNative();
    }

private:
    int Enter(wxDialog* dialog) override
    {
        // The printer's job exists once its print dialog is about to run.
        GtkPrintOperation* job = dynamic_cast<wxPrintDialogBase*>(dialog) ? NativeData(printer_).GetPrintJob() : nullptr;
        if (job && job != connected_) {
            connected_ = job;
            g_signal_connect(job, "preview", G_CALLBACK(&PreviewButton::OnPreview), this);
        }
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {}

    static gboolean OnPreview(GtkPrintOperation* job, GtkPrintOperationPreview*, GtkPrintContext* context,
                              GtkWindow*, gpointer self)
    {
        auto* button = static_cast<PreviewButton*>(self);
        if (!button->settings_) {
            button->settings_ = gtk_print_settings_copy(gtk_print_operation_get_print_settings(job));
            if (GtkPageSetup* setup = gtk_print_context_get_page_setup(context)) {
                gtk_print_settings_set_orientation(button->settings_, gtk_page_setup_get_orientation(setup));
                gtk_print_settings_set_paper_size(button->settings_, gtk_page_setup_get_paper_size(setup));
            }
        }
        button->printout_.GiveUp();
        // The print system insists on a surface for a preview it is told
        // is handled, even one given up at once.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1);
        cairo_t* cr = cairo_create(surface);
        gtk_print_context_set_cairo_context(context, cr, 72.0, 72.0);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        gtk_print_operation_cancel(job);
        return TRUE;
    }

    wxPrinter& printer_;
    KxPrintout& printout_;
    GtkPrintOperation* connected_ = nullptr;
    GtkPrintSettings* settings_ = nullptr;
};

} // namespace

void PrintWithDialog(wxWindow* parent, KxPrintout::Kind kind)
{
    wxPrintDialogData data(ThePrintData());
    wxPrinter printer(&data);
    KxPrintout printout(kind, ThePrintData().GetOrientation() == wxLANDSCAPE);
    printout.SetPrinter(&printer);
    bool printed = false;
    std::string reason;
    PreviewButton preview(printer, printout);
    {
        // What the print system says of a job it refuses becomes the reason
        // of the program's own message.
        const LoggedReasons logged;
        printed = printer.Print(parent, &printout, true);
        reason = logged.Text();
    }
    if (preview.Pressed()) {
        preview.TakeSettings();
        // After this printout has handed the kernel's one printout back.
        wxWeakRef<wxWindow> owner(parent);
        wxTheApp->CallAfter([owner, kind] {
            if (owner)
                PreviewPrintout(owner, kind);
        });
    } else if (printout.Refused()) {
        ShowMessage(AppStr(60010), AppStr(60002), kMsgOk | kMsgIconError);
    } else if (printout.FailedPage() != 0) {
        ShowMessage(FormatText(AppStr(60012), {FormatText(AppStr(60015), {printout.FailedPage()})}), AppStr(60002),
                    kMsgOk | kMsgIconError);
    } else if (printed) {
        ThePrintData() = printer.GetPrintDialogData().GetPrintData();
    } else if (wxPrinter::GetLastError() == wxPRINTER_ERROR) {
        ShowMessage(FormatText(AppStr(60012), {reason.empty() ? AppStr(60014) : reason}), AppStr(60002),
                    kMsgOk | kMsgIconError);
    }
}

namespace {

// The preview with a Print button. The kernel keeps one printout at a time:
// Print closes the preview, which hands its printout back, and prints
// through the print dialog as the Print command does.
class KxPrintPreview : public wxPrintPreview {
public:
    // The printout for printing only makes the frame offer Print: Print
    // below prints anew, after the preview gave the kernel's printout back.
    KxPrintPreview(wxWindow* parent, KxPrintout::Kind kind, KxPrintout* printout, bool landscape,
                   wxPrintDialogData* data)
        : wxPrintPreview(printout, new KxPrintout(kind, landscape), data),
          parent_(parent), kind_(kind)
    {
    }

    bool Print(bool) override
    {
        wxFrame* frame = GetFrame();
        if (!frame || !parent_)
            return false;
        frame->Hide();
        static_cast<KxPrintout*>(GetPrintout())->Finish();
        // After the button's click has gone through the frame that closes.
        parent_->CallAfter([parent = parent_, kind = kind_] {
            if (parent)
                PrintWithDialog(parent, kind);
        });
        frame->Close();
        return true;
    }

private:
    wxWeakRef<wxWindow> parent_;
    KxPrintout::Kind kind_;
};

} // namespace

void PreviewPrintout(wxWindow* parent, KxPrintout::Kind kind)
{
    const bool landscape = ThePrintData().GetOrientation() == wxLANDSCAPE;
    wxPrintDialogData data(ThePrintData());
    auto* printout = new KxPrintout(kind, landscape);
    std::string reason;
    wxPrintPreview* preview = nullptr;
    {
        const LoggedReasons logged;
        preview = new KxPrintPreview(parent, kind, printout, landscape, &data);
        reason = logged.Text();
    }
    // Blank pages are not shown as a preview.
    const auto failure = [&] {
        if (printout->Refused())
            return AppStr(60013);
        if (printout->FailedPage() != 0)
            return FormatText(AppStr(60015), {printout->FailedPage()});
        return std::string();
    };
    std::string failed = failure();
    if (!preview->IsOk() || !failed.empty()) {
        delete preview;
    } else {
        auto* frame = new wxPreviewFrame(preview, parent, AppStr(60002));
        frame->Centre(wxBOTH);
        frame->Initialize();
        // The preview would draw its first page only when the frame is
        // painted, on screen already: drawn now, a page the kernel cannot
        // prepare or draw is known before the frame shows.
        preview->UpdatePageRendering();
        failed = failure();
        if (failed.empty()) {
            frame->Show();
            return;
        }
        // Closed, not destroyed: the frame gives the other windows back
        // only in its close handler.
        frame->Close(true);
    }
    if (failed.empty())
        failed = reason.empty() ? AppStr(60014) : reason;
    ShowMessage(FormatText(AppStr(60011), {failed}), AppStr(60002), kMsgOk | kMsgIconError);
}

void RunPageSetup(wxWindow* parent)
{
    wxPageSetupDialogData data(ThePrintData());
    wxPageSetupDialog dialog(parent, &data);
    if (dialog.ShowModal() == wxID_OK)
        ThePrintData() = dialog.GetPageSetupDialogData().GetPrintData();
}

} // namespace kx::app
