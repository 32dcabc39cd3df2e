#pragma once

#include <string>
#include <vector>

#include "model/Library_ToolBase.h"

namespace kx {

class Observer_Library_PostProcessor;
class PostProcessor;

// The postprocessor library: the ".ppr" files of the drivers folder. The
// machine library observes it, so that a postprocessor in use by a machine
// cannot be removed.
class Library_PostProcessor : public Library_ToolBase {
public:
    Library_PostProcessor(std::string folder, std::string defaultEntryName);

    // Takes over the postprocessor unless the file title is refused or the
    // file cannot be written (see AddTool).
    bool Add(PostProcessor* postProcessor, const std::string& fileTitle);

    void AddObserver(Observer_Library_PostProcessor* observer) { observers_.push_back(observer); }
    void RemoveObserver(Observer_Library_PostProcessor* observer);

protected:
    std::string GetExtension() const override;
    ToolBase* NewTool() const override;
    std::unique_ptr<File_ToolBase> NewFile(const std::string& path, ToolBase* tool) const override;
    bool CanRemove(ToolBase* tool) override;
    unsigned GeneratedDefaultMessageId() const override;

private:
    std::vector<Observer_Library_PostProcessor*> observers_;
};

} // namespace kx
