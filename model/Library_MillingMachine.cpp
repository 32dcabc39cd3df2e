/*
 * Supplies the machine-specific pieces of the general tool library and keeps the machines in step
 * with the postprocessor library. From construction to destruction it is registered there twice,
 * once for removals and once for renames. Machines point to their postprocessor in memory while
 * their files hold its name, so a removal is checked by pointer and a rename means writing files
 * again.
 */
#include "model/Library_MillingMachine.h"

#include "files/File_MillingMachine.h"
#include "files/LibraryTexts.h"
#include "model/Library_PostProcessor.h"
#include "model/MillingMachine.h"
#include "model/PostProcessor.h"

namespace kx {

Library_MillingMachine::Library_MillingMachine(std::string folder, std::string defaultEntryName,
                                               Library_PostProcessor& postProcessors)
    : Library_ToolBase(std::move(folder), std::move(defaultEntryName), {}), postProcessors_(postProcessors)
{
    // Removal questions and renames arrive through two separate observer lists, so both
    // registrations are needed.
    postProcessors_.AddObserver(this);
    postProcessors_.AddNameObserver(this);
}

// Both registrations must end here, or the postprocessor library would later call a destroyed
// object. This is why that library has to live longer.
Library_MillingMachine::~Library_MillingMachine()
{
    postProcessors_.RemoveObserver(this);
    postProcessors_.RemoveNameObserver(this);
}

bool Library_MillingMachine::Add(MillingMachine* machine, const std::string& fileTitle)
{
    return AddTool(machine, fileTitle);
}

void Library_MillingMachine::RemoveObserver(Observer_Library_MillingMachine* observer)
{
    RemoveObserverFrom(observers_, observer);
}

bool Library_MillingMachine::UsesPostProcessor(PostProcessor*)
{
    return false;
}

// Compares objects, not names: one machine pointing to this very postprocessor is enough to
// refuse.
bool Library_MillingMachine::CanRemovePostProcessor(PostProcessor* postProcessor)
{
    for (const auto& entry : entries_)
        if (static_cast<const MillingMachine*>(entry->GetTool())->GetPostProcessor() == postProcessor)
            return false;
    return true;
}

void Library_MillingMachine::PostProcessorRenamed(PostProcessor* postProcessor)
{
    bool uses = false;
    for (const auto& entry : entries_)
        if (auto* machine = static_cast<MillingMachine*>(entry->GetTool()); machine->GetPostProcessor() == postProcessor) {
            // The machine's pointer is still right after a rename; only the name in its file is
            // out of date. Marking it modified makes SaveModified write it, once after the loop
            // for all the machines found.
            machine->SetModified();
            uses = true;
        }
    // At once, as the postprocessor's own file was: the next start must find
    // the name the machine names.
    if (uses)
        SaveModified();
}

std::string Library_MillingMachine::GetExtension() const
{
    return ".mch";
}

ToolBase* Library_MillingMachine::NewTool() const
{
    return new MillingMachine();
}

// The file object gets the postprocessor library as well, because a machine file refers to its
// postprocessor by name.
std::unique_ptr<File_ToolBase> Library_MillingMachine::NewFile(const std::string& path, ToolBase* tool) const
{
    return std::make_unique<File_MillingMachine>(path, static_cast<MillingMachine*>(tool), postProcessors_);
}

// One refusing observer is enough, and the rest are then not asked.
bool Library_MillingMachine::CanRemove(ToolBase* tool)
{
    for (Observer_Library_MillingMachine* observer : observers_)
        if (!observer->CanRemoveMachine(static_cast<MillingMachine*>(tool)))
            return false;
    return true;
}

std::unique_ptr<File_ToolBase> Library_MillingMachine::CreateDefaultEntry()
{
    std::unique_ptr<File_ToolBase> entry = Library_ToolBase::CreateDefaultEntry();
    // The general entry knows nothing of postprocessors, so the default one is set here, before
    // the caller receives the entry.
    static_cast<MillingMachine*>(entry->GetTool())->SetPostProcessor(static_cast<PostProcessor*>(postProcessors_.GetDefault()));
    return entry;
}

unsigned Library_MillingMachine::GeneratedDefaultMessageId() const
{
    return kStrNoMachines;
}

} // namespace kx
