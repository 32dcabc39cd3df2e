/*
 * Builds the bitmap operation's sheets and carries values between the controls of the XY and Z
 * pages and the states held by BitmapSheetState. A handler on these pages typically takes the
 * controls with UpdateData(true), lets the state compute, and shows the result with
 * UpdateData(false), so the state is what counts and the controls only mirror it. A sheet either
 * owns its BitmapSheetState or borrows that of another sheet, in which case edits land directly in
 * the other sheet's states. Applying a page writes its state first and then finishes through the
 * page base.
 */
#include "dialogs/operation/DlgBitmapOperationSheet.h"

#include <wx/button.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include "common/Texts.h"
#include "dialogs/operation/DlgAlign.h"
#include "dialogs/operation/DlgBitmapGeneralPage.h"
#include "dialogs/operation/OperationGeneralPage.h"
#include "dialogs/operation/OperationMovementPage.h"
#include "dialogs/operation/OperationPageControls.h"
#include "dialogs/operation/OperationRoughingPage.h"
#include "dialogs/operation/OperationSegmentPage.h"
#include "dialogs/operation/OperationSegmentState.h"
#include "dialogs/operation/OperationStrategyPage.h"
#include "geometry/BoundingBox.h"
#include "model/KxProject.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"

namespace kx {

namespace {

// The order is part of the data: the answer of GetRadio over this list is stored as the XY state's
// type, and PutRadio turns that type back into a button. Moving an entry would change what a
// stored type means.
const std::initializer_list<const char*> kTypes = {"IDC_SIZE_SCALE", "IDC_SIZE_PRECISION", "IDC_SIZE_DPI",
                                                   "IDC_SIZE_CUSTOM"};

// An operation without a part has no project, and the answer is then null.
KxProject* ProjectOf(const OperationBitmap& operation)
{
    const Part* part = operation.GetPart();
    return part ? part->GetProject() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// The sheet

CDlgBitmapOperationSheet::CDlgBitmapOperationSheet(OperationBitmap& operation, CProject* project, bool defaults,
                                                   int mode, std::size_t startPage, wxWindow* parent)
    : CDlgOperationSheet(wxString::FromUTF8(BitmapSheetState::Caption(mode, operation.GetName())), project,
                         startPage, parent),
      m_own(std::make_unique<BitmapSheetState>(operation, project ? ProjectOf(operation) : nullptr, defaults,
                                               CurrentDisplayUnits())),
      m_bitmap(m_own.get()), m_mode(mode)
{
    // The pages are added in the body because AddPages reads m_bitmap and m_mode. m_own is
    // declared before m_bitmap, so it is already filled when m_bitmap takes its pointer; swapping
    // the two members would break that.
    AddPages();
}

CDlgBitmapOperationSheet::CDlgBitmapOperationSheet(CDlgBitmapOperationSheet& other, int mode, wxWindow* parent,
                                                   std::size_t startPage)
    : CDlgOperationSheet(wxString::FromUTF8(BitmapSheetState::Caption(mode, other.Bitmap().GetOperation().GetName())),
                         other.Project(), startPage, parent),
      m_bitmap(&other.Bitmap()), m_mode(mode)
{
    // m_own stays empty here and m_bitmap points into the other sheet, which therefore has to
    // outlive this one.
    AddPages();
}

CDlgBitmapOperationSheet::~CDlgBitmapOperationSheet() = default;

void CDlgBitmapOperationSheet::AddPages()
{
    AttachState(m_bitmap->Sheet());
    // Only the settings mode leaves m_bitmapGeneral null; every other mode value gets the General
    // page and the page ids that the state lists for that mode.
    if (m_mode == kSettings) {
        AddPage(new CDlgBitmapBitmapXYPage(*this));
        AddPage(new CDlgBitmapBitmapZPage(*this));
    } else {
        m_bitmapGeneral = new CDlgBitmapGeneralPage(*this);
        AddOperationPages(*m_bitmapGeneral, m_bitmap->PageIds(m_mode));
    }
}

void CDlgBitmapOperationSheet::UpdateTitle(const std::string& name)
{
    SetTitle(wxString::FromUTF8(BitmapSheetState::Caption(m_mode, name)));
}

void CDlgBitmapOperationSheet::RefreshPrecisionLists()
{
    // A settings-only sheet has no General page and so no precision lists to refill.
    if (m_bitmapGeneral)
        m_bitmapGeneral->FillPrecisionLists();
}

OperationSheetState::ExtraButton CDlgBitmapOperationSheet::ExtraKind() const
{
    // The default operation can always go back to the program's defaults.
    if (m_bitmap->IsDefaults())
        return OperationSheetState::ExtraButton::RestoreDefaults;
    return CDlgOperationSheet::ExtraKind();
}

int CDlgBitmapOperationSheet::HelpTopic() const
{
    // With no active page the topic is looked up with template id 0.
    CDlgOperationPageBase* page = ActivePage();
    return BitmapSheetState::HelpTopic(GetActiveIndex(), page ? page->TemplateId() : 0);
}

// ---------------------------------------------------------------------------
// The page base

CBitmapOperationPageBase::CBitmapOperationPageBase(const wxString& templateName, unsigned captionId, int templateId,
                                                   CDlgBitmapOperationSheet& sheet)
    : CDlgOperationPageBase(templateName, captionId, templateId, sheet), m_bitmapSheet(sheet)
{
}

// ---------------------------------------------------------------------------
// Bitmap XY

CDlgBitmapBitmapXYPage::CDlgBitmapBitmapXYPage(CDlgBitmapOperationSheet& sheet)
    : CBitmapOperationPageBase("IDD_BITMAP_XY", 2129, kPageBitmapXY, sheet)
{
}

void CDlgBitmapBitmapXYPage::LoadFromOperation()
{
    // Refreshes the state only; the controls show the new values at the next UpdateData(false).
    XY().LoadFromOperation();
}

void CDlgBitmapBitmapXYPage::OnInitDialog()
{
    SetUnitLabels({"IDC_UNIT_1", "IDC_UNIT_2", "IDC_UNIT_3", "IDC_UNIT_4"});
    // The same limits are given to GetNumber in UpdateData, so the two places have to change
    // together.
    SetNumberRange(*this, "IDC_DPI", -1, 1000000);
    XY().UpdateBitmapSize();
    BindClicks(*this, {"IDC_SIZE_SCALE", "IDC_SIZE_PRECISION", "IDC_SIZE_CUSTOM"}, [this](wxCommandEvent& event) {
        event.Skip();
        Recompute();
    });
    // The controls are taken first so that the DPI choice is in the state before the file's value
    // is fetched. The new value has to be shown before Recompute, because Recompute reads the
    // controls again and would otherwise put the old number back over it.
    BindClicks(*this, {"IDC_SIZE_DPI"}, [this](wxCommandEvent& event) {
        event.Skip();
        UpdateData(true);
        XY().TakeFileDpi();
        UpdateData(false);
        Recompute();
    });
    // SizeTyped(false) is the call OnSize makes for the Y field, so a click on this box treats the
    // Y size as the one typed last.
    BindClicks(*this, {"IDC_KEEP_ASPECT"}, [this](wxCommandEvent& event) {
        event.Skip();
        UpdateData(true);
        XY().SizeTyped(false);
        XY().UpdateBitmapSize();
        UpdateData(false);
    });
    BindClicks(*this, {"IDC_ALIGN"}, [this](wxCommandEvent& event) {
        event.Skip();
        OnAlign();
    });
    // The DPI field recomputes when it loses the focus, not at each key, so a half-typed number is
    // not used. The event is skipped because wxWidgets needs to handle focus changes itself.
    if (wxWindow* dpi = Control<wxWindow>("IDC_DPI"))
        dpi->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
            event.Skip();
            // The focus may leave for a sheet that is closing.
            if (GetHandle() && IsShownOnScreen())
                Recompute();
        });
    // The up arrow makes a pixel span more grid steps.
    for (const bool x : {true, false})
        if (auto* spin = Control<wxSpinButton>(x ? "IDC_FACTOR_X_SPIN" : "IDC_FACTOR_Y_SPIN")) {
            // The handlers pass on a direction only and never read the button's position; the
            // range reaches to both sides of zero to leave room for either arrow.
            spin->SetRange(-1000, 1000);
            spin->Bind(wxEVT_SPIN_UP, [this, x](wxSpinEvent&) { OnSpin(x, -1); });
            spin->Bind(wxEVT_SPIN_DOWN, [this, x](wxSpinEvent&) { OnSpin(x, 1); });
        }
    for (const bool x : {true, false})
        if (auto* size = Control<wxTextCtrl>(x ? "IDC_SIZE_X" : "IDC_SIZE_Y"))
            size->Bind(wxEVT_TEXT, [this, x](wxCommandEvent& event) {
                event.Skip();
                OnSize(x);
            });
}

// Runs at the end of each successful transfer, in both directions, so the enabled fields follow a
// size type that was just read as well as one that was just shown.
void CDlgBitmapBitmapXYPage::ApplyEnableRules()
{
    const BitmapXYState::Rules rules = XY().EnableRules();
    EnableControls(*this, {"IDC_FACTOR_X_LABEL", "IDC_FACTOR_X", "IDC_FACTOR_X_SPIN"}, rules.factorX);
    EnableControls(*this, {"IDC_FACTOR_Y_LABEL", "IDC_FACTOR_Y", "IDC_FACTOR_Y_SPIN"}, rules.factorY);
    EnableControls(*this, {"IDC_DPI"}, rules.dpi);
    EnableControls(*this, {"IDC_SIZE_X", "IDC_SIZE_Y"}, rules.size);
    EnableControls(*this, {"IDC_SIZE_CUSTOM"}, rules.custom);
    EnableControls(*this, {"IDC_ALIGN"}, rules.align);
}

bool CDlgBitmapBitmapXYPage::UpdateData(bool save)
{
    // A page whose window does not exist yet counts as a success and leaves its state alone, so
    // callers that go on to compute or apply are not stopped by it.
    if (!GetHandle())
        return true;
    BitmapXYState& xy = XY();
    // Asked before the radio buttons are read, since it has to describe what the field holds now.
    // While hidden, the field shows "-", which is no number; the save then skips it and xy.dpi
    // keeps its value.
    const bool dpiHidden = xy.EnableRules().dpiHidden;
    if (save) {
        const int type = GetRadio(*this, kTypes);
        // A negative answer means no button is set, and the former type stays.
        if (type >= 0)
            xy.type = type;
        // A refused number ends the save here: the type is already taken, while the sizes, the
        // aspect box and the offsets keep their former values.
        if (!dpiHidden && !GetNumber(*this, "IDC_DPI", -1, 1000000, xy.dpi))
            return false;
        xy.sizeX = GetText(*this, "IDC_SIZE_X");
        xy.sizeY = GetText(*this, "IDC_SIZE_Y");
        xy.keepAspect = GetCheck(*this, "IDC_KEEP_ASPECT");
        xy.translateX = GetText(*this, "IDC_TRANSLATE_X");
        xy.translateY = GetText(*this, "IDC_TRANSLATE_Y");
        ApplyEnableRules();
        return true;
    }
    PutRadio(*this, kTypes, xy.type);
    // The factors are only shown and never read back; the arrows change them in the state through
    // OnSpin.
    PutText(*this, "IDC_FACTOR_X", BitmapXYState::FactorText(xy.factorX));
    PutText(*this, "IDC_FACTOR_Y", BitmapXYState::FactorText(xy.factorY));
    PutText(*this, "IDC_DPI", dpiHidden ? std::string("-") : std::to_string(xy.dpi));
    PutText(*this, "IDC_SIZE_X", xy.sizeX);
    PutText(*this, "IDC_SIZE_Y", xy.sizeY);
    PutCheck(*this, "IDC_KEEP_ASPECT", xy.keepAspect);
    PutText(*this, "IDC_TRANSLATE_X", xy.translateX);
    PutText(*this, "IDC_TRANSLATE_Y", xy.translateY);
    ApplyEnableRules();
    return true;
}

void CDlgBitmapBitmapXYPage::Recompute()
{
    // After a failed read nothing is computed or shown, so the text the user typed stays in the
    // field to be corrected.
    if (!UpdateData(true))
        return;
    XY().UpdateBitmapSize();
    UpdateData(false);
}

void CDlgBitmapBitmapXYPage::OnSpin(bool x, int delta)
{
    XY().StepFactor(x, delta);
    UpdateData(false);
    SetModified(true);
}

void CDlgBitmapBitmapXYPage::OnSize(bool x)
{
    // Only what the user types: the sheet's own showing changes no value.
    const std::string typed = GetText(*this, x ? "IDC_SIZE_X" : "IDC_SIZE_Y");
    // With "50" in the state, the sheet writing "50" into the field ends here, while a typed "505"
    // differs and goes on. Without this test, each showing of the sizes could start another round
    // of computing.
    if (typed == (x ? XY().sizeX : XY().sizeY))
        return;
    if (!UpdateData(true))
        return;
    // The typed text is already in the state at this point, and x tells which of the two sizes
    // leads.
    XY().SizeTyped(x);
    UpdateData(false);
}

void CDlgBitmapBitmapXYPage::OnAlign()
{
    // Takes what was typed before aligning, since the showing at the end rewrites every field from
    // the state.
    if (!UpdateData(true))
        return;
    OperationBitmap& operation = Bitmap().GetOperation();
    CDlgAlign dialog(operation.GetPart(), &operation, this);
    BoundingBox reference;
    // The reference box is asked for only after OK. Cancel, or OK without a usable box, leaves the
    // placement unchanged.
    if (dialog.DoModal() != wxID_OK || !dialog.GetReferenceBox(&reference))
        return;
    XY().Align(reference, dialog.GetXChoice(), dialog.GetYChoice());
    UpdateData(false);
    SetModified(true);
}

// Reads, computes, shows and reads again: the second read checks the values the user is left with
// after the computing, and its answer decides whether the page may be left.
bool CDlgBitmapBitmapXYPage::OnKillActive()
{
    if (!UpdateData(true))
        return false;
    XY().UpdateBitmapSize();
    UpdateData(false);
    return UpdateData(true);
}

void CDlgBitmapBitmapXYPage::FocusFailing()
{
    const char* name = nullptr;
    // The state names the failing field by a control number; any other number leaves the focus
    // where it is.
    switch (XY().FailingControl()) {
    case 1939: name = "IDC_SIZE_Y"; break;
    case 1938: name = "IDC_SIZE_X"; break;
    case 1950: name = "IDC_DPI"; break;
    default: return;
    }
    if (wxWindow* field = GetHandle() ? Control<wxWindow>(name) : nullptr)
        field->SetFocus();
}

bool CDlgBitmapBitmapXYPage::ValidatePage()
{
    // Checks the state, not the controls, so typed values count only once UpdateData(true) has
    // taken them.
    if (XY().Validate())
        return true;
    FocusFailing();
    return false;
}

bool CDlgBitmapBitmapXYPage::OnApply()
{
    // Apply can refuse as well; the page is finished only after it succeeded.
    if (!XY().Apply()) {
        FocusFailing();
        return false;
    }
    return CBitmapOperationPageBase::OnApply();
}

void CDlgBitmapBitmapXYPage::SetPageDefaults()
{
    // Takes the controls first, so that a value SetDefaults does not touch is shown again as
    // typed.
    UpdateData(true);
    XY().SetDefaults();
    UpdateData(false);
}

// ---------------------------------------------------------------------------
// Bitmap Z

CDlgBitmapBitmapZPage::CDlgBitmapBitmapZPage(CDlgBitmapOperationSheet& sheet)
    : CBitmapOperationPageBase("IDD_BITMAP_Z", 2130, kPageBitmapZ, sheet)
{
}

void CDlgBitmapBitmapZPage::LoadFromOperation()
{
    Z().LoadFromOperation();
}

void CDlgBitmapBitmapZPage::OnInitDialog()
{
    SetUnitLabels({"IDC_UNIT_3", "IDC_UNIT_4"});
    BindClicks(*this, {"IDC_RELATIVE"}, [this](wxCommandEvent& event) {
        event.Skip();
        OnRelative();
    });
    EnableControls(*this, {"IDC_RELATIVE"}, Z().has3D);
    Z().TakeRelativeRule();
}

void CDlgBitmapBitmapZPage::OnRelative()
{
    // The box has to be in the state before the rule is taken, and the levels are shown afterwards
    // because the rule may have changed them.
    UpdateData(true);
    EnableControls(*this, {"IDC_RELATIVE"}, Z().has3D);
    Z().TakeRelativeRule();
    UpdateData(false);
    SetModified(true);
}

bool CDlgBitmapBitmapZPage::UpdateData(bool save)
{
    if (!GetHandle())
        return true;
    BitmapZState& z = Z();
    // The levels are taken as typed text with no check, so saving this page does not fail.
    if (save) {
        z.relative = GetCheck(*this, "IDC_RELATIVE");
        z.white = GetText(*this, "IDC_Z_WHITE");
        z.black = GetText(*this, "IDC_Z_BLACK");
        return true;
    }
    PutCheck(*this, "IDC_RELATIVE", z.relative);
    PutText(*this, "IDC_Z_WHITE", z.white);
    PutText(*this, "IDC_Z_BLACK", z.black);
    return true;
}

bool CDlgBitmapBitmapZPage::OnKillActive()
{
    // One box passes through the steps below, and their order matters: the typed levels go into
    // the state, the sheet's working box is fetched, the Z range is computed into it, and the
    // result is stored as the bitmap's size segment.
    UpdateData(true);
    SegmentBox box;
    Bitmap().Sheet().WorkingBox(box);
    Bitmap().ComputeBitmapZRange(box, true);
    Bitmap().SetBitmapSizeSegment(box);
    return CBitmapOperationPageBase::OnKillActive();
}

bool CDlgBitmapBitmapZPage::OnApply()
{
    Z().Apply();
    return CBitmapOperationPageBase::OnApply();
}

void CDlgBitmapBitmapZPage::SetPageDefaults()
{
    Z().SetDefaults();
}

} // namespace kx
