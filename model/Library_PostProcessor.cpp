#include "model/Library_PostProcessor.h"

#include "files/File_PostProcessor.h"
#include "files/LibraryTexts.h"
#include "model/Observers.h"
#include "model/PostProcessor.h"

namespace kx {

Library_PostProcessor::Library_PostProcessor(std::string folder, std::string defaultEntryName)
    : Library_ToolBase(std::move(folder), std::move(defaultEntryName), {})
{
}

bool Library_PostProcessor::Add(PostProcessor* postProcessor, const std::string& fileTitle)
{
    return AddTool(postProcessor, fileTitle);
}

void Library_PostProcessor::RemoveObserver(Observer_Library_PostProcessor* observer)
{
    RemoveObserverFrom(observers_, observer);
}

std::string Library_PostProcessor::GetExtension() const
{
    return ".ppr";
}

ToolBase* Library_PostProcessor::NewTool() const
{
    return new PostProcessor();
}

std::unique_ptr<File_ToolBase> Library_PostProcessor::NewFile(const std::string& path, ToolBase* tool) const
{
    return std::make_unique<File_PostProcessor>(path, static_cast<PostProcessor*>(tool));
}

bool Library_PostProcessor::CanRemove(ToolBase* tool)
{
    for (Observer_Library_PostProcessor* observer : observers_)
        if (!observer->CanRemovePostProcessor(static_cast<PostProcessor*>(tool)))
            return false;
    return true;
}

unsigned Library_PostProcessor::GeneratedDefaultMessageId() const
{
    return kStrNoPostProcessors;
}

} // namespace kx
