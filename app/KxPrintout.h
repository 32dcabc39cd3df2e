#pragma once

#include <wx/print.h>

#include "common/PrintInfo.h"

namespace kx::app {

// A printout the kernel draws: the draw frame's views as one picture, or the
// project report of the tree pane. The kernel prepares it once the print
// system knows the printer's metrics and draws each page it is asked for;
// logical units on the page are printer pixels.
class KxPrintout : public wxPrintout {
public:
    enum Kind { kPicture, kReport };
    KxPrintout(Kind kind, bool landscape);
    ~KxPrintout() override;

    void GetPageInfo(int* minPage, int* maxPage, int* fromPage, int* toPage) override;
    bool HasPage(int page) override;
    bool OnPrintPage(int page) override;

    // The metrics the kernel was given; valid once the pages are known.
    const PrintInfo& Info() const { return info_; }
    // The printer that prints it, whose job is cancelled when the kernel
    // cannot prepare the printout.
    void SetPrinter(wxPrinter* printer) { printer_ = printer; }
    // Whether the kernel refused to prepare it.
    bool Refused() const { return refused_; }
    // Hands the kernel's one printout back; a later page prepares it anew.
    void Finish();
    // The first page the kernel could not draw, 0 for none.
    int FailedPage() const { return failedPage_; }
    // The print dialog's Preview was pressed: the job is given up before
    // the kernel prepares anything for it.
    void GiveUp() { givenUp_ = true; }

private:
    void Prepare();
    // The printer's job is given up, so that nothing of it is printed.
    void CancelJob();

    Kind kind_;
    PrintInfo info_;
    bool prepared_ = false;
    bool ready_ = false;
    bool refused_ = false;
    bool givenUp_ = false;
    int failedPage_ = 0;
    wxPrinter* printer_ = nullptr;
    // Where the printable area starts on the device, in printer pixels.
    wxPoint printableCorner_;
};

// The program's one print set-up while it runs.
wxPrintData& ThePrintData();

// Prints the printout through the print dialog; previews it in a frame.
void PrintWithDialog(wxWindow* parent, KxPrintout::Kind kind);
void PreviewPrintout(wxWindow* parent, KxPrintout::Kind kind);
// The page set-up dialog on the program's print set-up.
void RunPageSetup(wxWindow* parent);

} // namespace kx::app
