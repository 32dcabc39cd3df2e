/*
 * Runs the page where a bitmap operation gets its name, picture, cutter, precision, feed rate and
 * spindle speed. UpdateData moves these values between the controls and states shared by the whole
 * sheet, and OnApply writes them to the operation. Browse and Reload work on the operation's
 * picture at once, which is why Cancel has to bring the committed one back. Changes of picture,
 * cutter or precision lead to UpdateBitmapSize, as the picture's size can depend on them. The
 * settings sheet opened from here works on the same states.
 */
#include "dialogs/operation/DlgBitmapGeneralPage.h"

#include <climits>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valnum.h>
#include <wx/weakref.h>

#include "common/wx/DisabledItemComboBox.h"
#include "common/wx/ToolLibraryControls.h"
#include "common/wx/XFileDialog.h"
#include "dialogs/operation/OperationGeneralPage.h"
#include "dialogs/operation/OperationGeneralState.h"
#include "dialogs/operation/OperationPageControls.h"
#include "dialogs/operation/OperationRoughingPage.h"
#include "dialogs/operation/OperationSegmentPage.h"
#include "dialogs/operation/OperationSegmentState.h"
#include "dialogs/operation/OperationStrategyState.h"
#include "files/File_ToolBase.h"
#include "kernel/KxKernelApp.h"
#include "model/Cutter.h"
#include "model/Library_Cutter.h"
#include "model/OperationBitmap.h"

namespace kx {

namespace {

constexpr const char* kFileLabel = "IDC_BITMAP_FILE";
// The first entry joins the patterns of the three after it; a new picture type has to be added
// there as well.
constexpr const char* kPictureFilter =
    "All Picture Files|*.bmp;*.jpg;*.jpeg;*.jpe;*.jfif;*.gif|Bitmap (*.bmp)|*.bmp|JPEG "
    "(*.jpg;*.jpeg;*.jpe;*.jfif)|*.jpg;*.jpeg;*.jpe;*.jfif|GIF (*.gif)|*.gif||";

} // namespace

CDlgBitmapGeneralPage::CDlgBitmapGeneralPage(CDlgBitmapOperationSheet& sheet)
    : CBitmapOperationPageBase("IDD_BITMAP_GENERAL", 203, kPageBitmapGeneral, sheet)
{
}

OperationGeneralState& CDlgBitmapGeneralPage::General() const
{
    return State().General();
}

void CDlgBitmapGeneralPage::LoadFromOperation()
{
    // The name, cutter, precision and speeds are read with the sheet's
    // states; only the picture is the page's own.
    Bitmap().General().Open();
}

void CDlgBitmapGeneralPage::OnInitDialog()
{
    // Gives the picture's names their starting values before UpdateData shows the label and asks
    // whether the operation's file has changed.
    Bitmap().General().Open();
    SetUnitLabels({"IDC_UNIT_1", "IDC_UNIT_2"});
    m_distanceList = MakePrecisionList(*this, "IDC_DISTANCE");
    m_stepsizeList = MakePrecisionList(*this, "IDC_STEPSIZE");
    m_cutterList = Control<wxChoice>("IDC_CUTTER");
    // The handler is bound only when the list exists, so OnCutter can use m_cutterList without a
    // test. Without a cutter library the list stays empty.
    if (m_cutterList && TheCutterLibrary) {
        FillComboBox(*TheCutterLibrary, *m_cutterList);
        m_cutterList->Bind(wxEVT_CHOICE, &CDlgBitmapGeneralPage::OnCutter, this);
    }
    FillPrecisionLists();
    EnableControls(*this, {"IDC_FEEDRATE"}, General().FeedrateEnabled());
    EnableControls(*this, {"IDC_SPINDLESPEED"}, General().SpindlespeedEnabled());
    // With a null target the validator only filters what is typed; the number itself travels
    // through UpdateData.
    if (auto* speed = Control<wxTextCtrl>("IDC_SPINDLESPEED"))
        speed->SetValidator(wxIntegerValidator<int>(nullptr, wxNUM_VAL_DEFAULT));
    if (auto* unit = Control<wxStaticText>("IDC_FEEDRATE_UNIT"))
        unit->SetLabel(wxString::FromUTF8(General().FeedrateUnitText()));
    EnableControls(*this, {"IDC_BROWSE"}, Bitmap().General().BrowseEnabled());
    if (auto* name = Control<wxTextCtrl>("IDC_NAME"))
        name->Bind(wxEVT_TEXT, &CDlgBitmapGeneralPage::OnName, this);
    BindClicks(*this, {"IDC_BROWSE"}, [this](wxCommandEvent&) { OnBrowse(); });
    BindClicks(*this, {"IDC_RELOAD"}, [this](wxCommandEvent&) { OnReload(); });
    BindClicks(*this, {"IDC_BITMAP_SETTINGS"}, [this](wxCommandEvent&) { OnSettings(); });
    for (CDisabledItemComboBox* list : {m_distanceList, m_stepsizeList})
        BindTypedList(list, list->GetTextCtrl(), [this] { return UpdateData(true); },
                      [this] { return General().CheckPrecision(); }, [this] { Sheet().CutterOrPrecisionChanged(); });
    Layout();
}

void CDlgBitmapGeneralPage::FillPrecisionLists()
{
    // The qualifier is needed: the member of the same name hides the free function.
    kx::FillPrecisionLists(General(), m_stepsizeList, m_distanceList);
}

void CDlgBitmapGeneralPage::ShowFileName()
{
    // Works on a copy, so that shortening the path for the label leaves the full name in the
    // state.
    std::string shown = Bitmap().General().shown;
    SetCompactPathText(shown, this, wxXmlResource::GetXRCID(kFileLabel));
    if (auto* label = Control<wxStaticText>(kFileLabel))
        label->SetLabel(wxString::FromUTF8(shown));
}

bool CDlgBitmapGeneralPage::UpdateData(bool save)
{
    // Without a window there are no controls to exchange with; true keeps callers from taking this
    // for a bad value.
    if (!GetHandle())
        return true;
    OperationGeneralState& general = General();
    if (save) {
        // The speed is read into a local and tested first. When it is no number the method returns
        // before anything is stored, so the state never holds half of the page's entries.
        int spindlespeed = general.spindlespeed;
        if (!GetNumber(*this, "IDC_SPINDLESPEED", INT_MIN, INT_MAX, spindlespeed))
            return false;
        general.spindlespeed = spindlespeed;
        general.name = GetText(*this, "IDC_NAME");
        general.feedrate = GetText(*this, "IDC_FEEDRATE");
        general.stepsize = PrecisionListValue(general, m_stepsizeList, general.stepsize);
        general.distance = PrecisionListValue(general, m_distanceList, general.distance);
        // Comes after both precision values are stored, so the rule works on what the lists now
        // show and not on the values before the edit.
        general.TakeDistanceRule();
        return true;
    }
    // A picture Browse loaded counts as a change of the page.
    if (Bitmap().General().TakeOperationFile())
        SetModified(true);
    // Has to follow TakeOperationFile, which may just have given shown a new name.
    ShowFileName();
    EnableControls(*this, {"IDC_RELOAD"}, Bitmap().General().ReloadEnabled());
    EnableControls(*this, {"IDC_BITMAP_SETTINGS"}, Bitmap().General().SettingsEnabled());
    // Selecting from code sends no wxEVT_CHOICE, so OnCutter does not run. Without a cutter the
    // selection stays as it is.
    if (m_cutterList && general.cutter)
        m_cutterList->SetStringSelection(wxString::FromUTF8(general.cutter->GetName()));
    PutText(*this, "IDC_NAME", general.name);
    PutText(*this, "IDC_FEEDRATE", general.feedrate);
    PutText(*this, "IDC_SPINDLESPEED", std::to_string(general.spindlespeed));
    SelectPrecisionValues(general, m_stepsizeList, m_distanceList);
    return true;
}

void CDlgBitmapGeneralPage::OnSetActive()
{
    // Repeated at each activation, since other pages work on the same states and may have changed
    // them in the meantime.
    EnableDistanceControls(*this, General(), m_distanceList);
}

bool CDlgBitmapGeneralPage::OnKillActive()
{
    if (!UpdateData(true))
        return false;
    // The precision may have been edited here, and a size that follows it must be right before
    // another page shows it.
    Bitmap().XY().UpdateBitmapSize();
    return UpdateData(true);
}

void CDlgBitmapGeneralPage::OnName(wxCommandEvent& event)
{
    event.Skip();
    // UpdateData takes the whole page, so the title follows the typing only while the spindle
    // speed is a readable number.
    if (UpdateData(true))
        BitmapSheet().UpdateTitle(General().name);
}

void CDlgBitmapGeneralPage::OnCutter(wxCommandEvent& event)
{
    event.Skip();
    // Typed values are saved first, because the UpdateData(false) at the end writes the controls
    // from the state and would overwrite them.
    UpdateData(true);
    const int selection = m_cutterList->GetSelection();
    // The cast is unchecked: the list's client data must be Cutter pointers, as FillComboBox is
    // relied on to attach them.
    if (selection != wxNOT_FOUND)
        General().ChooseCutter(static_cast<Cutter*>(m_cutterList->GetClientData(selection)));
    FillPrecisionLists();
    Bitmap().XY().UpdateBitmapSize();
    Sheet().CutterOrPrecisionChanged();
    UpdateData(false);
}

void CDlgBitmapGeneralPage::PictureChanged()
{
    // Shared by Browse and Reload. The XY values are loaded for the new picture before the size is
    // computed from them. The result of ValidatePage is not used, so a failed check does not stop
    // the update.
    Bitmap().XY().LoadFromOperation();
    ValidatePage();
    Bitmap().XY().UpdateBitmapSize();
}

void CDlgBitmapGeneralPage::OnBrowse()
{
    UpdateData(true);
    XFileDialog dialog(true, wxString(), wxString(), wxFD_FILE_MUST_EXIST, wxString::FromUTF8(kPictureFilter),
                       &Sheet());
    if (dialog.ShowModal() != wxID_OK)
        return;
    // When the picture is not taken, the page and the views stay as they are.
    if (!Bitmap().GetOperation().BrowseBitmapFile(dialog.GetPathName().utf8_string()))
        return;
    PictureChanged();
    // It is this call that notices the new file and marks the page changed.
    UpdateData(false);
    RedrawViews();
    // The progress window of the load raises the main window as it goes:
    // the sheet, where the user works, comes back on top after it.
    CallAfter([sheet = wxWeakRef<wxWindow>(&Sheet())] {
        // The call runs later from the event loop, when the sheet may already be closed; the weak
        // reference is null then.
        if (sheet)
            sheet->Raise();
    });
}

void CDlgBitmapGeneralPage::OnReload()
{
    Bitmap().GetOperation().ReloadBitmap();
    PictureChanged();
    UpdateData(false);
}

void CDlgBitmapGeneralPage::OnSettings()
{
    // With an unreadable speed the settings do not open.
    if (!UpdateData(true))
        return;
    BitmapSheetState& bitmap = Bitmap();
    // Brings the size in line with the precision just saved, so the settings open with current
    // figures.
    bitmap.XY().UpdateBitmapSize();
    int result = wxID_CANCEL;
    {
        // The full sheet waits, disabled, for the settings over its states.
        CDlgBitmapOperationSheet settings(BitmapSheet(), CDlgBitmapOperationSheet::kSettings, this, 0);
        Sheet().Disable();
        result = settings.DoModal();
        // Enabled before the closing brace destroys the settings sheet; a window still disabled at
        // that moment could not take the focus back.
        Sheet().Enable();
    }
    // Runs after OK and Cancel alike. Both sheets edit the same states, so after Cancel they could
    // still hold rejected entries; loading from the operation replaces those.
    bitmap.XY().LoadFromOperation();
    bitmap.Z().LoadFromOperation();
    if (result == wxID_OK && !bitmap.GetOperation().GetRelativeToPart()) {
        FreeformSegment& working = State().Segment().Working();
        // The range is computed on a copy, and only its Z limits go back: the X and Y limits of
        // the working segment stay untouched.
        SegmentBox box = working;
        bitmap.ComputeBitmapZRange(box, true);
        working.SetZRange(box.minZ, box.maxZ);
        // The texts are renewed from the segment first, then the segment page, if there is one,
        // shows them.
        State().Segment().ToTexts();
        if (COperationSegmentPage* segment = Sheet().SegmentPage())
            segment->UpdateData(false);
    }
}

bool CDlgBitmapGeneralPage::ValidatePage()
{
    return General().Validate();
}

bool CDlgBitmapGeneralPage::OnApply()
{
    BitmapSheetState& bitmap = Bitmap();
    // The picture is settled before the values are checked and written; from here on Cancel
    // returns to this one.
    bitmap.General().ApplyPicture();
    // Every page's values are taken and checked first; the checks only warn.
    for (std::size_t i = 0; i < Sheet().GetPageCount(); ++i)
        if (CDlgOperationPageBase* page = Sheet().PageAt(i)) {
            page->UpdateData(true);
            // Stops at the first page that fails, so one apply does not warn page after page; the
            // apply itself goes on below.
            if (!page->ValidatePage())
                break;
        }
    bitmap.XY().Validate();
    bitmap.General().Apply();
    // Shows the values again, because applying can adjust them, for example when the precision is
    // fitted to the skin.
    UpdateData(false);
    return CDlgOperationPageBase::OnApply();
}

void CDlgBitmapGeneralPage::OnCancel()
{
    // The picture goes back before the base class handles the cancel.
    Bitmap().General().Cancel();
    CBitmapOperationPageBase::OnCancel();
}

void CDlgBitmapGeneralPage::SetPageDefaults()
{
    Bitmap().General().SetDefaults(LibraryCutters(), LibraryDefaultCutter());
    UpdateData(false);
    FillPrecisionLists();
    // The defaults replace the name too, so the caption has to be brought in line.
    BitmapSheet().UpdateTitle(General().name);
}

} // namespace kx
