#pragma once

#include <string>
#include <vector>

#include "wizard/html/KxHtmlWizardFile.h"
#include "wizard/steps/WizardPageStates.h"

namespace kx::KxScript {

// The HTML wizards of the program's wizard folder, read from their ".kxw"
// files and handed out by index. The kernel keeps one, made anew whenever
// its language changes, since each language has its own wizard folder.
class CKxHtmlWizardLoader : public IWizardList {
public:
    // programFolder: the folder of the program's executable; language: the
    // preferences' language name. The folder is scanned at once.
    CKxHtmlWizardLoader(std::string programFolder, std::string language);
    ~CKxHtmlWizardLoader() override;

    // "Wizard/" below the program folder, "Wizard <language>/" for any
    // language but "English" (exactly so): a language has no fallback to
    // the English wizards.
    std::string WizardFolder() const;
    // Replaces the list by the wizards of the wizard folder, ordered by file
    // name without regard to case, so that every machine lists them alike.
    // A missing folder gives an empty list.
    void ScanWizardFolder();
    // Appends the wizard of folder + fileName when the file is complete;
    // false when it gives no wizard.
    bool ReadWizardFile(const std::string& folder, const std::string& fileName);
    // Adds a wizard file from outside the scan: its index, or -1 when the
    // file gives no wizard (the list is then unchanged).
    int AddWizard(const std::string& folder, const std::string& fileName);
    // Null when index is below 0 or not below the number of wizards.
    const HtmlWizardInfo* GetWizard(int index) const;
    int GetWizardCount() const { return static_cast<int>(wizards_.size()); }
    // The first wizard whose file is path, compared without regard to case;
    // -1 for none.
    int FindWizardByPath(const std::string& path) const;

    int Count() const override { return GetWizardCount(); }
    std::string Name(int index) const override;

private:
    std::string programFolder_;
    std::string language_;
    std::vector<HtmlWizardInfo> wizards_;
};

} // namespace kx::KxScript
