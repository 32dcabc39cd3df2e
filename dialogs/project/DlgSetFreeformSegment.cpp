/*
 * Runs the dialog in which a segment's outline is edited as polygons while its Z range is typed.
 * The view works directly on m_segment and reports back through the dialog's interfaces; m_values
 * turns the segment into field texts and reads typed Z values, and m_rules limits where points may
 * go and picks the default button. Changes from the view or an import refresh the texts, while
 * typed Z values redraw the view. The part's view box flags are changed for the dialog's lifetime.
 * EditOperationFreeformSegmentGraphically prepares the reference and runs it all for an operation.
 */
#include "dialogs/project/DlgSetFreeformSegment.h"

#include "dialogs/project/SegmentDialogFields.h"

#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "common/Texts.h"
#include "common/UserInterface.h"
#include "dialogs/sideview/SegmentFreeformView.h"
#include "geometry/Polygon2D.h"
#include "kernel/KxKernelApp.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

namespace {

constexpr int kUndo = 1565, kRedo = 1578, kResizeButton = 1569;
// A text number for LoadStr, unlike the button ids above.
constexpr int kWarningCaption = 275;
// The buttons of tools 3 and 4, then of tools 6 to 10.
constexpr int kRectangleButton = 1572, kEllipseButton = 1571;
// Indexed by tool minus kAddPoint, so the order must follow the tool numbers: with kAddPoint as 6,
// tool 8 has index 2 and button 1575.
constexpr int kPointToolButtons[] = {1573, 1574, 1575, 1576, 1577};

} // namespace

// The dialog keeps references to segment and part, so both must outlive it. The reference segment
// reaches m_rules only when there is an operation; otherwise it gets null.
CDlgSetFreeformSegment::CDlgSetFreeformSegment(FreeformSegment& segment, const FreeformSegment& reference,
                                               Part& part, Operation_Base* operation, bool relative,
                                               double translationX, double translationY, double translationZ,
                                               bool rotary, bool support, wxWindow* parent)
    : CGraphicalEditorDialog(kTemplateName, parent), m_segment(segment), m_part(part), m_operation(operation),
      m_bitmapOperation(operation && operation->GetKind() == OperationKind_Bitmap),
      m_values(segment, reference,
               SegmentSetupOf(operation, relative, translationX, translationY, translationZ, rotary, support, true)),
      m_rules(segment, operation ? &reference : nullptr)
{
    m_part.SetIncludeContoursInViewBox(false);
    m_part.SetIncludeBitmapsInViewBox(m_bitmapOperation);
}

// The flags belong to the shared part, not to the dialog. Both are set to true here, whatever they
// were before the dialog opened.
CDlgSetFreeformSegment::~CDlgSetFreeformSegment()
{
    m_part.SetIncludeContoursInViewBox(true);
    m_part.SetIncludeBitmapsInViewBox(true);
}

int CDlgSetFreeformSegment::ButtonOfTool(int tool) const
{
    switch (tool) {
    case FreeformEditing::kRectangle: return kRectangleButton;
    case FreeformEditing::kEllipse: return kEllipseButton;
    case FreeformEditing::kPan:
    case FreeformEditing::kZoom:
    case FreeformEditing::kZoomWindow: return CGraphicalEditorDialog::ButtonOfTool(tool);
    // Tools outside the point range, kResize among them, fall back to the resize button.
    default:
        return tool >= FreeformEditing::kAddPoint && tool <= FreeformEditing::kMovePolyline
                   ? kPointToolButtons[tool - FreeformEditing::kAddPoint]
                   : kResizeButton;
    }
}

// The inverse of ButtonOfTool; the two must agree, or a pressed button would start a different
// tool from the one it shows. Ids not known here go to the base class.
int CDlgSetFreeformSegment::ToolOfButton(int id) const
{
    if (id == kRectangleButton)
        return FreeformEditing::kRectangle;
    if (id == kEllipseButton)
        return FreeformEditing::kEllipse;
    if (id == kResizeButton)
        return FreeformEditing::kResize;
    for (int i = 0; i < 5; ++i)
        if (kPointToolButtons[i] == id)
            return FreeformEditing::kAddPoint + i;
    return CGraphicalEditorDialog::ToolOfButton(id);
}

bool CDlgSetFreeformSegment::OnInitDialog()
{
    const SetSegmentSetup& setup = m_values.Setup();
    m_freeformView = new CSegmentFreeformView(this, *this, *this, &m_part, m_operation == nullptr, m_bitmapOperation,
                                              m_segment);
    m_freeformView->SetMinSize(wxSize(200, 200));
    InitFrame(m_freeformView);
    LabelSegmentDialog(*this, m_values, m_part, m_operation);
    // Fields 2 and 5 are the two Z fields. X and Y follow from the drawn outline, so their fields
    // get no typing handler.
    for (int field : {2, 5}) {
        wxWindow* edit = FindWindow(XRCID(EditedFieldName(field)));
        if (!edit)
            continue;
        edit->Enable(setup.zEditable);
        edit->Bind(wxEVT_TEXT, [this, field](wxCommandEvent&) { OnTypedZ(field); });
    }
    // This button has its own id instead of wxID_OK, so the dialog must be ended explicitly with
    // the code that callers compare against.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_OK); }, XRCID("IDC_FREEFORM_OK"));
    Bind(wxEVT_BUTTON,
         [this](wxCommandEvent&) {
             if (CKxKernelApp* app = TheKernelApp())
                 app->ShowHelpTopic(this, m_values.HelpTopic());
         },
         wxID_HELP);
    // Visibility is decided once, here, so SetOutlineImporter has to be called before the dialog
    // runs.
    if (wxWindow* import = FindWindow(XRCID("IDC_IMPORT")))
        import->Show(static_cast<bool>(m_importer));
    Bind(wxEVT_BUTTON, &CDlgSetFreeformSegment::OnImport, this, XRCID("IDC_IMPORT"));
    ShowValues();
    UpdateButtons();
    FinishFrame();
    return CGraphicalEditorDialog::OnInitDialog();
}

void CDlgSetFreeformSegment::ShowValues()
{
    // Text events sent during the filling would otherwise reach OnTypedZ, which would read the
    // displayed text back into the values.
    m_filling = true;
    ShowSegmentFields(*this, m_values);
    m_filling = false;
}

// The fields are not filled again here, so the text being typed is left as the user wrote it. The
// view is redrawn only when Type returns true.
void CDlgSetFreeformSegment::OnTypedZ(int field)
{
    if (m_filling)
        return;
    auto* edit = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID(EditedFieldName(field))));
    if (edit && m_values.Type(field, edit->GetValue().utf8_string()) && m_freeformView)
        m_freeformView->Redraw();
}

void CDlgSetFreeformSegment::OnImport(wxCommandEvent&)
{
    if (!m_importer || !m_freeformView)
        return;
    // The import adds to the segment: nothing may still point into it.
    m_freeformView->Editing().EndGestures();
    if (!m_importer(m_segment))
        return;
    // The bounds must follow the new polygons before the texts are refreshed from them. The undo
    // state is saved after that, so it holds the import with matching bounds; an importer that
    // returns false leaves no undo step.
    m_segment.UpdateBoundsFromPolygons(true);
    UpdateBoundaryTexts(nullptr);
    m_freeformView->SaveUndoState();
    m_freeformView->Redraw();
    UpdateButtons();
}

// A null copy means that the segment already holds the new state and only the texts need
// refreshing. Otherwise the copy is taken over first, since m_values is refreshed afterwards.
void CDlgSetFreeformSegment::UpdateBoundaryTexts(const FreeformSegment* copy)
{
    if (copy)
        m_segment.Assign(*copy, false);
    m_values.Refresh();
    ShowValues();
}

int CDlgSetFreeformSegment::DefaultButtonId() const
{
    const bool drawing = m_freeformView && m_freeformView->Editing().IsDrawing();
    return m_rules.DefaultButton(drawing) == FreeformSegmentValues::kOkButton ? XRCID("IDC_FREEFORM_OK")
                                                                                : wxID_CANCEL;
}

// Callbacks can ask for this before OnInitDialog has stored the view; the hint, undo and redo are
// then simply off.
void CDlgSetFreeformSegment::UpdateButtons()
{
    if (auto* button = dynamic_cast<wxButton*>(FindWindow(DefaultButtonId())))
        button->SetDefault();
    if (wxWindow* hint = FindWindow(XRCID("IDC_HINT")))
        hint->Show(m_freeformView && m_freeformView->GetMouseTool() == FreeformEditing::kNewPolyline);
    if (wxWindow* undo = ToolButton(kUndo))
        undo->Enable(m_freeformView && m_freeformView->CanUndo());
    if (wxWindow* redo = ToolButton(kRedo))
        redo->Enable(m_freeformView && m_freeformView->CanRedo());
}

void CDlgSetFreeformSegment::AfterDirectionChange()
{
    // The outline lies in the XY plane, so it can be drawn only when looking along Z. Ids 1571 to
    // 1577 are the ellipse, rectangle and five point tools; resize, 1569, stays available.
    const bool acrossZ = IsTopOrBottom(m_freeformView->GetViewDirection());
    for (int id = 1571; id <= 1577; ++id)
        if (wxWindow* button = ToolButton(id))
            button->Enable(acrossZ);
    const int tool = m_freeformView->GetMouseTool();
    const bool drawingTool = tool == FreeformEditing::kRectangle || tool == FreeformEditing::kEllipse ||
                             (tool >= FreeformEditing::kAddPoint && tool <= FreeformEditing::kMovePolyline);
    // A drawing tool must not stay active once its button is disabled. Pan, zoom and resize are
    // kept.
    if (!acrossZ && drawingTool)
        m_freeformView->SetMouseTool(FreeformEditing::kResize);
    UpdateButtons();
}

void CDlgSetFreeformSegment::OnOtherButton(int id)
{
    if (!m_freeformView)
        return;
    if (id == kUndo)
        m_freeformView->Undo();
    else if (id == kRedo)
        m_freeformView->Redo();
    UpdateButtons();
}

bool CDlgSetFreeformSegment::Ask(int textId)
{
    return ShowMessage(LoadStr(textId), LoadStr(kWarningCaption), kMsgOkCancel | kMsgIconQuestion) == kButtonOk;
}

void CDlgSetFreeformSegment::Tell(int textId)
{
    ShowMessage(LoadStr(textId), LoadStr(kWarningCaption), kMsgOk | kMsgIconWarning);
}

void CDlgSetFreeformSegment::Beep() { wxBell(); }

void CDlgSetFreeformSegment::SetMousePosition(double x, double y, double z, bool valid)
{
    m_values.SetMousePosition(x, y, z, valid, m_freeformView ? m_freeformView->GetViewDirection() : kSideTop);
    ShowMouseTexts(*this, [this](int axis) { return m_values.ShownMouse(axis); });
    // The default button depends on whether a polygon is being drawn, so it is brought up to date
    // with the mouse as well.
    UpdateButtons();
}

bool EditOperationFreeformSegmentGraphically(Operation_Base& operation, FreeformSegment& segment, bool relative,
                                             bool rotary, std::function<bool(FreeformSegment&)> importer,
                                             wxWindow* parent)
{
    Part* part = operation.GetPart();
    if (!part)
        return false;
    // Declared before the dialog, so it outlives it. For a bitmap operation, the picture's box
    // replaces the one just taken from the part's segment.
    FreeformSegment reference;
    reference.SetSegmentBox(part->GetSegment());
    if (auto* bitmap = dynamic_cast<OperationBitmap*>(&operation))
        reference.SetBox(bitmap->GetBitmapBox());
    double tx = 0.0, ty = 0.0, tz = 0.0;
    part->GetTranslation(&tx, &ty, &tz);
    CDlgSetFreeformSegment dialog(segment, reference, *part, &operation, relative, tx, ty, tz, rotary, false, parent);
    dialog.SetOutlineImporter(std::move(importer));
    return dialog.DoModal() == wxID_OK;
}

} // namespace kx
