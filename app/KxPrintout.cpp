#include "app/KxPrintout.h"

#include <wx/printdlg.h>
#include <wx/utils.h>

#include "app/AppTexts.h"
#include "app/KxApp.h"
#include "common/UserInterface.h"

namespace kx::app {

namespace {

std::int64_t Address(const void* p) { return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p)); }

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
    if (prepared_ || x <= 0 || y <= 0)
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
    CKxApp& app = TheApp();
    wxBusyCursor wait;
    app.Guarded([&] {
        ready_ = kind_ == kPicture ? app.project.OpenGLOnBeginPrinting(Address(GetDC()), Address(&info_))
                                   : app.project.OnBeginPrintingData(Address(GetDC()), Address(&info_));
    });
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

bool KxPrintout::OnBeginDocument(int startPage, int endPage)
{
    Prepare();
    // An unprepared printout would print empty pages as if all went well.
    if (!ready_) {
        if (!IsPreview())
            ShowMessage(AppStr(60010), AppStr(60002), kMsgOk | kMsgIconError);
        return false;
    }
    return wxPrintout::OnBeginDocument(startPage, endPage);
}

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
    dc->SetDeviceOrigin(0, 0);
    info_.currentPage = page;
    CKxApp& app = TheApp();
    wxBusyCursor wait;
    bool printed = false;
    app.Guarded([&] {
        printed = kind_ == kPicture ? app.project.OpenGLOnPrint(Address(dc)) : app.project.OnPrintData(Address(dc));
    });
    return printed;
}

void PrintWithDialog(wxWindow* parent, KxPrintout::Kind kind)
{
    wxPrintDialogData data(ThePrintData());
    wxPrinter printer(&data);
    KxPrintout printout(kind, ThePrintData().GetOrientation() == wxLANDSCAPE);
    if (printer.Print(parent, &printout, true))
        ThePrintData() = printer.GetPrintDialogData().GetPrintData();
}

void PreviewPrintout(wxWindow* parent, KxPrintout::Kind kind)
{
    const bool landscape = ThePrintData().GetOrientation() == wxLANDSCAPE;
    wxPrintDialogData data(ThePrintData());
    // The kernel keeps one printout at a time: the preview has no second
    // one for printing from its frame.
    auto* preview = new wxPrintPreview(new KxPrintout(kind, landscape), nullptr, &data);
    if (!preview->IsOk()) {
        delete preview;
        return;
    }
    auto* frame = new wxPreviewFrame(preview, parent, AppStr(60002));
    frame->Centre(wxBOTH);
    frame->Initialize();
    frame->Show();
}

void RunPageSetup(wxWindow* parent)
{
    wxPageSetupDialogData data(ThePrintData());
    wxPageSetupDialog dialog(parent, &data);
    if (dialog.ShowModal() == wxID_OK)
        ThePrintData() = dialog.GetPageSetupDialogData().GetPrintData();
}

} // namespace kx::app
