/*
 * Connects the controls of the preference pages and the COM port dialog to their models and to the
 * preferences. A page's Store reads the controls into its model or fields, and ApplyPage passes
 * these on to the preferences. Handlers store first and then update the controls that depend on
 * the model, because the model is what those updates read. The General and NC Output pages also
 * read each other's models through the sheet. Chosen colours and the COM defaults do not wait for
 * ApplyPage but go to the preferences at once.
 */
#include "dialogs/project/PrefPages.h"

#include <filesystem>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/choicdlg.h>
#include <wx/colordlg.h>
#include <wx/dcclient.h>
#include <wx/dirdlg.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/Texts.h"
#include "common/Utilities.h"
#include "common/wx/XFileDialog.h"
#include "platform/RawPrintJob.h"
#include "platform/UserFolders.h"

namespace kx {

namespace {

wxString Wx(const std::string& text)
{
    return wxString::FromUTF8(text);
}

std::string Utf8(const wxString& text)
{
    return text.utf8_string();
}

// Red sits in the lowest byte: 0xFF8000 gives red 0, green 128 and blue 255.
wxColour ToWx(ColorRef color)
{
    return wxColour(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// The inverse of ToWx; the alpha of the wx colour is dropped and the top byte stays 0.
ColorRef FromWx(const wxColour& color)
{
    return static_cast<ColorRef>(color.Red()) | (static_cast<ColorRef>(color.Green()) << 8) |
           (static_cast<ColorRef>(color.Blue()) << 16);
}

// Puts text into a field without the change counting as the user's.
void SetText(wxTextCtrl* field, const std::string& text)
{
    if (field)
        field->ChangeValue(Wx(text));
}

// A control that is not there reads as empty text.
std::string TextOf(const wxTextCtrl* field)
{
    return field ? Utf8(field->GetValue()) : std::string();
}

// Names that are not found on the page are passed over.
void EnableAll(wxWindow* page, std::initializer_list<const char*> names, bool enable)
{
    for (const char* name : names)
        if (wxWindow* control = page->FindWindow(XRCID(name)))
            control->Enable(enable);
}

} // namespace

// Changes folder only when the dialog ends with OK, so callers can pass a model field directly and
// ignore the result.
bool BrowseForFolder(wxWindow* owner, const wxString& title, std::string& folder)
{
    wxDirDialog dialog(owner, title, Wx(folder), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    std::string chosen = Utf8(dialog.GetPath());
    // Cuts trailing separators, so "/data/" becomes "/data". The size test keeps the root "/" from
    // becoming empty.
    while (chosen.size() > 1 && (chosen.back() == '/' || chosen.back() == '\\'))
        chosen.pop_back();
    folder = chosen;
    return true;
}

// ---------------------------------------------------------------- General

CPrefGeneralPage::CPrefGeneralPage(CSettingSheet& sheet)
    : CDlgPrefPage(sheet, "IDD_PREF_GENERAL", 231), m_model(sheet.GetPreferences())
{
}

void CPrefGeneralPage::OnInitPage()
{
    if (auto* list = Control<wxChoice>("IDC_LANGUAGE")) {
        const std::vector<std::string> languages =
            GeneralPageModel::LanguageList(m_preferences.GetExecutableFolder());
        list->Clear();
        for (const std::string& language : languages)
            list->Append(Wx(language));
        // The index comes from the same vector that filled the list, so the two orders agree.
        list->SetSelection(GeneralPageModel::FindLanguage(languages, m_preferences.GetLanguage()));
    }
    Load();
    Bind(wxEVT_CHECKBOX, &CPrefGeneralPage::OnRemember, this, XRCID("IDC_REMEMBER_LAST_DIR"));
    Bind(wxEVT_RADIOBUTTON, &CPrefGeneralPage::OnUnit, this, XRCID("IDC_UNIT_MM"));
    Bind(wxEVT_RADIOBUTTON, &CPrefGeneralPage::OnUnit, this, XRCID("IDC_UNIT_INCH"));
    for (const char* name : {"IDC_BROWSE_DATA", "IDC_BROWSE_DRIVERS", "IDC_BROWSE_TEMP"})
        Bind(wxEVT_BUTTON, &CPrefGeneralPage::OnBrowse, this, XRCID(name));
}

// Overwrites what is typed in the fields with the model. A caller that wants to keep the typing
// runs Store first, as OnBrowse does.
void CPrefGeneralPage::Load()
{
    SetText(Control<wxTextCtrl>("IDC_DATA_FOLDER"), m_model.dataFolder);
    SetText(Control<wxTextCtrl>("IDC_DRIVERS_FOLDER"), m_model.driversFolder);
    SetText(Control<wxTextCtrl>("IDC_TEMP_FOLDER"), m_model.tempFolder);
    if (auto* remember = Control<wxCheckBox>("IDC_REMEMBER_LAST_DIR"))
        remember->SetValue(m_model.rememberLastDirectory);
    // Setting one radio button clears the others of its group, so the chosen one is enough.
    if (auto* button = Control<wxRadioButton>(m_model.unit == 1 ? "IDC_UNIT_INCH" : "IDC_UNIT_MM"))
        button->SetValue(true);
    EnableDataFolder();
}

void CPrefGeneralPage::Store()
{
    // Other pages call this too, perhaps before the page has been shown. Without controls there is
    // nothing to read, and the model keeps the values it has.
    if (!IsCreated())
        return;
    m_model.dataFolder = TextOf(Control<wxTextCtrl>("IDC_DATA_FOLDER"));
    m_model.driversFolder = TextOf(Control<wxTextCtrl>("IDC_DRIVERS_FOLDER"));
    m_model.tempFolder = TextOf(Control<wxTextCtrl>("IDC_TEMP_FOLDER"));
    if (auto* remember = Control<wxCheckBox>("IDC_REMEMBER_LAST_DIR"))
        m_model.rememberLastDirectory = remember->GetValue();
    if (auto* inch = Control<wxRadioButton>("IDC_UNIT_INCH"))
        m_model.unit = inch->GetValue() ? 1 : 0;
}

void CPrefGeneralPage::EnableDataFolder()
{
    EnableAll(this, {"IDC_DATA_FOLDER", "IDC_BROWSE_DATA"}, m_model.DataFolderEditable());
}

void CPrefGeneralPage::OnRemember(wxCommandEvent& event)
{
    event.Skip();
    Store();
    // DataFolderEditable asks the model, so the new tick had to be stored before this.
    EnableDataFolder();
}

void CPrefGeneralPage::OnUnit(wxCommandEvent& event)
{
    event.Skip();
    Store();
    // Store has just read the buttons, so the model's unit is the one clicked: 1 for inch, 0 for
    // millimetre.
    GeneralPageModel::ClickUnit(m_preferences, m_model.unit == 1);
}

void CPrefGeneralPage::OnBrowse(wxCommandEvent& event)
{
    event.Skip();
    // Saves the typing in all three folder fields, which Load below would otherwise replace with
    // older values. It also lets the dialog start in the folder just typed.
    Store();
    const int id = event.GetId();
    if (id == XRCID("IDC_BROWSE_DATA"))
        BrowseForFolder(&Sheet(), Wx(LoadStr(225)), m_model.dataFolder);
    else if (id == XRCID("IDC_BROWSE_DRIVERS"))
        BrowseForFolder(&Sheet(), Wx(LoadStr(226)), m_model.driversFolder);
    else
        BrowseForFolder(&Sheet(), Wx(LoadStr(220)), m_model.tempFolder);
    // After a cancelled dialog the model is unchanged and the same texts are written again.
    Load();
}

// The folders are checked together although the NC folder sits on another page, so both pages are
// stored first and the check sees what is typed now.
bool CPrefGeneralPage::ValidateFolders()
{
    Store();
    CPrefNCOutputPage* nc = Sheet().NCOutputPage();
    nc->Store();
    return m_model.ValidateFolders(nc->Model().ncFolder);
}

bool CPrefGeneralPage::ApplyPage()
{
    // Stays empty when the list is absent or has no selection.
    std::string language;
    if (auto* list = Control<wxChoice>("IDC_LANGUAGE"); list && list->GetSelection() != wxNOT_FOUND)
        language = Utf8(list->GetString(static_cast<unsigned>(list->GetSelection())));
    CPrefNCOutputPage* nc = Sheet().NCOutputPage();
    nc->Store();
    const bool applied =
        m_model.Apply(m_preferences, language, nc->Model().programPath, nc->Model().ncFolder);
    // Shows the model as Apply left it, also when the result is false.
    Load();
    return applied;
}

// ----------------------------------------------------------------- Colors

CPrefColorsPage::CPrefColorsPage(CSettingSheet& sheet)
    : CDlgPrefPage(sheet, "IDD_PREF_COLORS", 232), m_useFog(sheet.GetPreferences().GetUseFog())
{
}

int CPrefColorsPage::GetColorOfButton(int commandId)
{
    return ColorOfButton(commandId);
}

void CPrefColorsPage::OnInitPage()
{
    if (auto* fog = Control<wxCheckBox>("IDC_USE_FOG"))
        fog->SetValue(m_useFog);
    // Control names are built from the table's numbers: button 7 would be IDC_COLOR_7 and swatch 7
    // IDC_SWATCH_7. A new entry in the table needs controls named to match.
    for (const ColorSwatch& swatch : ColorSwatches()) {
        const int button = XRCID(wxString::Format("IDC_COLOR_%d", swatch.button));
        Bind(wxEVT_BUTTON, &CPrefColorsPage::OnColorButton, this, button);
        // Bound on the swatch itself, because paint events do not travel up to the parent window.
        if (wxWindow* shown = FindWindow(XRCID(wxString::Format("IDC_SWATCH_%d", swatch.swatch))))
            shown->Bind(wxEVT_PAINT, &CPrefColorsPage::OnPaintSwatch, this);
    }
    Bind(wxEVT_BUTTON, &CPrefColorsPage::OnDefaults, this, XRCID("IDC_COLOR_DEFAULTS"));
}

// The tick waits in m_useFog until ApplyPage, unlike the colours, which ChooseColor writes
// directly.
void CPrefColorsPage::Store()
{
    if (auto* fog = Control<wxCheckBox>("IDC_USE_FOG"); fog && IsCreated())
        m_useFog = fog->GetValue();
}

void CPrefColorsPage::OnColorButton(wxCommandEvent& event)
{
    event.Skip();
    for (const ColorSwatch& swatch : ColorSwatches())
        if (XRCID(wxString::Format("IDC_COLOR_%d", swatch.button)) == event.GetId())
            ChooseColor(swatch.color);
}

// Starts from the stored colour and writes the new one straight to the preferences, where
// OnPaintSwatch picks it up at the repaint. Cancelling changes nothing.
void CPrefColorsPage::ChooseColor(int color)
{
    wxColourData data;
    data.SetColour(ToWx(m_preferences.GetColor(color)));
    wxColourDialog dialog(this, &data);
    if (dialog.ShowModal() != wxID_OK)
        return;
    m_preferences.SetColor(color, FromWx(dialog.GetColourData().GetColour()));
    Refresh();
}

void CPrefColorsPage::OnDefaults(wxCommandEvent& event)
{
    event.Skip();
    m_preferences.SetDefaultColors();
    // Read back after the reset; otherwise ApplyPage would later write the old tick over it.
    m_useFog = m_preferences.GetUseFog();
    if (auto* fog = Control<wxCheckBox>("IDC_USE_FOG"))
        fog->SetValue(m_useFog);
    Refresh();
}

void CPrefColorsPage::OnPaintSwatch(wxPaintEvent& event)
{
    auto* swatch = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (!swatch)
        return;
    // wx wants a wxPaintDC made in a paint handler even if nothing gets drawn, since on Windows
    // the area otherwise stays invalid and the event keeps coming.
    wxPaintDC dc(swatch);
    for (const ColorSwatch& entry : ColorSwatches())
        if (swatch->GetId() == XRCID(wxString::Format("IDC_SWATCH_%d", entry.swatch))) {
            const wxColour color = ToWx(m_preferences.GetColor(entry.color));
            dc.SetBrush(wxBrush(color));
            dc.SetPen(wxPen(color));
            wxRect inside(swatch->GetClientSize());
            // Leaves one pixel free on each side: a client area of 20 by 12 is filled over 18 by
            // 10. The pen has the brush's colour, so no outline shows.
            dc.DrawRectangle(inside.Deflate(1));
        }
}

bool CPrefColorsPage::ApplyPage()
{
    m_preferences.SetUseFog(m_useFog);
    // The views show the new colours now, not at their next redraw.
    if (wxWindow* owner = Sheet().GetParent()) {
        // Refresh only marks the window for painting; Update does the painting before it returns.
        owner->Refresh();
        owner->Update();
    }
    return true;
}

// -------------------------------------------------------------- NC Output

CPrefNCOutputPage::CPrefNCOutputPage(CSettingSheet& sheet)
    : CDlgPrefPage(sheet, "IDD_PREF_NCOUTPUT", 234), m_model(sheet.GetPreferences())
{
}

void CPrefNCOutputPage::OnInitPage()
{
    if (auto* list = Control<wxChoice>("IDC_NC_DEVICE")) {
        list->Clear();
        for (const NCDevice& device : DeviceList())
            list->Append(Wx(device.text));
        // The list follows the order of DeviceList, so the model's device is an index into both,
        // and -1 stands for no selection.
        list->SetSelection(m_model.device);
    }
    if (auto* use = Control<wxCheckBox>("IDC_USE_DATA_PATH"))
        use->SetValue(m_model.useDataFolder);
    SetText(Control<wxTextCtrl>("IDC_NC_FOLDER"), m_model.ncFolder);
    OnDeviceChanged();
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent& event) {
            event.Skip();
            // OnDeviceChanged works from the model, so the new selection has to be there first.
            Store();
            OnDeviceChanged();
        },
        XRCID("IDC_NC_DEVICE"));
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
            event.Skip();
            OnUseDataPath();
        },
        XRCID("IDC_USE_DATA_PATH"));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent& event) {
            event.Skip();
            // Brings a typed folder into the model, so the dialog opens there and a cancelled
            // dialog does not lose it.
            Store();
            BrowseForFolder(&Sheet(), Wx(LoadStr(30951)), m_model.ncFolder);
            SetText(Control<wxTextCtrl>("IDC_NC_FOLDER"), m_model.ncFolder);
        },
        XRCID("IDC_BROWSE_NC"));
    Bind(wxEVT_BUTTON, &CPrefNCOutputPage::OnDetailsButton, this, XRCID("IDC_DETAILS_BUTTON"));
}

void CPrefNCOutputPage::OnSetActive()
{
    // On the first activation the base call has to come early, because the steps below need the
    // page's controls. The base is called again at the end in either case.
    if (!IsCreated())
        CDlgPrefPage::OnSetActive();
    m_initialising = true;
    // The folder shown here can depend on the General page's model, so its latest typing is stored
    // before OnUseDataPath asks for it.
    Sheet().GeneralPage()->Store();
    OnUseDataPath();
    CDlgPrefPage::OnSetActive();
}

void CPrefNCOutputPage::Store()
{
    if (!IsCreated())
        return;
    if (auto* use = Control<wxCheckBox>("IDC_USE_DATA_PATH"))
        m_model.useDataFolder = use->GetValue();
    m_model.ncFolder = TextOf(Control<wxTextCtrl>("IDC_NC_FOLDER"));
    if (auto* list = Control<wxChoice>("IDC_NC_DEVICE"))
        m_model.device = list->GetSelection();
    // The details text is kept apart from the model because its meaning depends on the device;
    // OnDetailsButton copies it to the program path or the printer name.
    m_details = TextOf(Control<wxTextCtrl>("IDC_DETAILS"));
}

void CPrefNCOutputPage::OnUseDataPath()
{
    // The first Store takes in the tick, which ShownFolder needs to pick the folder. The second,
    // after the field is set, brings the shown folder back into the model.
    Store();
    SetText(Control<wxTextCtrl>("IDC_NC_FOLDER"), m_model.ShownFolder(Sheet().GeneralPage()->Model()));
    Store();
    // With the tick on, the folder is derived and cannot be typed or browsed for.
    EnableAll(this, {"IDC_NC_FOLDER", "IDC_BROWSE_NC"}, !m_model.useDataFolder);
}

std::string CPrefNCOutputPage::DeviceName() const
{
    // The test guards the index: a device of -1 gives an empty name instead of an access before
    // the list.
    return m_model.device >= 0 ? DeviceList()[static_cast<std::size_t>(m_model.device)].name : std::string();
}

// Adapts the details row to the device in the model: its visibility, label, button and text. The
// text is read anew from the model, so details typed for the device before do not carry over.
void CPrefNCOutputPage::OnDeviceChanged()
{
    const DeviceDetails kind = DetailsOf(DeviceName());
    const bool shown = m_model.device >= 0 && kind != DeviceDetails::Hidden;
    auto* label = Control<wxStaticText>("IDC_DETAILS_LABEL");
    auto* details = Control<wxTextCtrl>("IDC_DETAILS");
    auto* button = Control<wxButton>("IDC_DETAILS_BUTTON");
    for (wxWindow* control : {static_cast<wxWindow*>(label), static_cast<wxWindow*>(details),
                              static_cast<wxWindow*>(button)})
        if (control)
            control->Show(shown);
    if (shown && label && details && button) {
        // The serial port's text is a summary of several settings, which change through the dialog
        // behind the button.
        details->SetEditable(kind != DeviceDetails::SerialPort);
        const unsigned labelId = kind == DeviceDetails::Printer      ? 136
                                 : kind == DeviceDetails::SerialPort ? 139
                                                                     : 135;
        label->SetLabel(Wx(LoadStr(labelId)));
        button->SetLabel(Wx(LoadStr(kind == DeviceDetails::ExternalProgram ? 137 : 138)));
    }
    m_details = m_model.DetailsText(m_preferences);
    SetText(details, m_details);
    // Showing, hiding and relabelling change the sizes the sizer has to work with.
    Layout();
}

void CPrefNCOutputPage::OnDetailsButton(wxCommandEvent& event)
{
    event.Skip();
    Store();
    switch (DetailsOf(DeviceName())) {
    case DeviceDetails::ExternalProgram:
        // The typed path becomes the program path before browsing, so the dialog opens in its
        // folder. It stays in the model when the dialog is cancelled.
        m_model.programPath = m_details;
        BrowseExternalProgram();
        break;
    case DeviceDetails::Printer:
        m_model.printerName = m_details;
        PrinterSetup();
        break;
    case DeviceDetails::SerialPort:
        EditComSettings();
        break;
    case DeviceDetails::Hidden:
        break;
    }
}

void CPrefNCOutputPage::BrowseExternalProgram()
{
    // The program's own folder, or the home folder while there is none.
    const std::string folder =
        m_model.programPath.empty() ? UserHomeFolder() : std::filesystem::path(m_model.programPath).parent_path().string();
    XFileDialog dialog(true, wxString(), wxString(), 0, "All files (*)|*||", this);
    dialog.SetDirectory(Wx(folder));
    if (dialog.ShowModal() != wxID_OK)
        return;
    m_model.programPath = Utf8(dialog.GetPathName());
    m_details = m_model.programPath;
    SetText(Control<wxTextCtrl>("IDC_DETAILS"), m_details);
}

void CPrefNCOutputPage::PrinterSetup()
{
    const std::vector<std::string> queues = PrintQueueNames();
    wxArrayString names;
    // When the stored printer is not among the queues, the first one is offered.
    int selected = 0;
    for (std::size_t i = 0; i < queues.size(); ++i) {
        names.Add(Wx(queues[i]));
        if (queues[i] == m_model.printerName)
            selected = static_cast<int>(i);
    }
    wxSingleChoiceDialog dialog(this, Wx(LoadStr(30953)), Wx(LoadStr(30952)), names);
    if (!names.empty())
        dialog.SetSelection(selected);
    // With no queues there is nothing to choose, so the dialog is not shown and the printer name
    // stays.
    if (names.empty() || dialog.ShowModal() != wxID_OK)
        return;
    m_model.printerName = Utf8(dialog.GetStringSelection());
    m_details = m_model.printerName;
    SetText(Control<wxTextCtrl>("IDC_DETAILS"), m_details);
}

void CPrefNCOutputPage::EditComSettings()
{
    const std::string name = DeviceName();
    // The fourth character gives a port counted from 0: a four-character name ending in 3 gives 2.
    // Names of another length give -1, and the dialog then offers no device path.
    const int port = name.size() == 4 ? name[3] - '1' : -1;
    CComSettingsDlg dialog(this, m_preferences, port);
    dialog.DoModal();
    // Defaults take effect even when the dialog is cancelled.
    m_details = FormatComSummary(m_preferences.GetComSettings());
    SetText(Control<wxTextCtrl>("IDC_DETAILS"), m_details);
}

bool CPrefNCOutputPage::ApplyPage()
{
    // Works from the model and m_details as last stored; the controls are not read here.
    const bool applied = m_model.Apply(m_preferences, Sheet().GeneralPage()->Model(), m_details, PrintQueueExists);
    SetText(Control<wxTextCtrl>("IDC_NC_FOLDER"), m_model.ncFolder);
    return applied;
}

// ----------------------------------------------------------------- Wizard

CPrefWizardPage::CPrefWizardPage(CSettingSheet& sheet) : CDlgPrefPage(sheet, "IDD_PREF_WIZARD", 678) {}

void CPrefWizardPage::OnSetActive()
{
    // Handlers are bound on the first activation only. Binding again at each visit would run them
    // several times for one click.
    if (!IsCreated()) {
        CDlgPrefPage::OnSetActive();
        for (const char* name : {"IDC_FLOATING_SIZE", "IDC_FIXED_SIZE"})
            Bind(
                wxEVT_RADIOBUTTON, [this](wxCommandEvent& event) {
                    event.Skip();
                    Store();
                    EnableMethod();
                },
                XRCID(name));
    }
    m_initialising = true;
    // Labels and sizes are filled in again at each activation, since the unit may have changed
    // since the last one.
    const wxString unit = Wx(m_preferences.GetUnitString());
    for (const char* name : {"IDC_UNIT_1001", "IDC_UNIT_1002", "IDC_UNIT_1003", "IDC_UNIT_1004"})
        if (auto* label = Control<wxStaticText>(name))
            label->SetLabel(unit);
    m_model.Fill(m_preferences);
    SetText(Control<wxTextCtrl>("IDC_FIXED_X"), m_model.fixedX);
    SetText(Control<wxTextCtrl>("IDC_FIXED_Y"), m_model.fixedY);
    SetText(Control<wxTextCtrl>("IDC_FLOATING_X"), m_model.floatingX);
    SetText(Control<wxTextCtrl>("IDC_FLOATING_Y"), m_model.floatingY);
    if (auto* method = Control<wxRadioButton>(m_model.method == 1 ? "IDC_FIXED_SIZE" : "IDC_FLOATING_SIZE"))
        method->SetValue(true);
    EnableMethod();
    Layout();
    CDlgPrefPage::OnSetActive();
}

void CPrefWizardPage::Store()
{
    if (!IsCreated())
        return;
    m_model.fixedX = TextOf(Control<wxTextCtrl>("IDC_FIXED_X"));
    m_model.fixedY = TextOf(Control<wxTextCtrl>("IDC_FIXED_Y"));
    m_model.floatingX = TextOf(Control<wxTextCtrl>("IDC_FLOATING_X"));
    m_model.floatingY = TextOf(Control<wxTextCtrl>("IDC_FLOATING_Y"));
    // The method is 1 for the fixed size and 0 for the floating size, as EnableMethod and
    // OnSetActive expect.
    if (auto* fixed = Control<wxRadioButton>("IDC_FIXED_SIZE"))
        m_model.method = fixed->GetValue() ? 1 : 0;
}

// Exactly one group is usable while the method is 0 or 1. The unit labels turn grey together with
// the fields they stand beside.
void CPrefWizardPage::EnableMethod()
{
    EnableAll(this, {"IDC_FLOATING_X", "IDC_FLOATING_Y", "IDC_UNIT_1001", "IDC_UNIT_1002"}, m_model.method == 0);
    EnableAll(this, {"IDC_FIXED_X", "IDC_FIXED_Y", "IDC_UNIT_1003", "IDC_UNIT_1004"}, m_model.method == 1);
}

bool CPrefWizardPage::ApplyPage()
{
    m_model.Apply(m_preferences);
    return true;
}

// --------------------------------------------------------------- Advanced

CPrefAdvancedPage::CPrefAdvancedPage(CSettingSheet& sheet)
    : CDlgPrefPage(sheet, "IDD_PREF_ADVANCED", 233), m_model(sheet.GetPreferences())
{
}

void CPrefAdvancedPage::OnInitPage()
{
    if (auto* mode = Control<wxRadioButton>(m_model.drawingMode == 1 ? "IDC_DRAW_LIMITED" : "IDC_DRAW_COMPLETE"))
        mode->SetValue(true);
    SetText(Control<wxTextCtrl>("IDC_ENTITY_LIMIT"), m_model.limitText);
    if (auto* priority =
            Control<wxRadioButton>(m_model.priority == 1 ? "IDC_PRIORITY_SMOOTH" : "IDC_PRIORITY_FAST"))
        priority->SetValue(true);
    EnableLimit();
    for (const char* name : {"IDC_DRAW_COMPLETE", "IDC_DRAW_LIMITED"})
        Bind(
            wxEVT_RADIOBUTTON, [this](wxCommandEvent& event) {
                event.Skip();
                // LimitEditable asks the model, so the clicked button is stored before EnableLimit
                // runs.
                Store();
                EnableLimit();
            },
            XRCID(name));
}

// The limit is kept as text, so what was typed reaches the model's Apply unparsed.
void CPrefAdvancedPage::Store()
{
    if (!IsCreated())
        return;
    if (auto* limited = Control<wxRadioButton>("IDC_DRAW_LIMITED"))
        m_model.drawingMode = limited->GetValue() ? 1 : 0;
    m_model.limitText = TextOf(Control<wxTextCtrl>("IDC_ENTITY_LIMIT"));
    if (auto* smooth = Control<wxRadioButton>("IDC_PRIORITY_SMOOTH"))
        m_model.priority = smooth->GetValue() ? 1 : 0;
}

void CPrefAdvancedPage::EnableLimit()
{
    EnableAll(this, {"IDC_ENTITY_LIMIT"}, m_model.LimitEditable());
}

bool CPrefAdvancedPage::ApplyPage()
{
    return m_model.Apply(m_preferences);
}

// ------------------------------------------------------- COM port settings

CComSettingsDlg::CComSettingsDlg(wxWindow* parent, Preferences& preferences, int port)
    : CKXDialog("IDD_COM_SETTINGS", parent), m_preferences(preferences), m_port(port)
{
}

namespace {

// The lists, each with its field of the settings.
struct ComList {
    const char* name;
    // A pointer to member names the list to show; it is applied to ComSettingLists() at the time
    // of use.
    std::vector<ComChoice> ComLists::*items;
    int (*get)(const ComSettings&);
    // Narrows the value to the field's type. Apart from the baud rate the fields take 8 bits, so a
    // choice above 255 would not survive.
    void (*set)(ComSettings&, int);
};
// Filling, selecting and storing loop over this table, so a further setting needs one row here and
// a wxChoice of that name.
const ComList kComLists[] = {
    {"IDC_BAUD", &ComLists::baud, [](const ComSettings& s) { return static_cast<int>(s.baudRate); },
     [](ComSettings& s, int v) { s.baudRate = static_cast<std::uint32_t>(v); }},
    {"IDC_DATA_BITS", &ComLists::dataBits, [](const ComSettings& s) { return int{s.byteSize}; },
     [](ComSettings& s, int v) { s.byteSize = static_cast<std::uint8_t>(v); }},
    {"IDC_PARITY", &ComLists::parity, [](const ComSettings& s) { return int{s.parity}; },
     [](ComSettings& s, int v) { s.parity = static_cast<std::uint8_t>(v); }},
    {"IDC_STOP_BITS", &ComLists::stopBits, [](const ComSettings& s) { return int{s.stopBits}; },
     [](ComSettings& s, int v) { s.stopBits = static_cast<std::uint8_t>(v); }},
    {"IDC_FLOW_CONTROL", &ComLists::flowControl, [](const ComSettings& s) { return int{s.flowControl}; },
     [](ComSettings& s, int v) { s.flowControl = static_cast<std::uint8_t>(v); }},
};

} // namespace

bool CComSettingsDlg::OnInitDialog()
{
    for (const ComList& list : kComLists)
        if (auto* choice = dynamic_cast<wxChoice*>(FindWindow(XRCID(list.name)))) {
            choice->Clear();
            for (const ComChoice& item : ComSettingLists().*list.items)
                choice->Append(item.text);
        }
    auto* path = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("IDC_DEVICE_PATH")));
    // Device paths exist for ports 0 to 3; for another port the field is disabled and
    // SelectRecordValues leaves it empty.
    if (path)
        path->Enable(m_port >= 0 && m_port < 4);
    // Comes after the lists are filled, since a selection needs its entry to be there.
    SelectRecordValues(false);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { SelectRecordValues(true); }, XRCID("IDC_COM_DEFAULTS"));
    Bind(wxEVT_BUTTON, &CComSettingsDlg::OnOK, this, wxID_OK);
    return CKXDialog::OnInitDialog();
}

void CComSettingsDlg::SelectRecordValues(bool reset)
{
    // The reset goes into the preferences at once and not into the dialog alone, so Cancel does
    // not take it back.
    if (reset)
        ResetComSettings(m_preferences);
    const ComSettings& settings = m_preferences.GetComSettings();
    // Each stored value is turned into its position in the list that filled the control, the
    // reverse of what OnOK does.
    for (const ComList& list : kComLists)
        if (auto* choice = dynamic_cast<wxChoice*>(FindWindow(XRCID(list.name))))
            choice->SetSelection(ComChoiceIndex(ComSettingLists().*list.items, list.get(settings)));
    if (auto* path = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("IDC_DEVICE_PATH"))))
        path->ChangeValue(m_port >= 0 && m_port < 4
                              ? Wx(m_preferences.GetSerialPortPaths()[static_cast<std::size_t>(m_port)])
                              : wxString());
}

void CComSettingsDlg::OnOK(wxCommandEvent&)
{
    // A list without a selection keeps the stored value.
    ComSettings settings = m_preferences.GetComSettings();
    for (const ComList& list : kComLists)
        if (auto* choice = dynamic_cast<wxChoice*>(FindWindow(XRCID(list.name))); choice &&
            choice->GetSelection() != wxNOT_FOUND)
            list.set(settings, (ComSettingLists().*list.items)[static_cast<std::size_t>(choice->GetSelection())].value);
    // The changes were gathered in a local copy, so the preferences receive the settings in one
    // step.
    m_preferences.SetComSettings(settings);
    // An emptied field keeps the stored path, and the port test keeps the index within 0 to 3.
    if (auto* path = dynamic_cast<wxTextCtrl*>(FindWindow(XRCID("IDC_DEVICE_PATH"))); path && m_port >= 0 &&
        m_port < 4 && !path->GetValue().empty())
        m_preferences.SetSerialPortPath(m_port, Utf8(path->GetValue()));
    EndModal(wxID_OK);
}

} // namespace kx
