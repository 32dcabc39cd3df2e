/*
 * Creates, reloads, saves and deletes the project that holds the defaults, working through the
 * address of the owner's pointer. Reloading empties the project and lets its project file read the
 * stored part back, returning a result that ReportDefaultProjectWarnings turns into messages. Some
 * functions accept a missing project, while the reload, save and part lookups need an existing
 * one.
 */
#include "model/DefaultProject.h"

#include <new>

#include "common/Texts.h"
#include "common/UserInterface.h"
#include "files/File_KxProject.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"

namespace kx {

KxProject** CreateDefaultProject(KxProject** project, const std::string& defaultPartName,
                                 const std::string& defaultOperationName, MillingMachine* machine, Cutter* cutter,
                                 const std::string& path)
{
    *project = new (std::nothrow)
        KxProject(path, defaultPartName, defaultOperationName, machine, cutter, true, nullptr);
    // The nothrow form covers only the allocation of the project itself; an exception from its
    // constructor still reaches the caller.
    return project;
}

Part* GetDefaultPart(KxProject** project)
{
    return (*project)->GetPart(0);
}

bool DefaultProjectHasMachine(KxProject** project)
{
    // The part count is checked before part 0 is fetched, because fetching it from an empty
    // project throws.
    return project && *project && (*project)->GetPartCount() > 0 && (*project)->GetPart(0)->GetMachine();
}

int ReloadDefaultProject(KxProject** project)
{
    KxProject& p = **project;
    // Going from the last part down keeps the remaining indices valid while parts are removed.
    for (int i = p.GetPartCount() - 1; i >= 0; --i)
        p.RemovePart(i);
    return p.GetProjectFile()->ReadGeometryFlags();
}

bool SaveDefaultProject(KxProject** project)
{
    return (*project)->GetProjectFile()->WriteGeometryFlags();
}

void SetDefaultProjectMachine(KxProject** project, MillingMachine* machine)
{
    if (!project || !*project || (*project)->GetPartCount() == 0)
        return;
    Part* part = GetDefaultPart(project);
    part->SetMachine(machine);
    // The machine must not be null from here on, since its default speeds are read.
    const double feed = machine->GetDefaultFeedrate();
    const int spindle = machine->GetDefaultSpindlespeed();
    if (part->GetNumberOfOperations() > 0)
        part->GetOperation(0)->SetFeedrateAndSpindlespeed(feed, spindle);
    // Only the 3D template exists so far; the 2D and bitmap templates
    // come before it when they are built.
    if (Operation* templ = part->GetTemplateOperation3D())
        templ->SetFeedrateAndSpindlespeed(feed, spindle);
}

void DeleteDefaultProject(KxProject** project)
{
    // Deleting null does nothing, so a second call through the same pointer is harmless.
    delete *project;
    *project = nullptr;
}

void ReportDefaultProjectWarnings(KxProject** project, int reloadResult)
{
    constexpr unsigned kIdCaption = 293;
    // The bits are tested separately, so a result of 0x30 shows both messages, while 6 contains
    // neither bit and shows none.
    if (reloadResult & MachineNotFound)
        ShowMessage(LoadStr(434), LoadStr(kIdCaption), kMsgOk | kMsgIconWarning);
    if (reloadResult & CutterNotFound) {
        // A reload can leave the project without parts or operations; the message then carries an
        // empty cutter name.
        const Part* part = (*project)->GetPartCount() > 0 ? GetDefaultPart(project) : nullptr;
        const std::string cutter =
            part && part->GetNumberOfOperations() > 0 ? part->GetOperation(0)->GetMissingCutterName() : std::string();
        ShowMessage(FormatText(LoadStr(435), {cutter}), LoadStr(kIdCaption), kMsgOk | kMsgIconWarning);
    }
}

} // namespace kx
