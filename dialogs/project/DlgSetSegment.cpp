/*
 * Runs the dialog that edits a box-shaped segment by mouse or by typing. The view and m_values
 * work on the same box: a change in the view arrives through UpdateBoxTexts and refills the
 * fields, while a typed value goes through OnTyped into m_values and redraws the view. The mode in
 * the setup decides whether the shape list is shown and read. EditOperationSegmentGraphically
 * builds the reference box and runs the dialog for an operation.
 */
#include "dialogs/project/DlgSetSegment.h"

#include "dialogs/project/SegmentDialogFields.h"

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

constexpr int kSelectButton = 1570, kResizeButton = 1569;
// The position in this array is the shape number, because the choice is filled in this order and
// its selection is used as the shape: shape 2 shows text 480.
constexpr int kShapeTexts[] = {478, 479, 480, 481};

wxString Text(const std::string& s) { return wxString::FromUTF8(s); }

} // namespace

CDlgSetSegment::CDlgSetSegment(SegmentBox& box, const SegmentBox& reference, Part& part, Operation_Base* operation,
                               bool relative, double translationX, double translationY, double translationZ,
                               bool rotary, bool support, wxWindow* parent)
    : CGraphicalEditorDialog(kTemplateName, parent), m_part(part), m_operation(operation),
      m_bitmapOperation(operation && operation->GetKind() == OperationKind_Bitmap),
      m_values(box, reference,
               SegmentSetupOf(operation, relative, translationX, translationY, translationZ, rotary, support, false))
{
    // The view frames the part without its 2D outlines, and with a bitmap's
    // area only when that bitmap's segment is edited.
    m_part.SetIncludeContoursInViewBox(false);
    m_part.SetIncludeBitmapsInViewBox(m_bitmapOperation);
}

// The part outlives the dialog, so its flags must not stay as the constructor set them. Both
// become true, without regard to their earlier values.
CDlgSetSegment::~CDlgSetSegment()
{
    m_part.SetIncludeContoursInViewBox(true);
    m_part.SetIncludeBitmapsInViewBox(true);
}

// The two tools of this dialog are matched first and the rest are left to the base class.
// ToolOfButton must stay its exact inverse.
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
    LabelSegmentDialog(*this, m_values, m_part, m_operation);
    const bool support = setup.mode == SetSegmentMode::Support;
    auto* shapes = dynamic_cast<wxChoice*>(FindWindow(XRCID("IDC_SHAPE")));
    if (wxWindow* label = FindWindow(XRCID("IDC_SHAPE_LABEL")))
        label->Show(support);
    if (shapes) {
        shapes->Show(support);
        if (support) {
            // The entries have to be there before SetSelection, which needs an existing index.
            for (int id : kShapeTexts)
                shapes->Append(Text(LoadStr(id)));
            shapes->SetSelection(m_values.GetShape());
        }
    }
    if (support)
        m_segmentView->Scene().GetOrientatorDrawing().SetVisible(false);
    for (int i = 0; i < SetSegmentValues::kFieldCount; ++i) {
        auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID(EditedFieldName(i))));
        if (!edit)
            continue;
        // Fields come in groups of three with Z last: 2 and 5 give remainder 2 and follow
        // zEditable, while field 4 gives 1 and is left as it is.
        if (i % 3 == 2)
            edit->Enable(setup.zEditable);
        // The field number is captured by value, so the handler still knows its own field after
        // the loop has ended.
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
    ShowSegmentFields(*this, m_values);
    m_filling = false;
}

// Typing changes the values and the picture but does not refill the fields, so the text under the
// cursor is not reformatted while the user types.
void CDlgSetSegment::OnTyped(int field)
{
    if (m_filling)
        return;
    auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID(EditedFieldName(field))));
    if (edit && m_values.Type(field, edit->GetValue().utf8_string()) && m_segmentView)
        m_segmentView->Redraw();
}

// The values take the new box before the fields are filled, as ShowValues reads from m_values
// alone.
void CDlgSetSegment::UpdateBoxTexts(double minX, double minY, double minZ, double maxX, double maxY, double maxZ,
                                    double minAngle, double maxAngle)
{
    m_values.UpdateBoxTexts(minX, minY, minZ, maxX, maxY, maxZ, minAngle, maxAngle);
    ShowValues();
}

void CDlgSetSegment::SetMousePosition(double x, double y, double z, bool valid)
{
    // Until the view is stored, the position is treated as seen from the top.
    m_values.SetMousePosition(x, y, z, valid, m_segmentView ? m_segmentView->GetViewDirection() : kSideTop);
    ShowMouseTexts(*this, [this](int axis) { return m_values.ShownMouse(axis); });
}

void CDlgSetSegment::AfterDirectionChange()
{
    wxBitmapToggleButton* select = ToolButton(kSelectButton);
    const bool allowed = m_values.SelectToolAllowed(m_segmentView->GetViewDirection());
    // The tool is switched before its button is disabled, so a view direction that rules out
    // selecting does not leave that tool active. This also works when the button is not found.
    if (!allowed && m_segmentView->GetMouseTool() == CSegmentStandardView::kToolSelect)
        m_segmentView->SetMouseTool(CSegmentStandardView::kToolResize);
    if (select)
        select->Enable(allowed);
}

void CDlgSetSegment::OnOK(wxCommandEvent&)
{
    // The shape list has no change handler, so its selection is taken over here. Cancel therefore
    // leaves the shape as it was, unlike the box, which changes in place.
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
    // This is a copy, so putting in a bitmap's box below does not alter the part's own segment.
    SegmentBox reference = part->GetSegment();
    if (auto* bitmap = dynamic_cast<OperationBitmap*>(&operation))
        reference.SetBox(bitmap->GetBitmapBox());
    double tx = 0.0, ty = 0.0, tz = 0.0;
    part->GetTranslation(&tx, &ty, &tz);
    CDlgSetSegment dialog(segment, reference, *part, &operation, relative, tx, ty, tz, rotary, false, parent);
    return dialog.DoModal() == wxID_OK;
}

} // namespace kx
