/*
 * Runs the seven pages of the postprocessor sheet on top of their window-free states. A page's
 * constructor binds control names to fields of its state; when the page is initialised its lists
 * are filled and the state is shown, and from then on a change of a control is read back into the
 * state, which decides the enabled controls and the example line. Leaving a page checks the number
 * ranges with a message, and OnApply writes the state, not the controls, to the postprocessor. The
 * Movement and Rapid examples also read another page's state through the sheet, so they show
 * values not yet applied.
 */
#include "dialogs/tools/PostProcessorSheet.h"

#include <utility>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valnum.h>
#include <wx/xrc/xmlres.h>

#include "common/NumberText.h"
#include "common/Texts.h"
#include "kernel/KxKernelApp.h"
#include "model/PostProcessor.h"

namespace kx {

namespace {

constexpr unsigned kStrSheetCaption = 459;

wxString Wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}

} // namespace

// ------------------------------------------------------------------- sheet

CPostProcessorSheet::CPostProcessorSheet(PostProcessor& post, std::string* fileName, bool fileNameEditable,
                                         wxWindow* parent, std::size_t firstPage)
    : CKXPropertySheet(kStrSheetCaption, parent, firstPage),
      m_general(new CPostpGeneralPage(post, fileName, fileNameEditable)),
      m_feedrate(new CPostpFeedratePage(post))
{
    // The Movement page reads the General page's decimal character and the
    // Rapid page the Feedrate page's words: both are found by these places.
    AddPage(m_general);
    // The order also serves the help button: kFirstTemplateId plus the page's index must equal the
    // template id the page hands to its base, as 2036 + 4 = 2040 for Feedrate.
    AddPage(new CPostpStartEndPage(post));
    AddPage(new CPostpMovementPage(post));
    AddPage(new CPostpRapidPage(post));
    AddPage(m_feedrate);
    AddPage(new CPostpSpindlespeedPage(post));
    AddPage(new CPostpToolchangePage(post));
    AddHelpButton();
    Bind(wxEVT_BUTTON, &CPostProcessorSheet::OnHelp, this, wxID_HELP);
}

void CPostProcessorSheet::OnHelp(wxCommandEvent&)
{
    // A negative index counts as the first page and gives topic 2036.
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, kFirstTemplateId + std::max(GetActiveIndex(), 0));
}

// --------------------------------------------------------------- page base

CPostPageBase::CPostPageBase(PostProcessor& post, const char* templateName, int templateId, unsigned captionId)
    : CKXPropertyPage(templateName, captionId), m_post(post), m_templateId(templateId)
{
    // The controls are looked up only when the dialog is initialised, by which time the derived
    // constructor has declared its bindings.
    Bind(wxEVT_INIT_DIALOG, &CPostPageBase::OnInitPage, this);
}

// Null when the page sits in no sheet of this type, so callers must be able to do without it.
CPostProcessorSheet* CPostPageBase::Sheet() const
{
    return dynamic_cast<CPostProcessorSheet*>(GetSheet());
}

// The event is not skipped, so the default wxWindow handler does not fill the controls a second
// time.
void CPostPageBase::OnInitPage(wxInitDialogEvent&)
{
    // The validators only keep other characters out; the ranges are the
    // page's own check.
    for (const IntegerField& field : m_integers)
        if (wxWindow* control = FindWindow(XRCID(field.control))) {
            // With no variable attached the validator only filters what is typed; the values move
            // through TransferDataToWindow and Exchange.
            wxIntegerValidator<int> validator(nullptr);
            // A minimum above zero is opened down to 0, so that for a range of 10 to 99 the 1 that
            // begins 12 is within bounds while it is typed. A minus sign is accepted only where
            // the minimum is negative.
            validator.SetRange(field.min < 0 ? field.min : 0, field.max);
            control->SetValidator(validator);
        }
    // The lists come first because a choice's index is checked against the item count: with an
    // empty list no item would be selected.
    FillLists();
    TransferDataToWindow();
    // Command events travel up from the controls, so handlers on the page are enough and the
    // controls need none of their own.
    Bind(wxEVT_TEXT, &CPostPageBase::OnControl, this);
    Bind(wxEVT_CHECKBOX, &CPostPageBase::OnControl, this);
    Bind(wxEVT_RADIOBUTTON, &CPostPageBase::OnControl, this);
    Bind(wxEVT_CHOICE, &CPostPageBase::OnControl, this);
    Bind(wxEVT_HELP, &CPostPageBase::OnHelpKey, this);
}

// Shows the state in the controls, the numbers first and then the bindings in the order they were
// declared. A name with no control of the expected type is passed over, since the cast gives null.
bool CPostPageBase::TransferDataToWindow()
{
    // While this is set OnControl ignores events, so a half-filled page is not read back over the
    // state.
    m_filling = true;
    for (const IntegerField& field : m_integers)
        if (auto* text = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID(field.control))))
            text->ChangeValue(Wx(IntToText(*field.value)));
    for (const Binding& b : m_bindings) {
        // Only radios carry more than one name; they are looked up by index below, while the other
        // kinds use this control.
        wxWindow* control = FindWindow(XRCID(b.names.front()));
        switch (b.kind) {
        case Text:
            if (auto* text = dynamic_cast<wxTextCtrl*>(control))
                text->ChangeValue(Wx(*static_cast<std::string*>(b.value)));
            break;
        case Factor:
            if (auto* text = dynamic_cast<wxTextCtrl*>(control))
                text->ChangeValue(Wx(FormatFixed(*static_cast<double*>(b.value), b.decimals)));
            break;
        case Check:
            if (auto* box = dynamic_cast<wxCheckBox*>(control))
                box->SetValue(*static_cast<bool*>(b.value));
            break;
        case Choice:
            // A value outside the list (a file written by hand) shows no
            // item and stays as it is.
            if (auto* list = dynamic_cast<wxChoice*>(control)) {
                const int index = *static_cast<int*>(b.value);
                list->SetSelection(index >= 0 && index < static_cast<int>(list->GetCount()) ? index : wxNOT_FOUND);
            }
            break;
        case Radio: {
            // The value is the button's place in names, so a decimalRadio of 1 sets
            // IDC_PP_DECIMAL_COMMA. A value beyond the names sets no button.
            const int index = *static_cast<int*>(b.value);
            if (index >= 0 && index < static_cast<int>(b.names.size()))
                if (auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(XRCID(b.names[index]))))
                    radio->SetValue(true);
            break;
        }
        }
    }
    m_filling = false;
    // The setters above raise no change events that would lead to Refresh, so the enabling is done
    // here.
    EnableControls();
    return true;
}

// The one place that asks for the message; changes while typing go through Refresh, which stays
// silent.
bool CPostPageBase::OnKillActive()
{
    return Exchange(true);
}

// Works in two passes: the numbers are stored and checked, then the other bindings are taken.
// After a refusal the state holds the numbers as typed, while texts, boxes, factors and choices
// keep their earlier values.
bool CPostPageBase::Exchange(bool tell)
{
    // A disabled field is not the user's to correct: it keeps what it holds.
    std::vector<IntegerField> checked;
    // The number is stored before the check because FirstOutOfRange sees it only through the
    // field's pointer into the state.
    for (const IntegerField& field : m_integers)
        if (auto* text = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID(field.control)))) {
            *field.value = ParseIntClamped(text->GetValue().utf8_string());
            if (text->IsEnabled())
                checked.push_back(field);
        }
    // Only the first wrong field, in the order of m_integers, is reported; its text is selected so
    // that typing replaces it.
    if (const std::optional<IntegerField> wrong = FirstOutOfRange(checked)) {
        if (tell) {
            TellOutOfRange(*wrong);
            if (auto* text = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID(wrong->control)))) {
                text->SetFocus();
                text->SelectAll();
            }
        }
        return false;
    }
    for (const Binding& b : m_bindings) {
        wxWindow* control = FindWindow(XRCID(b.names.front()));
        switch (b.kind) {
        case Text:
            if (auto* text = dynamic_cast<wxTextCtrl*>(control))
                *static_cast<std::string*>(b.value) = text->GetValue().utf8_string();
            break;
        case Factor:
            // A factor the user left as shown keeps its every digit, not
            // only the shown ones.
            if (auto* text = dynamic_cast<wxTextCtrl*>(control)) {
                auto* factor = static_cast<double*>(b.value);
                const std::string typed = text->GetValue().utf8_string();
                // The decimals must be those used for filling, or an untouched text would look
                // typed and be parsed. With 6 decimals 0.12345678 shows as 0.123457, and as long
                // as that text is left alone the value stays 0.12345678.
                if (typed != FormatFixed(*factor, b.decimals))
                    *factor = ParseDouble(typed);
            }
            break;
        case Check:
            if (auto* box = dynamic_cast<wxCheckBox*>(control))
                *static_cast<bool*>(b.value) = box->GetValue();
            break;
        case Choice:
            // No selection means that the held index has no item, such as 7 in a list of five; it
            // is kept rather than overwritten with wxNOT_FOUND.
            if (auto* list = dynamic_cast<wxChoice*>(control); list && list->GetSelection() != wxNOT_FOUND)
                *static_cast<int*>(b.value) = list->GetSelection();
            break;
        case Radio:
            // The place of the set button becomes the value; if none is set, the earlier value
            // stays.
            for (std::size_t i = 0; i < b.names.size(); ++i)
                if (auto* radio = dynamic_cast<wxRadioButton*>(FindWindow(XRCID(b.names[i]))); radio && radio->GetValue())
                    *static_cast<int*>(b.value) = static_cast<int>(i);
            break;
        }
    }
    return true;
}

// Runs on every change of a control, so a number still being typed must not raise a message. Until
// the numbers fit, the enabling and the example stay as they were.
void CPostPageBase::Refresh()
{
    if (!Exchange(false))
        return;
    EnableControls();
    UpdateExample();
}

// FindWindow searches this page's own children, so a name such as IDC_PP_START_COMMAND can recur
// on several pages. CallAfter puts the unselecting off until pending events are handled, as a
// focus change can still select the text after this call.
void CPostPageBase::OnSetActive()
{
    CKXPropertyPage::OnSetActive();
    // The first edit of a page comes up with its text unselected.
    for (const char* name : {"IDC_PP_NAME", "IDC_PP_START_COMMANDS", "IDC_PP_START_COMMAND"})
        if (auto* text = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID(name))))
            text->CallAfter([text] { text->SelectNone(); });
    // Built anew on each visit, because another page may have changed what it depends on: the
    // decimal character for Movement, the feed rate words for Rapid.
    UpdateExample();
}

// Overrides set m_example first and then call this, which replaces the marks and sets the label.
// On a page without IDC_PP_EXAMPLE it does nothing.
void CPostPageBase::UpdateExample()
{
    if (auto* example = dynamic_cast<wxStaticText*>(FindWindow(XRCID("IDC_PP_EXAMPLE"))))
        example->SetLabel(Wx(ShowCommandMarks(m_example, GetExampleValue())));
}

// Names that this page has no control for are skipped, so pages with similar layouts can share one
// list.
void CPostPageBase::EnableNamed(std::initializer_list<const char*> names, bool enable)
{
    for (const char* name : names)
        if (wxWindow* control = FindWindow(XRCID(name)))
            control->Enable(enable);
}

void CPostPageBase::OnControl(wxCommandEvent& event)
{
    // Lets further handlers see the change as well.
    event.Skip();
    if (m_filling)
        return;
    // The page is marked as modified even when Refresh stops at a number out of range, since the
    // user did change something.
    Refresh();
    SetModified();
}

// Uses the page's own id, so unlike the sheet's help button it does not depend on the page's place
// in the sheet.
void CPostPageBase::OnHelpKey(wxHelpEvent&)
{
    if (CKxKernelApp* app = TheKernelApp())
        app->ShowHelpTopic(this, m_templateId);
}

// ----------------------------------------------------------------- General

CPostpGeneralPage::CPostpGeneralPage(PostProcessor& post, std::string* fileName, bool fileNameEditable)
    : CPostPageBase(post, "IDD_PP_GENERAL", 2036, 241),
      m_state(post, fileName ? *fileName : std::string(), fileNameEditable),
      m_fileName(fileName)
{
    // The bound pointers lead into m_state, a member of this page, and so stay valid as long as
    // the bindings. The state was built from the parameter fileName, as m_fileName is declared
    // after m_state and was not yet set.
    BindIntegers(m_state.Integers());
    BindText("IDC_PP_LINE_START_COMMAND", &m_state.lineStartCommand);
    BindText("IDC_PP_LINE_END_COMMAND", &m_state.lineEndCommand);
    BindCheck("IDC_PP_SIZE_USE", &m_state.limitSize);
    BindCheck("IDC_PP_LINE_USE", &m_state.lineNumbers);
    BindText("IDC_PP_EXTENSION", &m_state.extension);
    BindText("IDC_PP_FILE_NAME", &m_state.fileName);
    BindText("IDC_PP_NAME", &m_state.name);
    BindRadios({"IDC_PP_DECIMAL_POINT", "IDC_PP_DECIMAL_COMMA"}, &m_state.decimalRadio);
}

void CPostpGeneralPage::EnableControls()
{
    // The boxes that govern these two groups are not in the lists; otherwise clearing one would
    // lock it.
    EnableNamed({"IDC_PP_LABEL_2026", "IDC_PP_LABEL_2027", "IDC_PP_LABEL_2028", "IDC_PP_LABEL_2029",
                 "IDC_PP_LABEL_2030", "IDC_PP_LINE_START_AT", "IDC_PP_LINE_START_COMMAND", "IDC_PP_LINE_END_COMMAND",
                 "IDC_PP_LINE_START_VALUE", "IDC_PP_LINE_INCREMENT"},
                m_state.LineNumberControlsEnabled());
    EnableNamed({"IDC_PP_LABEL_2032", "IDC_PP_MAXIMUM_SIZE"}, m_state.SizeControlsEnabled());
    EnableNamed({"IDC_PP_FILE_NAME"}, m_state.fileNameEditable);
}

bool CPostpGeneralPage::OnApply()
{
    // Takes the file name when the caller gave no string for it; it is then dropped. The base
    // OnApply runs only after the state has accepted and written its values.
    std::string ignored;
    return m_state.Apply(m_post, m_fileName ? *m_fileName : ignored) && CPostPageBase::OnApply();
}

// --------------------------------------------------------------- Start/End

CPostpStartEndPage::CPostpStartEndPage(PostProcessor& post)
    : CPostPageBase(post, "IDD_PP_STARTEND", 2037, 242), m_state(post)
{
    // The page has no number fields, so Exchange cannot refuse it; a line that cannot be kept is
    // noticed only in OnApply.
    BindText("IDC_PP_START_COMMANDS", &m_state.startText);
    BindText("IDC_PP_END_COMMANDS", &m_state.endText);
}

bool CPostpStartEndPage::OnApply()
{
    return m_state.Apply(m_post) && CPostPageBase::OnApply();
}

// ---------------------------------------------------------------- Movement

CPostpMovementPage::CPostpMovementPage(PostProcessor& post)
    : CPostPageBase(post, "IDD_PP_MOVEMENT", 2038, 243), m_state(post)
{
    BindIntegers(m_state.Integers());
    BindText("IDC_PP_START_COMMAND", &m_state.values.startCommand);
    BindCheck("IDC_PP_ONLY_FIRST", &m_state.onlyForFirstMovement);
    // The rows must follow the order of values.axes: the A names in row 3 are bound to axes[3].
    static const char* const names[4][3] = {{"IDC_PP_X_START", "IDC_PP_X_FACTOR", "IDC_PP_X_END"},
                                            {"IDC_PP_Y_START", "IDC_PP_Y_FACTOR", "IDC_PP_Y_END"},
                                            {"IDC_PP_Z_START", "IDC_PP_Z_FACTOR", "IDC_PP_Z_END"},
                                            {"IDC_PP_A_START", "IDC_PP_A_FACTOR", "IDC_PP_A_END"}};
    for (std::size_t axis = 0; axis < 4; ++axis) {
        // Refers to the element inside m_state, not to a copy, so the addresses bound below
        // outlive the loop.
        AxisExampleValues& a = m_state.values.axes[axis];
        BindText(names[axis][0], &a.startCommand);
        BindFactor(names[axis][1], &a.factor, 6);
        BindText(names[axis][2], &a.endCommand);
    }
    BindCheck("IDC_PP_WRITE_CHANGED", &m_state.writeOnlyIfChanged);
    BindCheck("IDC_PP_SIGN", &m_state.values.signAlways);
    BindCheck("IDC_PP_SKIP_ZEROS", &m_state.values.skipTrailingZeros);
    BindChoice("IDC_PP_ORDER", &m_state.values.order);
    BindRadios({"IDC_PP_UNIT_MM", "IDC_PP_UNIT_INCH"}, &m_state.values.unit);
    BindRadios({"IDC_PP_ANGLE_DEGREE", "IDC_PP_ANGLE_RADIAN"}, &m_state.values.angleUnit);
    BindText("IDC_PP_END_COMMAND", &m_state.values.endCommand);
}

// An item's place in the list is the order value itself, so MovementOrderTexts must keep its texts
// in the order of those values. Clearing first keeps a repeated filling from doubling them.
void CPostpMovementPage::FillLists()
{
    if (auto* order = dynamic_cast<wxChoice*>(FindWindow(XRCID("IDC_PP_ORDER")))) {
        order->Clear();
        for (const char* text : MovementOrderTexts())
            order->Append(text);
    }
}

void CPostpMovementPage::UpdateExample()
{
    // Reads the General page's state rather than the postprocessor, so a comma chosen there shows
    // before it is applied. Without the sheet a point is used.
    CPostProcessorSheet* sheet = Sheet();
    m_example = m_state.Example(sheet ? sheet->GeneralPage().State().DecimalCharacter() : '.');
    CPostPageBase::UpdateExample();
}

bool CPostpMovementPage::OnApply()
{
    return m_state.Apply(m_post) && CPostPageBase::OnApply();
}

// ------------------------------------------------------------------- Rapid

CPostpRapidPage::CPostpRapidPage(PostProcessor& post)
    : CPostPageBase(post, "IDD_PP_RAPID", 2039, 244), m_state(post)
{
    // The order of the names fixes the values: 0 is the page's own command, which CommandEnabled
    // tests for, and 1 borrows the feed rate words.
    BindRadios({"IDC_PP_RAPID_OTHER", "IDC_PP_RAPID_MAXIMUM"}, &m_state.method);
    BindText("IDC_PP_RAPID_COMMAND", &m_state.startCommand);
    BindCheck("IDC_PP_RAPID_ONLY_FIRST", &m_state.onlyForFirst);
}

void CPostpRapidPage::EnableControls()
{
    EnableNamed({"IDC_PP_RAPID_COMMAND", "IDC_PP_RAPID_ONLY_FIRST"}, m_state.CommandEnabled());
}

void CPostpRapidPage::UpdateExample()
{
    // Without the sheet there are no words to borrow, and m_example stays as it was.
    if (CPostProcessorSheet* sheet = Sheet())
        m_example = m_state.Example(sheet->FeedratePage().State());
    CPostPageBase::UpdateExample();
}

bool CPostpRapidPage::OnApply()
{
    return m_state.Apply(m_post) && CPostPageBase::OnApply();
}

// ----------------------------------------------------- Feedrate, Spindlespeed

CPostpRatePage::CPostpRatePage(PostProcessor& post, RatePageState::Kind kind, const char* templateName,
                               int templateId, unsigned captionId)
    : CPostPageBase(post, templateName, templateId, captionId), m_state(post, kind)
{
    BindIntegers(m_state.Integers());
    BindCheck("IDC_PP_RATE_USE", &m_state.use);
    BindText("IDC_PP_START_COMMAND", &m_state.startCommand);
    BindFactor("IDC_PP_RATE_FACTOR", &m_state.factor, 4);
    BindText("IDC_PP_END_COMMAND", &m_state.endCommand);
    // The third place, the units and the write-if-changed box are bound for the feed rate only; on
    // the Spindlespeed page no control touches those fields, and a placement of 2 would set no
    // button.
    if (kind == RatePageState::Feedrate) {
        BindCheck("IDC_PP_RATE_WRITE_CHANGED", &m_state.writeOnlyIfChanged);
        BindRadios({"IDC_PP_PLACE_0", "IDC_PP_PLACE_1", "IDC_PP_PLACE_2"}, &m_state.placement);
        BindChoice("IDC_PP_DISTANCE_UNIT", &m_state.distanceUnit);
        BindChoice("IDC_PP_TIME_UNIT", &m_state.timeUnit);
    } else {
        BindRadios({"IDC_PP_PLACE_0", "IDC_PP_PLACE_1"}, &m_state.placement);
    }
}

void CPostpRatePage::EnableControls()
{
    // IDC_PP_RATE_USE is left out so that it can switch the others on again. The list serves both
    // kinds of page; names that one of them lacks are skipped.
    EnableNamed({"IDC_PP_RATE_WRITE_CHANGED", "IDC_PP_START_COMMAND", "IDC_PP_RATE_POSITIONS",
                 "IDC_PP_RATE_DECIMALS", "IDC_PP_RATE_FACTOR", "IDC_PP_END_COMMAND", "IDC_PP_LABEL_2033",
                 "IDC_PP_LABEL_2034", "IDC_PP_LABEL_2035", "IDC_PP_LABEL_2036", "IDC_PP_LABEL_2037",
                 "IDC_PP_PLACE_0", "IDC_PP_PLACE_1", "IDC_PP_PLACE_2", "IDC_PP_EXAMPLE", "IDC_PP_TIME_UNIT",
                 "IDC_PP_DISTANCE_UNIT"},
                m_state.ControlsEnabled());
}

void CPostpRatePage::UpdateExample()
{
    // Holds the words around the number; the number itself comes in through GetExampleValue, which
    // asks the same state.
    m_example = m_state.Example();
    CPostPageBase::UpdateExample();
}

bool CPostpRatePage::OnApply()
{
    return m_state.Apply(m_post) && CPostPageBase::OnApply();
}

CPostpFeedratePage::CPostpFeedratePage(PostProcessor& post)
    : CPostpRatePage(post, RatePageState::Feedrate, "IDD_PP_FEEDRATE", 2040, 245)
{
}

// The stored unit is the item's place, not the text number: text 563 is distance unit 2 and text
// 566 is time unit 0. Reordering the texts would change what stored values mean.
void CPostpFeedratePage::FillLists()
{
    // The texts are held by the table itself: a list in a pair would point
    // at numbers gone once the table is made.
    const std::pair<const char*, std::vector<unsigned>> lists[] = {
        {"IDC_PP_DISTANCE_UNIT", {561, 562, 563, 564, 565}}, {"IDC_PP_TIME_UNIT", {566, 567, 568}}};
    for (const auto& [name, texts] : lists)
        if (auto* list = dynamic_cast<wxChoice*>(FindWindow(XRCID(name)))) {
            list->Clear();
            for (unsigned text : texts)
                list->Append(Wx(LoadStr(text)));
        }
}

CPostpSpindlespeedPage::CPostpSpindlespeedPage(PostProcessor& post)
    : CPostpRatePage(post, RatePageState::Spindlespeed, "IDD_PP_SPINDLESPEED", 2041, 246)
{
}

// ------------------------------------------------------------- Tool change

CPostpToolchangePage::CPostpToolchangePage(PostProcessor& post)
    : CPostPageBase(post, "IDD_PP_TOOLCHANGE", 2042, 247), m_state(post)
{
    auto& lines = m_state.values.lines;
    BindRadios({"IDC_PP_TC_CHANGE", "IDC_PP_TC_PAUSE", "IDC_PP_TC_NEW"}, &m_state.values.method);
    BindText("IDC_PP_START_COMMAND", &lines[0].startCommand);
    BindCheck("IDC_PP_TC_NUMBER_1", &lines[0].toolNumber);
    BindText("IDC_PP_END_COMMAND", &lines[0].endCommand);
    BindCheck("IDC_PP_TC_LINE_2", &lines[1].used);
    BindText("IDC_PP_TC_START_2", &lines[1].startCommand);
    BindCheck("IDC_PP_TC_NUMBER_2", &lines[1].toolNumber);
    BindText("IDC_PP_TC_END_2", &lines[1].endCommand);
    BindCheck("IDC_PP_TC_LINE_3", &lines[2].used);
    BindText("IDC_PP_TC_START_3", &lines[2].startCommand);
    BindCheck("IDC_PP_TC_NUMBER_3", &lines[2].toolNumber);
    BindText("IDC_PP_TC_END_3", &lines[2].endCommand);
    BindText("IDC_PP_TC_PAUSE_COMMAND", &m_state.values.pauseCommand);
}

void CPostpToolchangePage::EnableControls()
{
    EnableNamed({"IDC_PP_TC_PAUSE_COMMAND"}, m_state.PauseEnabled());
    EnableNamed({"IDC_PP_START_COMMAND", "IDC_PP_TC_NUMBER_1", "IDC_PP_END_COMMAND"}, m_state.Line1Enabled());
    EnableNamed({"IDC_PP_TC_LINE_2"}, m_state.Line2BoxEnabled());
    EnableNamed({"IDC_PP_TC_START_2", "IDC_PP_TC_NUMBER_2", "IDC_PP_TC_END_2"}, m_state.Line2Enabled());
    EnableNamed({"IDC_PP_TC_LINE_3"}, m_state.Line3BoxEnabled());
    EnableNamed({"IDC_PP_TC_START_3", "IDC_PP_TC_NUMBER_3", "IDC_PP_TC_END_3"}, m_state.Line3Enabled());
}

void CPostpToolchangePage::UpdateExample()
{
    // Any value mark in this text becomes 1, the fixed answer of this page's GetExampleValue.
    m_example = m_state.Example();
    CPostPageBase::UpdateExample();
}

bool CPostpToolchangePage::OnApply()
{
    return m_state.Apply(m_post) && CPostPageBase::OnApply();
}

} // namespace kx
