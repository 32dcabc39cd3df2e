// The HTML wizard file reader: whatever the text, a wizard it accepts is
// complete, and every value keeps to the profile rules' length.

#include "FuzzSupport.h"

#include "common/AsciiCase.h"
#include "wizard/html/KxHtmlWizardFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kx::KxScript;
    // The text is parsed twice, here from memory and below from a file. The section from memory is
    // then the reference for the record that ReadHtmlWizardFile fills.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ProfileSection section = ReadProfileSection(text, kHtmlWizardSection);
    // Each key is compared with those before it, ignoring case, so Name and NAME in one section
    // would count as a key twice.
    for (std::size_t i = 0; i < section.entries.size(); ++i) {
        const auto& [key, value] = section.entries[i];
        kxfuzz::Check(!key.empty(), "kxw: an empty key");
        kxfuzz::Check(value.size() <= kWizardValueLength, "kxw: a value longer than the profile rules allow");
        for (std::size_t j = 0; j < i; ++j)
            kxfuzz::Check(!kx::EqualsIgnoringCase(section.entries[j].first, key), "kxw: a key twice");
    }

    const std::string path = kxfuzz::PutInput("input.kxw", data, size);
    // The slash is kept: /dev/shm/kxfuzz-7/input.kxw gives /dev/shm/kxfuzz-7/, and folder plus
    // file name is the full path again, which the check on info.path compares exactly.
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    HtmlWizardInfo info;
    if (!ReadHtmlWizardFile(folder, "input.kxw", info))
        return 0;
    kxfuzz::Check(info.path == path, "kxw: the record names another file");
    kxfuzz::Check(!info.name.empty() && info.name == section.GetString("Name"), "kxw: the name is not the file's");
    kxfuzz::Check(info.GetPageCount() >= 1 && info.GetPageCount() == section.GetInt("PageCount"),
                  "kxw: the pages are not the page count");
    for (const std::string& page : info.pages)
        kxfuzz::Check(!page.empty(), "kxw: an empty page");
    return 0;
}
