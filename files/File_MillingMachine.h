#pragma once

#include <string>

#include "files/File_ToolBase.h"

namespace kx {

class Library_PostProcessor;
class MillingMachine;

// The library file of one milling machine: section "Korvantix Machine" of an
// INI file named title + ".mch". The machine's postprocessor is kept by name
// and resolved in the postprocessor library when the file is read.
class File_MillingMachine : public File_ToolBase {
public:
    static constexpr const char* kSection = "Korvantix Machine";

    // Takes over the machine. postProcessors resolves the file's
    // postprocessor name; it must outlive the file object.
    File_MillingMachine(std::string path, MillingMachine* machine, const Library_PostProcessor& postProcessors);

    bool Write(ToolBase* tool) override;
    // A postprocessor name the library lacks is no failure: the machine
    // takes the library's default postprocessor and keeps the name asked for
    // as its missing postprocessor name.
    int Read(ToolBase* tool) override;

private:
    const Library_PostProcessor& postProcessors_;
};

} // namespace kx
