/*
 * Passes each call on to the kernel's one Preferences object, which the methods reach through
 * Prefs(). While the kernel has no preferences, Prefs() throws, so the methods fail with an
 * exception instead of answering with made-up values. A changed value stays in memory until
 * setShowWizard saves or the object is destroyed.
 */
#include "kernel/PreferenceSet.h"

#include <stdexcept>

#include "common/Texts.h"
#include "common/UserInterface.h"
#include "kernel/KxKernelApp.h"
#include "kernel/ProjectHost.h"
#include "model/Preferences.h"

namespace kx {

namespace {

constexpr unsigned kStrPreferencesHeadless = 2740;

} // namespace

Preferences& CPreferenceSet::Prefs()
{
    if (!ThePreferences())
        throw std::logic_error("The kernel has no preferences: it was loaded for its set-up.");
    return *ThePreferences();
}

CPreferenceSet::~CPreferenceSet()
{
    // Asks ThePreferences() directly: Prefs() would throw without preferences, and an exception
    // leaving a destructor ends the program.
    if (ThePreferences() && ThePreferences()->IsModified())
        ThePreferences()->Save();
}

std::int32_t CPreferenceSet::BackgroundColor()
{
    return static_cast<std::int32_t>(Prefs().GetColorBackground());
}

bool CPreferenceSet::getShowWizard()
{
    return Prefs().GetShowWizard();
}

void CPreferenceSet::setShowWizard(bool show)
{
    Prefs().SetShowWizard(show);
    Prefs().Save();
}

bool CPreferenceSet::isNcOutputNone()
{
    return Prefs().GetNCOutputDevice() == "None";
}

double CPreferenceSet::getUnitFactor()
{
    return Prefs().GetUnitFactor();
}

std::string CPreferenceSet::GetLanguage()
{
    return Prefs().GetLanguage();
}

void CPreferenceSet::getWizardBlockSize(std::int16_t* method, double* fixedX, double* fixedY, double* floatingX,
                                        double* floatingY)
{
    // Fetched before the first write, so a throw leaves the five outputs untouched. The pointers
    // are written unchecked and must not be null.
    const Preferences& p = Prefs();
    *method = static_cast<std::int16_t>(p.GetWizardBlockSizeMethod());
    *fixedX = p.GetWizardFixedSizeX();
    *fixedY = p.GetWizardFixedSizeY();
    *floatingX = p.GetWizardFloatingSizeX();
    *floatingY = p.GetWizardFloatingSizeY();
}

void CPreferenceSet::SetVersionCheck(const std::string& version)
{
    Prefs().SetExecutableVersion(version);
}

void CPreferenceSet::enableVersionCheck(bool enable)
{
    Prefs().EnableVersionCheck(enable);
}

std::string CPreferenceSet::getFormatString()
{
    return Prefs().GetFormatString();
}

bool CPreferenceSet::EditInDialog(bool hideWizard)
{
    // Comes before the dialogs are asked for: without preferences the caller gets the exception,
    // not the message about the missing window system.
    Preferences& preferences = Prefs();
    IProjectDialogs* dialogs = DialogsOrRefusal(kStrPreferencesHeadless);
    return dialogs && dialogs->EditPreferences(preferences, hideWizard);
}

std::string CPreferenceSet::getUnitString()
{
    return Prefs().GetUnitString();
}

} // namespace kx
