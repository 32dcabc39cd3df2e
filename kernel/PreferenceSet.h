#pragma once

#include <cstdint>
#include <string>

#include "kernel/AutomationObject.h"

namespace kx {

class Preferences;

// "KxKernel.PreferenceSet": read access to the kernel's preferences, a few
// setters and the hand-over of the calling program's version. Getters return
// the stored values unchanged and setters store their arguments unchanged.
// Releasing the last reference saves preferences that were changed.
class CPreferenceSet : public CKxAutomationObject<CPreferenceSet> {
public:
    static constexpr char kClassName[] = "CPreferenceSet";

    std::int32_t BackgroundColor();
    bool getShowWizard();
    // Saves all preferences at once.
    void setShowWizard(bool show);
    // True when the NC output device is exactly "None".
    bool isNcOutputNone();
    double getUnitFactor();
    std::string GetLanguage();
    void getWizardBlockSize(std::int16_t* method, double* fixedX, double* fixedY, double* floatingX,
                            double* floatingY);
    void SetVersionCheck(const std::string& version);
    // Not saved.
    void enableVersionCheck(bool enable);
    std::string getFormatString();
    std::string getUnitString();
    // The Preferences sheet, without its Wizard page when hideWizard; true
    // when it ended with OK. A chosen language is the caller's to switch to.
    // Without a window system nothing is edited: the user interface is told
    // so and the answer is false.
    bool EditInDialog(bool hideWizard);

private:
    friend class CKxAutomationObject<CPreferenceSet>;
    CPreferenceSet() = default;
    ~CPreferenceSet() override;

    // The kernel's preferences; std::logic_error while the kernel runs
    // without them (set-up mode).
    static Preferences& Prefs();
};

} // namespace kx

KX_DISPATCH_TABLE(kx::CPreferenceSet, KX_METHODS_CPreferenceSet);
