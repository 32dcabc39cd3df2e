/*
 * Builds the list of HTML wizards by reading the ".kxw" files of one language's folder. The
 * constructor scans at once; the scan sorts the file names and hands them to ReadWizardFile, which
 * appends those that parse, so an index counts accepted wizards and not files. Wizards added later
 * go to the end by the same route, and a new scan drops them.
 */
#include "wizard/html/KxHtmlWizardLoader.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/AsciiCase.h"

namespace kx::KxScript {

CKxHtmlWizardLoader::CKxHtmlWizardLoader(std::string programFolder, std::string language)
    : programFolder_(std::move(programFolder)), language_(std::move(language))
{
    if (!programFolder_.empty() && programFolder_.back() != '/')
        programFolder_ += '/';
    ScanWizardFolder();
}

CKxHtmlWizardLoader::~CKxHtmlWizardLoader() = default;

std::string CKxHtmlWizardLoader::WizardFolder() const
{
    // An empty language counts as English. "/opt/kx/" with "German" gives "/opt/kx/Wizard
    // German/".
    const std::string suffix = language_.empty() || language_ == "English" ? std::string() : " " + language_;
    return programFolder_ + "Wizard" + suffix + "/";
}

void CKxHtmlWizardLoader::ScanWizardFolder()
{
    // Without this, an empty program folder would scan "Wizard/" under the working directory.
    if (programFolder_.empty())
        return;
    const std::string folder = WizardFolder();
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (EndsWithIgnoringCase(name, ".kxw"))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string la = AsciiLowerCopy(a), lb = AsciiLowerCopy(b);
        // Names equal but for case fall back to the exact comparison, since the order in which a
        // directory is listed is unspecified.
        return la != lb ? la < lb : a < b;
    });
    wizards_.clear();
    for (const std::string& name : names)
        ReadWizardFile(folder, name);
}

bool CKxHtmlWizardLoader::ReadWizardFile(const std::string& folder, const std::string& fileName)
{
    HtmlWizardInfo info;
    if (!ReadHtmlWizardFile(folder, fileName, info))
        return false;
    wizards_.push_back(std::move(info));
    return true;
}

int CKxHtmlWizardLoader::AddWizard(const std::string& folder, const std::string& fileName)
{
    return ReadWizardFile(folder, fileName) ? GetWizardCount() - 1 : -1;
}

const HtmlWizardInfo* CKxHtmlWizardLoader::GetWizard(int index) const
{
    // Points into wizards_, so a later scan or an added wizard may leave it dangling.
    return index >= 0 && index < GetWizardCount() ? &wizards_[static_cast<std::size_t>(index)] : nullptr;
}

int CKxHtmlWizardLoader::FindWizardByPath(const std::string& path) const
{
    for (int i = 0; i < GetWizardCount(); ++i)
        if (EqualsIgnoringCase(wizards_[static_cast<std::size_t>(i)].path, path))
            return i;
    return -1;
}

std::string CKxHtmlWizardLoader::Name(int index) const
{
    const HtmlWizardInfo* info = GetWizard(index);
    return info ? info->name : std::string();
}

} // namespace kx::KxScript
