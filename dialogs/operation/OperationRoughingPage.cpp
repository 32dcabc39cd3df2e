/*
 * Connects the controls of the Roughing and Borders pages to their state objects, which hold the
 * values and do the calculations. UpdateData(true) reads the controls into the state;
 * UpdateData(false) lets the state bring its texts up to date and then fills the controls. A
 * change of skin or of the layers box on the first page is saved and then passed to the second,
 * whose borders may contain the skin. Nothing reaches the operation until the values are applied.
 */
#include "dialogs/operation/OperationRoughingPage.h"

#include "dialogs/operation/OperationPageControls.h"
#include "dialogs/operation/OperationRoughingState.h"

namespace kx {

namespace {

// A name's position is the number of its method in the state classes: IDC_LAYER_CUSTOM is 1, as
// kCustom is there, and IDC_BORDER_CUSTOM is 3. Reordering either list would silently change which
// method a button selects.
const std::initializer_list<const char*> kLayerMethods = {"IDC_LAYER_CUTTING_LENGTH", "IDC_LAYER_CUSTOM"};
const std::initializer_list<const char*> kBorderMethods = {"IDC_BORDER_EXTRA", "IDC_BORDER_NONE",
                                                           "IDC_BORDER_WITHIN", "IDC_BORDER_CUSTOM"};

} // namespace

// ---------------------------------------------------------------------------
// COperationRoughingPage

COperationRoughingPage::COperationRoughingPage(CDlgOperationSheet& sheet)
    : CDlgOperationPageBase("IDD_OPERATION_ROUGHING", 213, kPageRoughing, sheet)
{
}

OperationRoughingState& COperationRoughingPage::Roughing() const
{
    return State().Roughing();
}

void COperationRoughingPage::OnInitDialog()
{
    SetUnitLabels({"IDC_UNIT_LAYER", "IDC_UNIT_SKIN"});
    BindClicks(*this, {"IDC_USE_LAYERS"}, [this](wxCommandEvent& event) { OnSkinOrLayers(event); });
    // This fires for typing only. UpdateData fills the field through PutText, which sends no text
    // event, so showing a value does not lead back into OnSkinOrLayers.
    if (wxWindow* skin = Control<wxWindow>("IDC_SKIN"))
        skin->Bind(wxEVT_TEXT, &COperationRoughingPage::OnSkinOrLayers, this);
    BindClicks(*this, kLayerMethods, [this](wxCommandEvent& event) { OnMethod(event); });
}

void COperationRoughingPage::ApplyEnableRules()
{
    const OperationRoughingState& roughing = Roughing();
    EnableControls(*this, {"IDC_USE_LAYERS"}, roughing.UseLayersEnabled());
    EnableControls(*this, kLayerMethods, roughing.MethodEnabled());
    EnableControls(*this, {"IDC_LAYER"}, roughing.LayerEnabled());
}

bool COperationRoughingPage::UpdateData(bool save)
{
    // Without a window there is nothing to exchange, and true lets callers carry on with the state
    // as it is.
    if (!GetHandle())
        return true;
    OperationRoughingState& roughing = Roughing();
    if (save) {
        // Only the second button means custom; no selection (-1) counts as the cutting-length
        // method.
        roughing.method = GetRadio(*this, kLayerMethods) == 1 ? OperationRoughingState::kCustom
                                                               : OperationRoughingState::kCuttingLength;
        roughing.useLayers = GetCheck(*this, "IDC_USE_LAYERS");
        roughing.layer = GetText(*this, "IDC_LAYER");
        roughing.skin = GetText(*this, "IDC_SKIN");
        roughing.protect = GetCheck(*this, "IDC_PROTECT_VERTICAL");
        // The rules read the state, so they come after the new method and layers flag have been
        // stored.
        ApplyEnableRules();
        return true;
    }
    // Load comes before the controls are filled because, with the cutting-length method, it
    // replaces the layer text with one worked out from the cutter chosen now.
    roughing.Load();
    PutRadio(*this, kLayerMethods, roughing.method);
    PutCheck(*this, "IDC_USE_LAYERS", roughing.useLayers);
    PutText(*this, "IDC_LAYER", roughing.layer);
    PutText(*this, "IDC_SKIN", roughing.skin);
    PutCheck(*this, "IDC_PROTECT_VERTICAL", roughing.protect);
    ApplyEnableRules();
    return true;
}

void COperationRoughingPage::OnSkinOrLayers(wxCommandEvent& event)
{
    event.Skip();
    // The state must be saved first, since the borders take the skin and the layers flag from it,
    // not from the controls. With a 10 mm shaft, layers on and extra for the cutter, typing a skin
    // of 2 mm turns a border extra of 5 mm into 7 mm.
    if (!UpdateData(true))
        return;
    Sheet().RefreshPrecisionLists();
    if (COperationBordersPage* borders = Sheet().BordersPage())
        borders->Recompute();
}

void COperationRoughingPage::OnMethod(wxCommandEvent& event)
{
    event.Skip();
    UpdateControls(*this);
}

void COperationRoughingPage::SetPageDefaults()
{
    Roughing().SetDefaults();
}

bool COperationRoughingPage::ValidatePage()
{
    return Roughing().Validate();
}

void COperationRoughingPage::ApplyValues()
{
    Roughing().Apply();
}

bool COperationRoughingPage::OnApply()
{
    ApplyValues();
    return CDlgOperationPageBase::OnApply();
}

// ---------------------------------------------------------------------------
// COperationBordersPage

COperationBordersPage::COperationBordersPage(CDlgOperationSheet& sheet)
    : CDlgOperationPageBase("IDD_OPERATION_BORDERS", 215, kPageBorders, sheet)
{
}

OperationBordersState& COperationBordersPage::Borders() const
{
    return State().Borders();
}

void COperationBordersPage::OnInitDialog()
{
    SetUnitLabels({"IDC_UNIT_XLEFT", "IDC_UNIT_YFRONT", "IDC_UNIT_XRIGHT", "IDC_UNIT_YBACK"});
    BindClicks(*this, kBorderMethods, [this](wxCommandEvent& event) { OnMethod(event); });
}

void COperationBordersPage::UpdateControls()
{
    // Saving on this page does not apply the enable rules, unlike on the Roughing page, so that is
    // done here.
    if (GetHandle() && UpdateData(true))
        ApplyEnableRules();
}

void COperationBordersPage::ApplyEnableRules()
{
    const OperationBordersState::Rules rules = Borders().EnableRules();
    EnableControls(*this, {"IDC_BORDER_XLEFT", "IDC_BORDER_XRIGHT"}, rules.xEnabled);
    EnableControls(*this, {"IDC_BORDER_YFRONT", "IDC_BORDER_YBACK"}, rules.yEnabled);
    EnableControls(*this, {"IDC_LABEL_YFRONT", "IDC_LABEL_YBACK", "IDC_UNIT_YFRONT", "IDC_UNIT_YBACK"}, rules.yShown);
    // IDC_BORDER_NONE is left out, so these rules never disable the method that ResetToNoExtra
    // selects.
    EnableControls(*this, {"IDC_BORDER_EXTRA", "IDC_BORDER_WITHIN", "IDC_BORDER_CUSTOM"}, rules.choiceEnabled);
}

void COperationBordersPage::Recompute()
{
    // Saving first brings the clicked method and typed custom borders into the state; otherwise
    // the final UpdateData(false) would put older values back over them. If the page has no
    // window, the state is still recomputed.
    UpdateControls();
    Borders().Recompute();
    UpdateData(false);
}

void COperationBordersPage::ResetToNoExtra()
{
    Borders().ResetToNoExtra();
    // The reset must be shown before UpdateControls runs, because that reads the controls back and
    // would restore the old method from the old radio button.
    UpdateData(false);
    UpdateControls();
}

bool COperationBordersPage::UpdateData(bool save)
{
    if (!GetHandle())
        return true;
    OperationBordersState& borders = Borders();
    if (save) {
        borders.xLeft = GetText(*this, "IDC_BORDER_XLEFT");
        borders.yFront = GetText(*this, "IDC_BORDER_YFRONT");
        borders.xRight = GetText(*this, "IDC_BORDER_XRIGHT");
        borders.yBack = GetText(*this, "IDC_BORDER_YBACK");
        const int radio = GetRadio(*this, kBorderMethods);
        // With no button selected, the method already in the state is kept.
        if (radio >= 0)
            borders.method = radio;
        borders.Save();
        return true;
    }
    borders.Load();
    PutText(*this, "IDC_BORDER_XLEFT", borders.xLeft);
    PutText(*this, "IDC_BORDER_YFRONT", borders.yFront);
    PutText(*this, "IDC_BORDER_XRIGHT", borders.xRight);
    PutText(*this, "IDC_BORDER_YBACK", borders.yBack);
    PutRadio(*this, kBorderMethods, borders.method);
    ApplyEnableRules();
    return true;
}

void COperationBordersPage::OnMethod(wxCommandEvent& event)
{
    event.Skip();
    Recompute();
}

void COperationBordersPage::SetPageDefaults()
{
    Borders().SetDefaults();
}

bool COperationBordersPage::ValidatePage()
{
    return Borders().Validate();
}

bool COperationBordersPage::OnApply()
{
    Borders().Apply();
    return CDlgOperationPageBase::OnApply();
}

} // namespace kx
