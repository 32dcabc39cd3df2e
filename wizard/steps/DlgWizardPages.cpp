/*
 * Runs the wizard pages from the choice of a job to the writing of the NC program. Where a page
 * has Read and Write, Read copies its controls into the state object and Write copies the state
 * back; the state's methods then do the work, mostly inside Step. The Welcome page passes the
 * chosen type to the sheet, which adds the pages for it, and the pages exchange job data through
 * Shared. Rotate and Scale are one implementation told apart by m_scale, and in a basic 3D job a
 * change there is carried on to the Segment page.
 */
#include "wizard/steps/DlgWizardPages.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/MessageTarget.h"
#include "common/Texts.h"
#include "common/wx/ToolLibraryControls.h"
#include "kernel/Project.h"
#include "wizard/steps/WizardRotaryStates.h"
#include "wizard/steps/WizardSequence.h"

namespace kx {

namespace {

constexpr std::uint32_t kRefillTree = WM_APP + 3;
// Sent with a layout number: 6 when the Rotate page is shown, 0 when it is left and after the
// Welcome page has set up a job.
constexpr std::uint32_t kSetLayout = WM_APP + 4;

// State strings are UTF-8, so text must pass through this function and Std below for characters
// outside ASCII to survive the way to a control and back.
wxString Wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}

// utf8_str can return a temporary buffer; the copy into std::string is made before that buffer
// goes away.
std::string Std(const wxString& text)
{
    return std::string(text.utf8_str());
}

// Pairs a radio button with its number, kept as text and converted by std::stoi, which throws on
// text that is no number. m_state.checked holds that number: with 1142, Write checks IDC_WIZARD_2D
// and clears the others.
constexpr const char* kWelcomeRadios[][2] = {
    {"IDC_WIZARD_3D", "1109"},           {"IDC_WIZARD_2D", "1142"},     {"IDC_WIZARD_TWO_SIDED", "1110"},
    {"IDC_WIZARD_ROTATION_AXIS", "1111"}, {"IDC_WIZARD_N_SIDED", "1134"}, {"IDC_WIZARD_SCRIPT", "1878"},
    {"IDC_WIZARD_NONE", "1112"},
};

// The position is also the index into m_state.texts, minimum before maximum for X, Y and Z: entry
// 3 is IDC_MAX_Y, and its text is texts[3].
constexpr const char* kSegmentFields[6] = {"IDC_MIN_X", "IDC_MAX_X", "IDC_MIN_Y", "IDC_MAX_Y", "IDC_MIN_Z", "IDC_MAX_Z"};
constexpr const char* kSegmentRadios[3][2] = {
    {"IDC_SEGMENT_WHOLE", "1091"}, {"IDC_SEGMENT_UPPER", "1092"}, {"IDC_SEGMENT_CUSTOM", "1093"}};

} // namespace

// ---------------------------------------------------------------- Welcome

CDlgWizardPageWelcome::CDlgWizardPageWelcome(CDlgWizardSheet& sheet)
    : CKXWizardPage(sheet, "IDD_WIZARD_WELCOME", kWizardPageWelcome),
      m_state(sheet.Shared(), sheet.GetProject(), sheet.Scripts())
{
}

void CDlgWizardPageWelcome::OnInitDialog()
{
    SetGeometryInfoHidden(true);
    for (const auto& [name, id] : kWelcomeRadios) {
        auto* radio = Control<wxRadioButton>(name);
        if (!radio)
            continue;
        const int radioId = std::stoi(id);
        radio->SetLabel(Wx(m_state.RadioText(radioId)));
        radio->Enable(m_state.RadioEnabled(radioId));
        radio->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
            Read();
            UpdateButtons();
        });
    }
    if (auto* list = Control<wxChoice>("IDC_WIZARD_SCRIPT_LIST")) {
        for (const std::string& name : m_state.ScriptNames())
            list->Append(Wx(name));
        // The list starts disabled; UpdateButtons enables it while the script radio button is the
        // checked one.
        list->Enable(false);
        list->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
            Read();
            UpdateButtons();
        });
    }
    if (auto* box = Control<wxCheckBox>("IDC_SHOW_WIZARD"))
        box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
            Read();
            // The text of Cancel depends on the startup box, so it is asked for after Read has
            // stored the new tick.
            GetParentSheet().SetCancelText(Wx(m_state.CancelText()));
        });
    // Comes last, as the script list must have its entries before one can be selected. Setting the
    // controls from code does not send the events bound above.
    Write();
}

// A missing control, or a group with no button checked, leaves the former value in the state.
// ReadRadios runs at the end, when the state holds the new values.
void CDlgWizardPageWelcome::Read()
{
    for (const auto& [name, id] : kWelcomeRadios)
        if (auto* radio = Control<wxRadioButton>(name); radio && radio->GetValue())
            m_state.checked = std::stoi(id);
    if (auto* list = Control<wxChoice>("IDC_WIZARD_SCRIPT_LIST"))
        m_state.scriptSelection = list->GetSelection();
    if (auto* box = Control<wxCheckBox>("IDC_SHOW_WIZARD"))
        m_state.showAtStartup = box->GetValue() ? 1 : 0;
    m_state.ReadRadios();
}

void CDlgWizardPageWelcome::Write()
{
    for (const auto& [name, id] : kWelcomeRadios)
        if (auto* radio = Control<wxRadioButton>(name))
            radio->SetValue(std::stoi(id) == m_state.checked);
    if (auto* list = Control<wxChoice>("IDC_WIZARD_SCRIPT_LIST"))
        list->SetSelection(m_state.scriptSelection);
    if (auto* box = Control<wxCheckBox>("IDC_SHOW_WIZARD"))
        box->SetValue(m_state.showAtStartup == 1);
}

// Relies on m_state.checked being up to date, which is why the handlers call Read first.
void CDlgWizardPageWelcome::UpdateButtons()
{
    if (auto* list = Control<wxChoice>("IDC_WIZARD_SCRIPT_LIST"))
        list->Enable(m_state.checked == WizardWelcomeState::kScript);
    SetWizardButtons(m_state.Buttons());
}

void CDlgWizardPageWelcome::OnSetActive()
{
    UpdateButtons();
}

bool CDlgWizardPageWelcome::OnKillActive()
{
    Read();
    // The Cancel text that follows the startup box belongs to this page, so the sheet gets string
    // 785 back on leaving.
    GetParentSheet().SetCancelText(Wx(LoadStr(785)));
    m_state.Leave();
    return true;
}

// Returns -1 to stay when the step fails, and 0 otherwise. Pages are added after Next has gone
// through, so a failure leaves the sheet's pages as they were.
int CDlgWizardPageWelcome::OnWizardNext()
{
    Read();
    int type = -1;
    if (!Step([&] { type = m_state.Next(); }))
        return -1;
    GetParentSheet().AddPagesForType(type, Shared().scriptIndex);
    // A script needs no further pages: Finish is pressed from here and the refreshes below are
    // skipped.
    if (type == kWizardScript) {
        GetParentSheet().PressFinish();
        return 0;
    }
    // The 2D job's project is made by its first page's button.
    if (type == kWizardBasic2D)
        return 0;
    SendToMainWindow(kRefillTree);
    SendToMainWindow(kSetLayout, 0);
    RedrawViews();
    return 0;
}

bool CDlgWizardPageWelcome::OnWizardFinish()
{
    // Finish and Cancel both read the controls first, so the last choice and the startup box are
    // in the state before it acts.
    Read();
    m_state.Finish();
    return true;
}

void CDlgWizardPageWelcome::OnCancel()
{
    Read();
    m_state.Cancel();
}

// ---------------------------------------------------------------- LoadGeom

CDlgWizardPageLoadGeom::CDlgWizardPageLoadGeom(CDlgWizardSheet& sheet)
    : CKXWizardPage(sheet, "IDD_WIZARD_LOADGEOM", kWizardPageLoadGeom), m_state(sheet.Shared(), sheet.GetProject())
{
}

void CDlgWizardPageLoadGeom::OnInitDialog()
{
    OnClick("IDC_LOAD_GEOMETRY", [this] {
        bool loaded = false;
        if (!Step([&] { loaded = m_state.Load(); }) || !loaded)
            return;
        SendToMainWindow(kRefillTree);
        RedrawViews();
        // One load per project: the button goes off after a success, and OnSetActive keeps it off
        // while loaded is set.
        if (wxWindow* button = FindWindow(XRCID("IDC_LOAD_GEOMETRY")))
            button->Enable(false);
        SetWizardButtons(m_state.Buttons());
    });
}

void CDlgWizardPageLoadGeom::OnSetActive()
{
    // Activate runs before loaded is read, so whatever it changes there shows in the load button.
    const unsigned buttons = m_state.Activate();
    if (wxWindow* button = FindWindow(XRCID("IDC_LOAD_GEOMETRY")))
        button->Enable(!m_state.loaded);
    SetWizardButtons(buttons);
    RedrawViews();
    SetGeometryInfoHidden(true);
    FocusLater("IDC_LOAD_GEOMETRY");
}

// ---------------------------------------------------------------- Rotate, Scale

CDlgWizardPageRotate::CDlgWizardPageRotate(CDlgWizardSheet& sheet)
    : CDlgWizardPageRotate(sheet, "IDD_WIZARD_ROTATE", kWizardPageRotate, false)
{
}

// Shared by both pages. The flag goes to the state as well as to m_scale, and the two must agree,
// since one picks the fields and the other the meaning of the values.
CDlgWizardPageRotate::CDlgWizardPageRotate(CDlgWizardSheet& sheet, const char* name, int templateId, bool scale)
    : CKXWizardPage(sheet, name, templateId), m_state(sheet.Shared(), sheet.GetProject(), scale, nullptr),
      m_scale(scale)
{
}

namespace {

// The index is the axis, X, Y, Z, and is the same in m_state.values.
const char* const kRotationFields[3] = {"IDC_ROTATION_X", "IDC_ROTATION_Y", "IDC_ROTATION_Z"};
const char* const kScaleFields[3] = {"IDC_SCALE_X", "IDC_SCALE_Y", "IDC_SCALE_Z"};

} // namespace

// Besides reading the fields it keeps the Uniform display in step. With X 2, Y 3, Z 4 and Uniform
// just ticked, values becomes 2, 3, 4 and the fields then show 2, 2, 2; values[1] and values[2]
// take the 2 on the next Read.
void CDlgWizardPageRotate::Read()
{
    for (int i = 0; i < 3; ++i)
        if (auto* field = Control<wxTextCtrl>(m_scale ? kScaleFields[i] : kRotationFields[i]))
            m_state.values[i] = Std(field->GetValue());
    if (auto* box = Control<wxCheckBox>("IDC_UNIFORM")) {
        m_state.uniform = box->GetValue() ? 1 : 0;
        for (int i = 1; i < 3; ++i)
            if (auto* field = Control<wxTextCtrl>(kScaleFields[i])) {
                field->Enable(m_state.uniform == 0);
                // ChangeValue sends no wxEVT_TEXT, unlike SetValue. The Scale page runs Read from
                // that event, so SetValue would make it call itself again.
                if (m_state.uniform)
                    field->ChangeValue(Wx(m_state.values[0]));
            }
    }
}

void CDlgWizardPageRotate::Write()
{
    // With Uniform on the Scale page the index is 0 for all three fields, so values 2, 3, 4 appear
    // as 2, 2, 2. The Rotate page uses the field's own index.
    for (int i = 0; i < 3; ++i)
        if (auto* field = Control<wxTextCtrl>(m_scale ? kScaleFields[i] : kRotationFields[i]))
            field->ChangeValue(Wx(m_state.values[m_scale && m_state.uniform ? 0 : i]));
    if (auto* box = Control<wxCheckBox>("IDC_UNIFORM"))
        box->SetValue(m_state.uniform == 1);
}

void CDlgWizardPageRotate::OnSetActive()
{
    if (!m_scale)
        SendToMainWindow(kSetLayout, 6);
    // For these two job types the part is handled by WizardRotateOnAxis before the fields are
    // written. If the explanation stays empty, the page keeps its present text.
    if (!m_scale && (Shared().type == kWizardRotationAxis || Shared().type == kWizardNSided)) {
        std::string explanation;
        Step([&] { explanation = WizardRotateOnAxis(Shared(), GetProject()); });
        if (auto* text = Control<wxStaticText>("IDC_ROTATE_TEXT"); text && !explanation.empty()) {
            text->SetLabel(Wx(explanation));
            text->Wrap(360);
        }
    }
    Write();
    SetWizardButtons(kWizBack | kWizNext);
    SetGeometryInfoHidden(false);
}

// Leave must accept the values before anything else follows them. When it refuses, the layout and
// the views stay as they are and false is returned.
bool CDlgWizardPageRotate::OnKillActive()
{
    Read();
    bool left = false;
    if (!Step([&] { left = m_state.Leave(); }) || !left)
        return false;
    FollowPlacement();
    if (!m_scale)
        SendToMainWindow(kSetLayout, 0);
    RedrawViews();
    return true;
}

void CDlgWizardPageRotate::FollowPlacement()
{
    // Applies to basic 3D jobs whose sheet has a Segment page. Load comes before Apply, so that
    // Apply works with limits fetched after the part was turned or scaled.
    if (CDlgWizardPageSegment* segment = GetParentSheet().SegmentPage(); segment && Shared().type == kWizardBasic3D) {
        segment->State().Load();
        segment->State().Apply();
    }
    // A part scaled to fit its machine turns green at once.
    const int view = GetActiveView();
    Step([&] { GetProject().UpdateTreeItemStates(view); });
}

void CDlgWizardPageRotate::OnCancel()
{
    SetGeometryInfoHidden(true);
}

CDlgWizardPageScale::CDlgWizardPageScale(CDlgWizardSheet& sheet)
    : CDlgWizardPageRotate(sheet, "IDD_WIZARD_SCALE", kWizardPageScale, true)
{
}

void CDlgWizardPageScale::OnInitDialog()
{
    // With Uniform the Y and Z fields show X as it is typed, and the part
    // takes the factors typed at once: the views and the geometry
    // information show the size it will have.
    auto typed = [this] {
        // Read has to come first, because FollowTyped works on the texts in the state. FollowTyped
        // is virtual, so the 2D page scales its outline through this same handler.
        Read();
        if (FollowTyped())
            RedrawViews();
    };
    // The handlers take typed by value. It holds nothing but the page pointer, so it stays usable
    // after this method has returned.
    if (auto* box = Control<wxCheckBox>("IDC_UNIFORM"))
        box->Bind(wxEVT_CHECKBOX, [typed](wxCommandEvent&) { typed(); });
    for (const char* name : kScaleFields)
        if (auto* field = Control<wxTextCtrl>(name))
            field->Bind(wxEVT_TEXT, [typed](wxCommandEvent&) { typed(); });
}

// Runs on each change of a field, half-typed numbers included. When Follow does not take the
// values, false tells the caller to leave the views alone.
bool CDlgWizardPageScale::FollowTyped()
{
    bool applied = false;
    if (!Step([&] { applied = m_state.Follow(); }) || !applied)
        return false;
    FollowPlacement();
    return true;
}

void CDlgWizardPageScale::OnSetActive()
{
    CDlgWizardPageRotate::OnSetActive();
    // Write sets the Uniform box but does not enable or disable the Y and Z fields. Read does, so
    // it is called once more after the base has filled the page.
    Read();
}

// Judges the texts as they stand in the fields now; a refused factor returns -1 and keeps the
// page.
int CDlgWizardPageScale::OnWizardNext()
{
    Read();
    return m_state.CheckScale() ? 0 : -1;
}

// ---------------------------------------------------------------- Segment

CDlgWizardPageSegment::CDlgWizardPageSegment(CDlgWizardSheet& sheet)
    : CKXWizardPage(sheet, "IDD_WIZARD_SEGMENT", kWizardPageSegment), m_state(sheet.Shared(), sheet.GetProject())
{
}

void CDlgWizardPageSegment::OnInitDialog()
{
    Step([&] { m_state.Init(); });
    for (const char* unit : {"IDC_UNIT1", "IDC_UNIT2", "IDC_UNIT3"})
        if (auto* label = Control<wxStaticText>(unit))
            label->SetLabel(Wx(Shared().units.unit));
    for (const auto& [name, id] : kSegmentRadios)
        if (wxWindow* radio = FindWindow(XRCID(name)))
            radio->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
                Read();
                // Apply passes on the chosen method, and Load then fetches the limits that result
                // from it. Write shows them and enables or disables the fields to match.
                Step([&] {
                    m_state.Apply();
                    m_state.Load();
                });
                Write();
                RedrawViews();
            });
    for (const char* field : kSegmentFields)
        if (wxWindow* edit = FindWindow(XRCID(field)))
            edit->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
                event.Skip();
                Read();
                Step([&] { m_state.Apply(); });
                RedrawViews();
            });
    OnClick("IDC_SET_GRAPHICALLY", [this] {
        Read();
        // Typed limits are applied before the graphical choice starts, and Load then fetches its
        // result. Without the Load, Write would put the old texts back.
        Step([&] {
            m_state.Apply();
            GetProject().PartSetGraphicaly();
            m_state.Load();
        });
        Write();
        RedrawViews();
    });
    Write();
}

// Fills all six texts whatever the method is, including those of disabled fields. The method stays
// unchanged if no radio button is checked.
void CDlgWizardPageSegment::Read()
{
    for (int i = 0; i < 6; ++i)
        if (auto* field = Control<wxTextCtrl>(kSegmentFields[i]))
            m_state.texts[i] = Std(field->GetValue());
    for (const auto& [name, id] : kSegmentRadios)
        if (auto* radio = Control<wxRadioButton>(name); radio && radio->GetValue())
            m_state.method = WizardSegmentState::MethodOfRadio(std::stoi(id));
}

// The limits and the graphical button can be used only when FieldsEnabled allows it for the
// current method. RadioOfMethod and MethodOfRadio must stay inverse to each other, or a Write
// followed by a Read would change the method.
void CDlgWizardPageSegment::Write()
{
    for (int i = 0; i < 6; ++i)
        if (auto* field = Control<wxTextCtrl>(kSegmentFields[i])) {
            field->ChangeValue(Wx(m_state.texts[i]));
            field->Enable(m_state.FieldsEnabled());
        }
    for (const auto& [name, id] : kSegmentRadios)
        if (auto* radio = Control<wxRadioButton>(name))
            radio->SetValue(WizardSegmentState::RadioOfMethod(m_state.method) == std::stoi(id));
    if (wxWindow* button = FindWindow(XRCID("IDC_SET_GRAPHICALLY")))
        button->Enable(m_state.FieldsEnabled());
}

void CDlgWizardPageSegment::OnSetActive()
{
    SetWizardButtons(kWizBack | kWizNext);
    // Fetches the limits anew on each showing, so changes made on other pages since the last visit
    // appear when Write fills the fields.
    Step([&] { m_state.Load(); });
    SetGeometryInfoHidden(false);
    Write();
}

bool CDlgWizardPageSegment::OnKillActive()
{
    RedrawViews();
    Read();
    return Step([&] { m_state.Apply(); });
}

// A failed step returns -1 at once. Otherwise the fields are written back even if Next refuses
// them, so the user sees the texts as Next left them.
int CDlgWizardPageSegment::OnWizardNext()
{
    Read();
    bool passed = false;
    if (!Step([&] { passed = m_state.Next(); }))
        return -1;
    Write();
    return passed ? 0 : -1;
}

void CDlgWizardPageSegment::OnCancel()
{
    SetGeometryInfoHidden(true);
}

// ---------------------------------------------------------------- Cutter

CDlgWizardPageCutter::CDlgWizardPageCutter(CDlgWizardSheet& sheet)
    : CKXWizardPage(sheet, "IDD_WIZARD_CUTTER", kWizardPageCutter), m_state(sheet.Shared(), sheet.GetProject())
{
}

// Both lists offer the same texts and differ in their selection. It runs again for each newly
// chosen cutter, so the old entries are cleared first, which also drops the selection and makes
// the SetSelection necessary.
void CDlgWizardPageCutter::FillPrecision()
{
    for (auto [name, selected] : {std::pair{"IDC_DISTANCE", m_state.distance}, {"IDC_STEPSIZE", m_state.stepsize}})
        if (auto* list = Control<wxChoice>(name)) {
            list->Clear();
            for (const std::string& text : m_state.precision)
                list->Append(Wx(text));
            list->SetSelection(selected);
        }
}

void CDlgWizardPageCutter::OnInitDialog()
{
    // Back alone is the starting value, so Next is not offered if Init fails.
    unsigned buttons = kWizBack;
    Step([&] { buttons = m_state.Init(); });
    if (auto* cutters = Control<wxChoice>("IDC_CUTTER")) {
        for (const std::string& name : m_state.cutters)
            cutters->Append(Wx(name));
        WidenToLongestItem(*cutters);
        cutters->SetSelection(m_state.cutter);
        cutters->Bind(wxEVT_CHOICE, [this, cutters](wxCommandEvent&) {
            unsigned now = kWizBack;
            // SelectCutter is followed by FillPrecision because the precision texts and both
            // selections are taken from the state. As above, a failed step leaves Back alone.
            Step([&] { now = m_state.SelectCutter(cutters->GetSelection()); });
            FillPrecision();
            SetWizardButtons(now);
        });
    }
    for (const char* name : {"IDC_DISTANCE", "IDC_STEPSIZE"})
        if (auto* list = Control<wxChoice>(name))
            list->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
                // One handler serves both lists, so it reads both selections whichever of them
                // changed.
                if (auto* d = Control<wxChoice>("IDC_DISTANCE"))
                    m_state.distance = d->GetSelection();
                if (auto* s = Control<wxChoice>("IDC_STEPSIZE"))
                    m_state.stepsize = s->GetSelection();
                SetWizardButtons(kWizBack | kWizNext);
            });
    for (const char* unit : {"IDC_UNIT1", "IDC_UNIT2"})
        if (auto* label = Control<wxStaticText>(unit))
            label->SetLabel(Wx(Shared().units.unit));
    FillPrecision();
    // Deferred until the current event is done, so the buttons from Init win over those
    // OnSetActive sets in the meantime. The value is captured by copy because the local variable
    // is gone by then.
    CallAfter([this, buttons] { SetWizardButtons(buttons); });
}

void CDlgWizardPageCutter::OnSetActive()
{
    SetGeometryInfoHidden(true);
    // Index 0 is a valid cutter and -1 means that none is selected, hence the test for zero or
    // more before Next is offered.
    SetWizardButtons(m_state.cutter >= 0 ? kWizBack | kWizNext : kWizBack);
}

int CDlgWizardPageCutter::OnWizardNext()
{
    Step([&] { m_state.Next(); });
    return 0;
}

// ---------------------------------------------------------------- Calculate

CDlgWizardPageCalculate::CDlgWizardPageCalculate(CDlgWizardSheet& sheet, int kind)
    : CKXWizardPage(sheet, "IDD_WIZARD_CALCULATE", kWizardPageCalculate), m_state(sheet.Shared(), sheet.GetProject()),
      m_kind(kind)
{
}

void CDlgWizardPageCalculate::OnInitDialog()
{
    OnClick("IDC_CALCULATE", [this] { Calculate(); });
}

void CDlgWizardPageCalculate::OnSetActive()
{
    if (auto* text = Control<wxStaticText>("IDC_CALCULATE_TEXT")) {
        // Wrap writes line breaks into the label, so the plain text is set again on each showing
        // before it is wrapped.
        text->SetLabel(Wx(LoadStr(320)));
        text->Wrap(360);
    }
    if (wxWindow* button = FindWindow(XRCID("IDC_CALCULATE")))
        button->Enable(m_state.ButtonEnabled());
    SetWizardButtons(m_state.Buttons());
    FocusLater("IDC_CALCULATE");
}

// After a success the button goes off, so the same calculation is not started twice. A failed or
// refused run leaves it enabled for another try.
void CDlgWizardPageCalculate::Calculate()
{
    const int view = GetActiveView();
    bool done = false;
    if (!Step([&] { done = m_state.Calculate(view); }) || !done)
        return;
    if (wxWindow* button = FindWindow(XRCID("IDC_CALCULATE")))
        button->Enable(false);
    SetWizardButtons(m_state.Buttons());
    RedrawViews();
}

// Going back is not refused here. The state is told first and the views are redrawn after it;
// OnSetActive asks ButtonEnabled again on the next visit.
int CDlgWizardPageCalculate::OnWizardBack()
{
    const int view = GetActiveView();
    Step([&] { m_state.Back(view); });
    RedrawViews();
    return 0;
}

// ---------------------------------------------------------------- WriteNC

CDlgWizardPageWriteNC::CDlgWizardPageWriteNC(CDlgWizardSheet& sheet, int kind)
    : CKXWizardPage(sheet, "IDD_WIZARD_WRITENC", kWizardPageWriteNC), m_state(sheet.Shared(), sheet.GetProject(), kind)
{
}

void CDlgWizardPageWriteNC::OnInitDialog()
{
    OnClick("IDC_WRITE_NC", [this] {
        bool written = false;
        if (!Step([&] { written = m_state.Write(GetActiveView()); }) || !written)
            return;
        // The program just written joins the main window's NC Files list.
        SendToMainWindow(kRefillTree);
        // Only a successful write disables the button; after a failure the user can press it
        // again.
        if (wxWindow* button = FindWindow(XRCID("IDC_WRITE_NC")))
            button->Enable(false);
        SetWizardButtons(m_state.Buttons());
    });
}

void CDlgWizardPageWriteNC::OnSetActive()
{
    SetWizardButtons(m_state.Buttons());
    if (auto* text = Control<wxStaticText>("IDC_WRITE_TEXT")) {
        text->SetLabel(Wx(m_state.Explanation()));
        text->Wrap(360);
    }
    if (auto* material = Control<wxStaticText>("IDC_MATERIAL")) {
        // The size stays empty if the step fails, and the label is then blank instead of showing
        // an old figure.
        std::string size;
        Step([&] { size = m_state.SizeText(); });
        material->SetLabel(Wx(size));
        material->Wrap(360);
    }
    // The wrapped texts can take more or fewer lines than before, so the controls are placed again
    // once both labels are set.
    Layout();
    // The tree is refilled before its item states are updated, the same order as on the 2D Add
    // page, so the states are set for the refilled tree.
    SendToMainWindow(kRefillTree);
    const int view = GetActiveView();
    Step([&] { GetProject().UpdateTreeItemStates(view); });
    RedrawViews();
    FocusLater("IDC_WRITE_NC");
}

} // namespace kx
