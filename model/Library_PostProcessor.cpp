/*
 * Gives the general tool library its postprocessor kind: extension, tool and file objects, and a
 * vote of observers before a removal. Every live library is in one process-wide list, which the
 * static calls walk to find the library holding a given postprocessor by pointer. Two observer
 * lists stay apart, one that can refuse a removal and one that hears of renames.
 */
#include "model/Library_PostProcessor.h"

#include "files/File_PostProcessor.h"
#include "files/LibraryTexts.h"
#include "model/Observers.h"
#include "model/PostProcessor.h"

namespace kx {

namespace {

// The libraries alive: a postprocessor knows no library, so the questions
// about one go to the library that holds it.
std::vector<Library_PostProcessor*>& LiveLibraries()
{
    static std::vector<Library_PostProcessor*> live;
    return live;
}

} // namespace

Library_PostProcessor::Library_PostProcessor(std::string folder, std::string defaultEntryName)
    : Library_ToolBase(std::move(folder), std::move(defaultEntryName), {})
{
    LiveLibraries().push_back(this);
}

Library_PostProcessor::~Library_PostProcessor()
{
    // A pointer left behind here would be followed by the next IsUsedByLibraryMachines or
    // TellRenamed.
    std::erase(LiveLibraries(), this);
}

void Library_PostProcessor::RemoveNameObserver(Observer_PostProcessorName* observer)
{
    RemoveObserverFrom(nameObservers_, observer);
}

bool Library_PostProcessor::Holds(const PostProcessor* postProcessor) const
{
    for (const auto& entry : entries_)
        if (entry->GetTool() == postProcessor)
            return true;
    return false;
}

bool Library_PostProcessor::IsUsedByLibraryMachines(PostProcessor* postProcessor)
{
    // Use is not recorded anywhere: an observer that refuses the removal counts as a user, and the
    // first refusal settles it.
    for (const Library_PostProcessor* library : LiveLibraries())
        if (library->Holds(postProcessor))
            for (Observer_Library_PostProcessor* observer : library->observers_)
                if (!observer->CanRemovePostProcessor(postProcessor))
                    return true;
    return false;
}

void Library_PostProcessor::TellRenamed(PostProcessor* postProcessor)
{
    for (const Library_PostProcessor* library : LiveLibraries())
        for (const auto& entry : library->entries_) {
            if (entry->GetTool() != postProcessor)
                continue;
            // Its own file first: machines written with a name that no
            // postprocessor file holds would find none at the next start.
            if (!entry->Write(nullptr)) {
                entry->ShowWriteError();
                // Ending here keeps the new name from every observer whose turn has not come, so
                // they are not prompted to write it.
                return;
            }
            for (Observer_PostProcessorName* observer : library->nameObservers_)
                observer->PostProcessorRenamed(postProcessor);
        }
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
    // The downcast holds because tools reach this call only from NewTool or Add, which both deal
    // in PostProcessor.
    return std::make_unique<File_PostProcessor>(path, static_cast<PostProcessor*>(tool));
}

bool Library_PostProcessor::CanRemove(ToolBase* tool)
{
    // One refusal is enough; with no observers the removal is allowed.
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
