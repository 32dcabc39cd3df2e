#include "dialogs/project/DlgSetSegment.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "common/Texts.h"
#include "dialogs/sideview/SegmentStandardView.h"
#include "kernel/KxKernelApp.h"
#include "model/Drawing_Scene.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

namespace {

// The fields in the order of SetSegmentValues.
const char* const kEditedFields[] = {"IDC_SEG_MIN_X", "IDC_SEG_MIN_Y", "IDC_SEG_MIN_Z",
                                     "IDC_SEG_MAX_X", "IDC_SEG_MAX_Y", "IDC_SEG_MAX_Z"};
const char* const kReferenceFields[] = {"IDC_REF_MIN_X", "IDC_REF_MIN_Y", "IDC_REF_MIN_Z",
                                        "IDC_REF_MAX_X", "IDC_REF_MAX_Y", "IDC_REF_MAX_Z"};
const char* const kMouseTexts[] = {"IDC_MOUSE_X", "IDC_MOUSE_Y", "IDC_MOUSE_Z"};
constexpr int kSelectButton = 1570, kResizeButton = 1569;
constexpr int kAngleLabel = 629;
constexpr int kShapeTexts[] = {478, 479, 480, 481};

SetSegmentSetup SetupOf(Operation_Base* operation, bool relative, double tx, double ty, double tz, bool rotary,
                        bool support)
{
    SetSegmentSetup s;
    s.mode = support ? SetSegmentMode::Support : operation ? SetSegmentMode::Operation : SetSegmentMode::Part;
    s.rotary = rotary;
    s.relative = relative;
    s.translation[0] = tx, s.translation[1] = ty, s.translation[2] = tz;
    if (auto* bitmap = dynamic_cast<OperationBitmap*>(operation))
        s.zEditable = bitmap->GetRelativeToPart();
    if (const Preferences* prefs = ThePreferences()) {
        s.unitFactor = prefs->GetUnitFactor();
        s.format = prefs->GetFormatString();
    }
    return s;
}

wxString Text(const std::string& s) { return wxString::FromUTF8(s); }

} // namespace

CDlgSetSegment::CDlgSetSegment(SegmentBox& box, const SegmentBox& reference, Part& part, Operation_Base* operation,
                               bool relative, double translationX, double translationY, double translationZ,
                               bool rotary, bool support, wxWindow* parent)
    : CGraphicalEditorDialog(kTemplateName, parent), m_part(part), m_operation(operation),
      m_bitmapOperation(operation && operation->GetKind() == OperationKind_Bitmap),
      m_values(box, reference, SetupOf(operation, relative, translationX, translationY, translationZ, rotary, support))
{
    // The view frames the part without its 2D outlines, and with a bitmap's
    // area only when that bitmap's segment is edited.
    m_part.SetIncludeContoursInViewBox(false);
    m_part.SetIncludeBitmapsInViewBox(m_bitmapOperation);
}

CDlgSetSegment::~CDlgSetSegment()
{
    m_part.SetIncludeContoursInViewBox(true);
    m_part.SetIncludeBitmapsInViewBox(true);
}

int CDlgSetSegment::ButtonOfTool(int tool) const
{
    if (tool == CSegmentStandardView::kToolSelect)
        return kSelectButton;
    if (tool == CSegmentStandardView::kToolResize)
        return kResizeButton;
    return CGraphicalEditorDialog::ButtonOfTool(tool);
}

int CDlgSetSegment::ToolOfButton(int id) const
{
    if (id == kSelectButton)
        return CSegmentStandardView::kToolSelect;
    if (id == kResizeButton)
        return CSegmentStandardView::kToolResize;
    return CGraphicalEditorDialog::ToolOfButton(id);
}

bool CDlgSetSegment::OnInitDialog()
{
    const SetSegmentSetup& setup = m_values.Setup();
    m_segmentView = new CSegmentStandardView(this, *this, *this, &m_part, m_operation == nullptr, m_bitmapOperation,
                                             setup.rotary, m_values.Box());
    m_segmentView->SetMinSize(wxSize(200, 200));
    InitFrame(m_segmentView);
    const wxString unit = Text(ThePreferences() ? ThePreferences()->GetUnitString() : LoadStr(571));
    for (int i = 1; i <= 6; ++i)
        if (wxWindow* label = FindWindow(XRCID(wxString::Format("IDC_UNIT%d", i))))
            label->SetLabel(unit);
    const auto titles = m_values.GroupTitles();
    if (wxWindow* parentText = FindWindow(XRCID("IDC_PARENT_TEXT")))
        parentText->SetLabel(Text(LoadStr(titles[0])));
    if (wxWindow* segmentText = FindWindow(XRCID("IDC_SEGMENT_TEXT")))
        segmentText->SetLabel(Text(LoadStr(titles[1])));
    if (m_values.EditedRowIsAngle())
        if (wxWindow* label = FindWindow(XRCID("IDC_SEG_Y_LABEL")))
            label->SetLabel(Text(LoadStr(kAngleLabel)));
    if (m_values.ReferenceRowIsAngle())
        if (wxWindow* label = FindWindow(XRCID("IDC_REF_Y_LABEL")))
            label->SetLabel(Text(LoadStr(kAngleLabel)));
    const bool support = setup.mode == SetSegmentMode::Support;
    auto* shapes = dynamic_cast<wxChoice*>(FindWindow(XRCID("IDC_SHAPE")));
    if (wxWindow* label = FindWindow(XRCID("IDC_SHAPE_LABEL")))
        label->Show(support);
    if (shapes) {
        shapes->Show(support);
        if (support) {
            for (int id : kShapeTexts)
                shapes->Append(Text(LoadStr(id)));
            shapes->SetSelection(m_values.GetShape());
        }
    }
    if (support)
        m_segmentView->Scene().GetOrientatorDrawing().SetVisible(false);
    const std::string operationName = m_operation ? m_operation->GetName() : std::string();
    SetTitle(Text(m_values.Title(m_part.GetName(), operationName)));
    for (int i = 0; i < SetSegmentValues::kFieldCount; ++i) {
        auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID(kEditedFields[i])));
        if (!edit)
            continue;
        if (i % 3 == 2)
            edit->Enable(setup.zEditable);
        edit->Bind(wxEVT_TEXT, [this, i](wxCommandEvent&) { OnTyped(i); });
    }
    Bind(wxEVT_BUTTON, &CDlgSetSegment::OnOK, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CDlgSetSegment::OnHelp, this, wxID_HELP);
    ShowValues();
    FinishFrame();
    return CGraphicalEditorDialog::OnInitDialog();
}

void CDlgSetSegment::ShowValues()
{
    m_filling = true;
    for (int i = 0; i < SetSegmentValues::kFieldCount; ++i) {
        if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID(kEditedFields[i]))))
            if (edit->GetValue() != Text(m_values.ShownField(i)))
                edit->ChangeValue(Text(m_values.ShownField(i)));
        if (auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID(kReferenceFields[i]))))
            edit->ChangeValue(Text(m_values.ShownReference(i)));
    }
    for (int axis = 0; axis < 3; ++axis)
        if (wxWindow* text = FindWindow(XRCID(kMouseTexts[axis])))
            text->SetLabel(Text(m_values.ShownMouse(axis)));
    m_filling = false;
}

void CDlgSetSegment::OnTyped(int field)
{
    if (m_filling)
        return;
    auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID(kEditedFields[field])));
    if (edit && m_values.Type(field, edit->GetValue().utf8_string()) && m_segmentView)
        m_segmentView->Redraw();
}

void CDlgSetSegment::UpdateBoxTexts(double minX, double minY, double minZ, double maxX, double maxY, double maxZ,
                                    double minAngle, double maxAngle)
{
    m_values.UpdateBoxTexts(minX, minY, minZ, maxX, maxY, maxZ, minAngle, maxAngle);
    ShowValues();
}

void CDlgSetSegment::SetMousePosition(double x, double y, double z, bool valid)
{
    m_values.SetMousePosition(x, y, z, valid, m_segmentView ? m_segmentView->GetViewDirection() : kSideTop);
    for (int axis = 0; axis < 3; ++axis)
        if (wxWindow* text = FindWindow(XRCID(kMouseTexts[axis])))
            text->SetLabel(Text(m_values.ShownMouse(axis)));
}

void CDlgSetSegment::AfterDirectionChange()
{
    wxBitmapToggleButton* select = ToolButton(kSelectButton);
    const bool allowed = m_values.SelectToolAllowed(m_segmentView->GetViewDirection());
    if (!allowed && m_segmentView->GetMouseTool() == CSegmentStandardView::kToolSelect)
        m_segmentView->SetMouseTool(CSegmentStandardView::kToolResize);
    if (select)
        select->Enable(allowed);
}

void CDlgSetSegment::OnOK(wxCommandEvent&)
{
    if (m_values.Setup().mode == SetSegmentMode::Support)
        if (auto* shapes = dynamic_cast<wxChoice*>(FindWindow(XRCID("IDC_SHAPE"))))
            m_values.SetShape(shapes->GetSelection());
    EndModal(wxID_OK);
}

void CDlgSetSegment::OnHelp(wxCommandEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, m_values.HelpTopic());
}

bool EditOperationSegmentGraphically(Operation_Base& operation, SegmentBox& segment, bool relative, bool rotary,
                                     wxWindow* parent)
{
    Part* part = operation.GetPart();
    if (!part)
        return false;
    SegmentBox reference = part->GetSegment();
    if (auto* bitmap = dynamic_cast<OperationBitmap*>(&operation))
        reference.SetBox(bitmap->GetBitmapBox());
    double tx = 0.0, ty = 0.0, tz = 0.0;
    part->GetTranslation(&tx, &ty, &tz);
    CDlgSetSegment dialog(segment, reference, *part, &operation, relative, tx, ty, tz, rotary, false, parent);
    return dialog.DoModal() == wxID_OK;
}

} // namespace kx
