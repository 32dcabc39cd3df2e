#pragma once

#include <string>

#include "files/File_ToolBase.h"

namespace kx {

class Cutter;

// The library file of one cutter: section "Korvantix Cutter" of an INI file
// named title + ".ctr", or title + ".ctr." + language for a language other
// than English.
class File_Cutter : public File_ToolBase {
public:
    static constexpr const char* kSection = "Korvantix Cutter";

    static constexpr const char* kEnglish = "English";

    // Takes over the cutter. language is the preferences' language, which
    // decides the file's extensions (see Extension).
    File_Cutter(std::string path, Cutter* cutter, std::string language);

    // The extension of cutter files: ".ctr", or ".ctr." + language for a
    // language other than "English" (compared exactly). A language name that
    // could not be part of a file name counts as English.
    static std::string Extension(const std::string& language);

    // The file name without folder and extension; with a language other
    // than English also without the language extension, so that
    // "Ball 6mm.ctr.German" has the title "Ball 6mm".
    std::string GetFileTitle() const override;

    bool Write(ToolBase* tool) override;
    int Read(ToolBase* tool) override;

private:
    bool IsEnglish() const;

    std::string language_;
};

} // namespace kx
