#pragma once

#include <string>
#include <vector>

#include "model/Library_PostProcessor.h"
#include "model/Library_ToolBase.h"
#include "model/Observers.h"

namespace kx {

class MillingMachine;

// The machine library: the ".mch" files of the drivers folder. A machine
// file names its postprocessor, so the postprocessor library must be loaded
// first. The library watches the postprocessor library, refuses the removal
// of a postprocessor that one of its machines uses and writes the machines
// of a renamed one again.
class Library_MillingMachine : public Library_ToolBase,
                               public Observer_Library_PostProcessor,
                               public Observer_PostProcessorName {
public:
    // Registers with the postprocessor library, which must outlive it.
    Library_MillingMachine(std::string folder, std::string defaultEntryName, Library_PostProcessor& postProcessors);
    ~Library_MillingMachine() override;

    // Takes over the machine unless the file title is refused or the file cannot
    // be written (see AddTool).
    bool Add(MillingMachine* machine, const std::string& fileTitle);

    void AddObserver(Observer_Library_MillingMachine* observer) { observers_.push_back(observer); }
    void RemoveObserver(Observer_Library_MillingMachine* observer);

    // The postprocessor library the machines' files name.
    const Library_PostProcessor& GetPostProcessors() const { return postProcessors_; }

    bool UsesPostProcessor(PostProcessor* postProcessor) override;
    bool CanRemovePostProcessor(PostProcessor* postProcessor) override;
    // Writes the files of the machines that use it again, with the new
    // name.
    void PostProcessorRenamed(PostProcessor* postProcessor) override;

protected:
    std::string GetExtension() const override;
    ToolBase* NewTool() const override;
    std::unique_ptr<File_ToolBase> NewFile(const std::string& path, ToolBase* tool) const override;
    bool CanRemove(ToolBase* tool) override;
    // A new machine on the postprocessor library's default postprocessor.
    std::unique_ptr<File_ToolBase> CreateDefaultEntry() override;
    unsigned GeneratedDefaultMessageId() const override;

private:
    std::vector<Observer_Library_MillingMachine*> observers_;
    Library_PostProcessor& postProcessors_;
};

} // namespace kx
