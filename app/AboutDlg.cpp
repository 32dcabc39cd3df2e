/*
 * Fills a templated box with the version line, build date, current year, description and contact
 * lines. The constructor registers the program's templates and binds help; OnInitDialog then
 * writes the labels, colours them and turns two of them into clickable links. Labels are looked up
 * by number, and one the template lacks is skipped without an error. VersionText and BuildDate
 * only compute text, so they work without a dialog.
 */
#include "app/AboutDlg.h"

#include <wx/datetime.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "app/AppTemplates.h"
#include "app/AppTexts.h"
#include "app/KxApp.h"

namespace kx::app {

namespace {

constexpr char kTemplateName[] = "IDD_ABOUTBOX";

// The maker's contact lines. The links open these fixed addresses, never
// what a language module's template happens to say.
constexpr char kMakerMail[] = "info@morvelle.example";
constexpr char kMakerSite[] = "https://www.morvelle.example";
constexpr char kMailSubject[] = "Korvantix%205.0000";

constexpr int kVersion = 1017;
constexpr int kYear = 1018;
constexpr int kVersionType = 1019;
constexpr int kDescription = 1167;
constexpr int kMail = 1150;
constexpr int kSite = 1151;
constexpr int kMakerTexts[] = {1171, 1172, 1173, 1174, 1175};

const wxColour kLinkColour(0, 0, 128);
const wxColour kDescriptionColour(180, 180, 180);

} // namespace

CAboutDlg::CAboutDlg(wxWindow* parent) : CKXDialog(kTemplateName, parent)
{
    UseAppTemplates();
    // The box has no Help button: F1 opens the topic of the command that
    // shows it.
    Bind(wxEVT_HELP, [this](wxHelpEvent&) {
        constexpr int kAboutCommandHelp = 0x10000 + 57664;
        if (HasApp())
            TheApp().Guarded([&] {
                TheApp().project.ShowHelp(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(this)),
                                          kAboutCommandHelp);
            });
    });
}

std::string CAboutDlg::BuildDate(std::string_view compilerDate)
{
    static constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // The names stand three letters apart, so the position gives the month: "Dec" is found at 33,
    // and 33 / 3 + 1 = 12.
    const std::size_t month = kMonths.find(compilerDate.substr(0, 3));
    const std::string day(compilerDate.substr(4, 2));
    const std::string year(compilerDate.substr(7, 4));
    // A one-digit day comes padded with a blank, as " 5"; std::stoi skips the blank and %02d
    // writes 05.
    return FormatText("%s-%02d-%02d", {year, static_cast<int>(month / 3 + 1), std::stoi(day)});
}

std::string CAboutDlg::VersionText()
{
    return FormatText(AppStr(222), {std::string(kVersionShort) + " 64 bits", BuildDate(__DATE__)});
}

bool CAboutDlg::OnInitDialog()
{
    // Gives null when the window is missing or is not a static text; each use below checks for
    // that.
    auto text = [this](int id) { return dynamic_cast<wxStaticText*>(FindWindow(id)); };
    auto set = [&](int id, const std::string& label) {
        if (wxStaticText* control = text(id))
            control->SetLabel(wxString::FromUTF8(label));
    };
    set(kVersion, VersionText());
    if (wxStaticText* type = text(kVersionType))
        type->Hide();
    set(kYear, std::to_string(wxDateTime::Now().GetYear()));
    set(kDescription, AppStr(106));
    set(kMail, kMakerMail);
    set(kSite, kMakerSite);

    SetBackgroundColour(*wxWHITE);
    for (int id : {kVersion, kYear, kVersionType, kDescription, kMail, kSite})
        if (wxStaticText* control = text(id))
            control->SetBackgroundColour(*wxWHITE);
    for (int id : kMakerTexts)
        if (wxStaticText* control = text(id))
            control->SetBackgroundColour(*wxWHITE);
    if (wxStaticText* description = text(kDescription)) {
        description->SetForegroundColour(kDescriptionColour);
        // Wrap breaks the label as it stands now, so the text has to be set before; FromDIP scales
        // the 480 to the screen's density.
        description->Wrap(FromDIP(480));
    }
    auto link = [&](int id, const wxString& target) {
        wxStaticText* control = text(id);
        if (!control)
            return;
        control->SetForegroundColour(kLinkColour);
        control->SetCursor(wxCursor(wxCURSOR_HAND));
        // The target is captured by value because the handler runs after this function's locals
        // are gone.
        control->Bind(wxEVT_LEFT_UP, [target](wxMouseEvent&) { wxLaunchDefaultBrowser(target); });
    };
    link(kSite, kMakerSite);
    link(kMail, wxString("mailto:") + kMakerMail + "?subject=" + kMailSubject);
    // Sizes the box to its texts, so it has to follow the last label change.
    Layout();
    Fit();
    return CKXDialog::OnInitDialog();
}

} // namespace kx::app
