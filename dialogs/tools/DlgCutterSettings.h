#pragma once

#include <string>

#include <wx/window.h>

#include "common/wx/KXDialog.h"
#include "dialogs/tools/CutterSettings.h"

class wxCommandEvent;
class wxPaintEvent;

namespace kx {

class CDlgCutterSettings;
class Cutter;

// The live drawing of the cutter's profile in the settings dialog: red
// lines and arcs on white, the cutting length dotted.
class CStaticCutterPreview : public wxWindow {
public:
    CStaticCutterPreview(wxWindow* parent, const CDlgCutterSettings& dialog);

private:
    void OnPaint(wxPaintEvent& event);

    const CDlgCutterSettings& m_dialog;
};

// "Cutter": one cutter's name, file name, shape, sizes, tool number and
// speeds. The cutter changes only with OK.
class CDlgCutterSettings : public CKXDialog {
public:
    static constexpr int kTemplateId = 2031;
    static constexpr const char* kTemplateName = "IDD_CUTTER_SETTINGS";

    // mode 0 edits a library entry (its file name cannot change), 1 a new
    // cutter; fileTitle receives the file name with OK.
    CDlgCutterSettings(Cutter& cutter, std::string& fileTitle, int mode, wxWindow* owner);

    const CutterSettingsValues& Values() const { return m_values; }
    bool PreviewInvalid() const { return m_previewInvalid; }

protected:
    bool OnInitDialog() override;

private:
    // The fields' texts into the values, the values into the fields: a field
    // switched off shows empty and keeps its value.
    void FromControls();
    void ToControls();
    void ApplyEnabling();
    bool FieldEnabled(int control) const;
    // Sets the preview flag; with messages it reports a failing check and
    // focuses its field. True when the values pass.
    bool Validate(bool messages);
    void Redraw();

    // A type radio or the multiple-diameter box: fields switch on or off.
    void OnShapeChanged(wxCommandEvent& event);
    void OnAutoSpeeds(wxCommandEvent& event);
    void OnFieldChanged(wxCommandEvent& event);
    void OnOK(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);

    Cutter& m_cutter;
    std::string& m_fileTitle;
    int m_mode;
    CutterSettingsValues m_values;
    // The values as the dialog first showed them.
    CutterSettingsValues m_shown;
    bool m_previewInvalid = false;
    // Set while the fields are filled, so their change events do not read
    // them back half-filled.
    bool m_filling = false;
    CStaticCutterPreview* m_preview = nullptr;
};

} // namespace kx
