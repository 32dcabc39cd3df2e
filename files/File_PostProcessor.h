#pragma once

#include <string>

#include "files/File_ToolBase.h"

namespace kx {

class PostProcessor;

// The library file of one postprocessor: ten sections of an INI file named
// title + ".ppr". Commands and the output file extension are written between
// two "~", so that the blanks at their ends, which the INI store trims, come
// through the file.
class File_PostProcessor : public File_ToolBase {
public:
    static constexpr const char* kMainSection = "Korvantix PostProcessor";

    // Takes over the postprocessor.
    File_PostProcessor(std::string path, PostProcessor* postProcessor);

    bool Write(ToolBase* tool) override;
    // Old separator keys are moved into the axis end commands; the
    // postprocessor is then marked modified, so that the next save writes
    // the file in the present form.
    int Read(ToolBase* tool) override;

    // The text with every "~" removed.
    static std::string StripTildes(const std::string& text);
    // The text as the file holds it: "~" + text + "~".
    static std::string WrapText(const std::string& text);
    // The text of a wrapped value: what lies between the first and the last
    // "~" when the value begins and ends with one, so that a "~" of the text
    // itself survives; a value without that wrapping (written by hand) loses
    // every "~".
    static std::string UnwrapText(const std::string& value);
};

} // namespace kx
