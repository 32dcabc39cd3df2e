#pragma once

#include <string>
#include <vector>

#include "model/Library_ToolBase.h"

namespace kx {

class Observer_Library_PostProcessor;
class PostProcessor;

// Who names the library's postprocessors in files of its own (the machine
// library): told when one is renamed, so that its files take the new name.
class Observer_PostProcessorName {
public:
    Observer_PostProcessorName() = default;
    virtual ~Observer_PostProcessorName() = default;
    Observer_PostProcessorName(const Observer_PostProcessorName&) = delete;
    Observer_PostProcessorName& operator=(const Observer_PostProcessorName&) = delete;

    virtual void PostProcessorRenamed(PostProcessor* postProcessor) = 0;
};

// The postprocessor library: the ".ppr" files of the drivers folder. The
// machine library observes it, so that a postprocessor in use by a machine
// cannot be removed.
class Library_PostProcessor : public Library_ToolBase {
public:
    Library_PostProcessor(std::string folder, std::string defaultEntryName);
    ~Library_PostProcessor() override;

    // Takes over the postprocessor unless the file title is refused or the
    // file cannot be written (see AddTool).
    bool Add(PostProcessor* postProcessor, const std::string& fileTitle);

    void AddObserver(Observer_Library_PostProcessor* observer) { observers_.push_back(observer); }
    void RemoveObserver(Observer_Library_PostProcessor* observer);
    void AddNameObserver(Observer_PostProcessorName* observer) { nameObservers_.push_back(observer); }
    void RemoveNameObserver(Observer_PostProcessorName* observer);

    // Whether a machine of a library observing the library that holds the
    // postprocessor uses it; false for a postprocessor of no library.
    static bool IsUsedByLibraryMachines(PostProcessor* postProcessor);
    // After a rename: the name observers of the library that holds the
    // postprocessor write its new name.
    static void TellRenamed(PostProcessor* postProcessor);

protected:
    std::string GetExtension() const override;
    ToolBase* NewTool() const override;
    std::unique_ptr<File_ToolBase> NewFile(const std::string& path, ToolBase* tool) const override;
    bool CanRemove(ToolBase* tool) override;
    unsigned GeneratedDefaultMessageId() const override;

private:
    bool Holds(const PostProcessor* postProcessor) const;

    std::vector<Observer_Library_PostProcessor*> observers_;
    std::vector<Observer_PostProcessorName*> nameObservers_;
};

} // namespace kx
