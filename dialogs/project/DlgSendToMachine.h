#pragma once

#include <string>

#include "common/wx/KXDialog.h"

namespace kx {

class CFileAcceptEdit;

// "Send NC Program File To Machine": the user picks the NC program file
// (typed, browsed or dropped on the name) and confirms that it is sent. Send
// is enabled, and the notice shown, only with a file name.
class CDlgSendNCProgramFile : public CKXDialog {
public:
    static constexpr int kTemplateId = 830;

    // velmar: the machine takes code only with its "View" mode off.
    CDlgSendNCProgramFile(bool velmar, wxWindow* parent);

    // The file name, set before the dialog runs and read after Send.
    std::string m_fileName;
    // The postprocessor's NC file extension, without the dot.
    std::string m_extension;
    // The output device, named in the Browse dialog's title.
    std::string m_device;

    CFileAcceptEdit* FileNameEdit() const { return m_name; }

protected:
    bool OnInitDialog() override;

private:
    void OnFileNameChanged(wxCommandEvent& event);
    void OnBrowse(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void UpdateSendState();

    bool m_velmar;
    CFileAcceptEdit* m_name = nullptr;
};

// "Send Toolpaths To Machine": confirms that the calculated toolpaths are
// sent straight to the machine.
class CDlgSendToolpathsToMachine : public CKXDialog {
public:
    static constexpr int kTemplateId = 2919;

    CDlgSendToolpathsToMachine(bool velmar, wxWindow* parent);

protected:
    bool OnInitDialog() override;

private:
    void OnHelp(wxCommandEvent& event);

    bool m_velmar;
};

} // namespace kx
