/*
 * Two confirmation dialogs shown before an NC program file or toolpaths go to a machine, both
 * built from XRC templates. In the first, typing, browsing and OK go through UpdateSendState,
 * which keeps m_fileName in step with the edit, so the caller can read the name once the dialog
 * returns wxID_OK. The toolpaths dialog takes no input. With the velmar flag, both change the
 * template's pictures and notice before their size is fitted.
 */
#include "dialogs/project/DlgSendToMachine.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "common/wx/FileAcceptEdit.h"
#include "common/wx/TransBmp.h"
#include "common/wx/XFileDialog.h"
#include "dialogs/project/SendToMachine.h"
#include "kernel/KxKernelApp.h"

namespace kx {

namespace {

// The Velmar layout: the crossed-out "View" button on the left, the warning
// sign on the right, and the notice with its lines on the "View" mode.
void ShowVelmarLayout(wxDialog& dialog)
{
    if (auto* view = XRCCTRL(dialog, "IDC_SEND_PICTURE_VIEW", wxStaticBitmap)) {
        CTransBmp picture;
        if (picture.LoadBitmap("IDB_SEND_VIEW_OFF"))
            view->SetBitmap(picture);
        view->Show();
    }
    if (auto* warning = XRCCTRL(dialog, "IDC_SEND_PICTURE_WARNING", wxStaticBitmap)) {
        CTransBmp picture;
        if (picture.LoadBitmap("IDB_SEND_WARNING")) {
            // Its top-left colour is the background.
            wxImage image = picture.ConvertToImage();
            // SetMaskColour makes pixels of exactly this colour transparent wherever they are:
            // with a top-left pixel of 255,255,255, pure white inside the sign goes too.
            image.SetMaskColour(image.GetRed(0, 0), image.GetGreen(0, 0), image.GetBlue(0, 0));
            warning->SetBitmap(wxBitmap(image));
        }
        warning->Show();
    }
    // The label is both input and output, so a second call would rework text that is already
    // changed.
    if (auto* notice = XRCCTRL(dialog, "IDC_SEND_NOTICE", wxStaticText))
        notice->SetLabel(wxString::FromUTF8(SendNoticeText(notice->GetLabel().utf8_string(), true)));
}

// Centring comes last because it depends on the final size, which SetSizeHints sets from the
// sizer's minimum.
void FitAndCentre(wxDialog& dialog)
{
    dialog.Layout();
    if (wxSizer* sizer = dialog.GetSizer())
        sizer->SetSizeHints(&dialog);
    dialog.CentreOnParent();
}

void ShowHelp(wxWindow* dialog, int topic)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(dialog, topic);
}

} // namespace

// ------------------------------------------------------------ NC program file

CDlgSendNCProgramFile::CDlgSendNCProgramFile(bool velmar, wxWindow* parent)
    : CKXDialog("IDD_SEND_NC_PROGRAM_FILE", parent), m_velmar(velmar)
{
}

bool CDlgSendNCProgramFile::OnInitDialog()
{
    m_name = new CFileAcceptEdit(this, wxID_ANY);
    // The template holds a placeholder of this name that the edit fills. The dialog is the edit's
    // parent and deletes it, so m_name is not freed here.
    wxXmlResource::Get()->AttachUnknownControl("IDC_SEND_FILE_NAME", m_name, this);
    if (m_velmar)
        ShowVelmarLayout(*this);
    m_name->ChangeValue(wxString::FromUTF8(m_fileName));
    m_name->Bind(wxEVT_TEXT, &CDlgSendNCProgramFile::OnFileNameChanged, this);
    Bind(wxEVT_BUTTON, &CDlgSendNCProgramFile::OnBrowse, this, XRCID("IDC_SEND_BROWSE"));
    Bind(wxEVT_BUTTON, &CDlgSendNCProgramFile::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CDlgSendNCProgramFile::OnHelp, this, wxID_HELP);
    UpdateSendState();
    FitAndCentre(*this);
    return CKXDialog::OnInitDialog();
}

// Takes the name from the edit and derives the button and notice from it. It uses m_name
// unchecked, so it must not run before OnInitDialog has created the edit.
void CDlgSendNCProgramFile::UpdateSendState()
{
    m_fileName = m_name->GetValue().utf8_string();
    const bool named = !m_fileName.empty();
    if (wxWindow* send = FindWindow(wxID_OK))
        send->Enable(named);
    if (wxWindow* notice = FindWindow(XRCID("IDC_SEND_NOTICE"))) {
        notice->Show(named);
        LayoutGrown();
    }
}

void CDlgSendNCProgramFile::OnFileNameChanged(wxCommandEvent&)
{
    UpdateSendState();
}

void CDlgSendNCProgramFile::OnBrowse(wxCommandEvent&)
{
    // Picks up the typed text first, so that the chooser starts from it. ChangeValue sends no text
    // event, hence the second update below; after Cancel the old name stays.
    UpdateSendState();
    XFileDialog chooser(true, wxString::FromUTF8(m_extension), wxString::FromUTF8(m_fileName), 0,
                        wxString::FromUTF8(NCProgramFileFilter(m_extension)), this);
    chooser.SetMessage(wxString::FromUTF8(SendBrowseTitle(m_device)));
    if (chooser.ShowModal() == wxID_OK)
        m_name->ChangeValue(chooser.GetPathName());
    UpdateSendState();
}

void CDlgSendNCProgramFile::OnOK(wxCommandEvent&)
{
    // The name is checked again here, so an empty one keeps the dialog open whatever state the
    // button is in.
    UpdateSendState();
    if (!m_fileName.empty())
        EndModal(wxID_OK);
}

void CDlgSendNCProgramFile::OnHelp(wxCommandEvent&)
{
    ShowHelp(this, kTemplateId);
}

// ------------------------------------------------------------ toolpaths

CDlgSendToolpathsToMachine::CDlgSendToolpathsToMachine(bool velmar, wxWindow* parent)
    : CKXDialog("IDD_SEND_TOOLPATHS", parent), m_velmar(velmar)
{
}

bool CDlgSendToolpathsToMachine::OnInitDialog()
{
    if (m_velmar)
        ShowVelmarLayout(*this);
    Bind(wxEVT_BUTTON, &CDlgSendToolpathsToMachine::OnHelp, this, wxID_HELP);
    FitAndCentre(*this);
    return CKXDialog::OnInitDialog();
}

void CDlgSendToolpathsToMachine::OnHelp(wxCommandEvent&)
{
    ShowHelp(this, kTemplateId);
}

} // namespace kx
