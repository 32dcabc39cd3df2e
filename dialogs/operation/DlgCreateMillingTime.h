#pragma once

#include "common/wx/KXDialog.h"

namespace kx {

class Part;

// "Estimated Machining Time": how many operations were counted, how long
// their toolpaths are and how long the machine needs for them, in theory
// and after the machine's correction factor. Computed when it is made; the
// dialog only shows the figures.
class CDlgCreateMillingTime : public CKXDialog {
public:
    static constexpr int kTemplateId = 2058;
    static constexpr const char* kTemplateName = "IDD_CREATE_MILLING_TIME";

    CDlgCreateMillingTime(Part* part, int view, bool chain, wxWindow* owner);

    // Set when the estimate answered that it has nothing to show.
    bool GetFlag() const { return m_flag; }

protected:
    bool OnInitDialog() override;

private:
    void OnHelp(wxCommandEvent& event);

    Part* m_part;
    int m_view;
    bool m_flag = false;
    unsigned m_operations = 0;
    double m_length = 0.0;
    double m_time = 0.0;
    double m_realTime = 0.0;
};

} // namespace kx
