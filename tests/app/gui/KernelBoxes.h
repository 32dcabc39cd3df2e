#pragma once

#include <string>
#include <vector>

#include <wx/modalhook.h>
#include <wx/msgdlg.h>

namespace kxtest {

// Answers the message boxes the real kernel shows while it lives: notices
// with OK, questions with Yes or No as answerYes says, keeping the
// questions' texts and the notices' texts and captions. Other dialogs run as
// they would.
class KernelBoxes : public wxModalDialogHook {
public:
    explicit KernelBoxes(bool answerYes_ = true) : answerYes(answerYes_) { Register(); }
    ~KernelBoxes() override { Unregister(); }
    int Enter(wxDialog* dialog) override
    {
        auto* box = dynamic_cast<wxMessageDialogBase*>(dialog);
        if (!box)
            return wxID_NONE;
        if (!(box->GetMessageDialogStyle() & wxYES_NO)) {
            notices.push_back({box->GetMessage().ToStdString(wxConvUTF8), box->GetCaption().ToStdString(wxConvUTF8)});
            return wxID_OK;
        }
        texts.push_back(box->GetMessage().ToStdString(wxConvUTF8));
        return answerYes ? wxID_YES : wxID_NO;
    }
    void Exit(wxDialog*) override {}

    struct Notice {
        std::string text;
        std::string caption;
    };
    bool answerYes;
    std::vector<std::string> texts;
    std::vector<Notice> notices;
};

} // namespace kxtest
