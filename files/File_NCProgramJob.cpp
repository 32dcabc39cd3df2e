/*
 * Turns a part's operations into a job, the flat list that the NC writer works through, and starts
 * its writing. Write builds the job first, then sets the output device, the program list and the
 * protected input files, and last hands over to the Write that takes a list, so these settings are
 * in place by then. BuildJob chooses the operations and their order, and MakeJobOperation copies
 * the values of each. The job still points at the part, cutter, machine and movement list, which
 * must outlive the writing.
 */
#include <algorithm>

#include "common/RunInputs.h"
#include "files/File_KxProject.h"
#include "files/File_NCProgram.h"
#include "files/File_ToolBase.h"
#include "model/Library_Cutter.h"
#include "model/Library_MillingMachine.h"
#include "model/Drawing.h"
#include "model/KxProject.h"
#include "model/NCProgramList.h"
#include "calc/Toolpath3D_Base.h"
#include "model/Operation.h"
#include "model/Part.h"
#include "model/Preferences.h"

namespace kx {

namespace {

bool IsDrawingVisible(const Operation_Base& operation, int view)
{
    // An operation without a drawing in this view counts as hidden.
    const Drawing_Operation_Base* drawing = operation.GetPart()->GetOperationDrawing(&operation, view);
    return drawing != nullptr && drawing->IsVisible();
}

// A zero character ends a step's text, as the project file keeps it: what
// follows never reaches the machine.
std::string UpToZero(const std::string& text)
{
    // Without a zero character find gives npos, and substr then takes the whole text.
    return text.substr(0, text.find('\0'));
}

} // namespace

NCJobStep File_NCProgram::MakeJobStep(const OperationStep& step)
{
    NCJobStep out;
    out.userDefined = UpToZero(step.UserDefined);
    out.flags = step.Flags;
    out.zMovement = step.ZMovement;
    out.yMovement = step.YMovement;
    out.xMovement = step.XMovement;
    out.angle = step.Angle;
    out.userDefined2 = UpToZero(step.UserDefined2);
    return out;
}

NCJobOperation File_NCProgram::MakeJobOperation(Operation_Base& operation, int view)
{
    Part* part = operation.GetPart();
    NCJobOperation op;
    op.part = part;
    op.operation = &operation;
    op.name = operation.GetName();
    op.visible = IsDrawingVisible(operation, view);
    op.cutter = operation.GetCutter();
    op.machine = part->GetMachine();
    op.feedrate = operation.GetFeedrate();
    op.plungeRate = operation.GetPlungeRate();
    op.spindlespeed = operation.GetSpindlespeed();
    operation.GetNCOffsets(&op.ncOffsetX, &op.ncOffsetY, &op.ncOffsetZ, &op.ncOffsetA);
    op.uses5thAxis = part->Uses5thAxis();
    op.is3D = operation.GetKind() == OperationKind_3D;
    op.tiltAngle = operation.GetTiltAngle();
    op.preStep = MakeJobStep(*operation.GetNCSteps()->GetPreStep());
    op.postStep = MakeJobStep(*operation.GetNCSteps()->GetPostStep());
    op.freeMovementHeight = operation.GetFreeMovementHeight();
    op.toolpath = operation.GetMovementList();
    // The free movement height set above is the fallback; an Operation replaces it with its
    // effective height. Direction and strategy stay 0 for other classes, and the full-circle flag
    // needs both the 3D kind and the operation's own answer.
    if (auto* op3D = dynamic_cast<Operation*>(&operation)) {
        op.freeMovementHeight = op3D->GetEffectiveFreeMovementHeight();
        op.fullCircleRotary = op.is3D && op3D->IsFullCircleRotaryParallel();
        op.direction = op3D->GetDirection();
        op.strategy = op3D->GetStrategy();
    }
    return op;
}

// Outside chain mode each operation of the part goes in, hidden ones too, with the visible flag
// left for the writer to judge, and chainOperation is ignored. In chain mode the job is made of
// whole chains.
std::vector<NCJobOperation> File_NCProgram::BuildJob(Part& part, int view, bool wholeChain,
                                                     Operation_Base* chainOperation)
{
    std::vector<NCJobOperation> job;
    const int count = part.GetNumberOfOperations();
    if (!wholeChain) {
        job.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            job.push_back(MakeJobOperation(*part.GetOperation(i), view));
        return job;
    }

    const KxProject& project = *part.GetProject();
    std::vector<Operation_Base*> starts;
    // Several operations of one chain lead to the same start, so a start is kept once, and its
    // first mention fixes its place in the order. A null start is dropped.
    auto addStart = [&](Operation_Base* start) {
        if (start != nullptr && std::find(starts.begin(), starts.end(), start) == starts.end())
            starts.push_back(start);
    };
    addStart(project.GetChainStart(chainOperation));
    for (int i = 0; i < count; ++i) {
        Operation_Base* operation = part.GetOperation(i);
        // Visibility only decides whether an operation brings its chain in; the walk below takes
        // the chain's hidden members as well.
        if (operation->IsChained() && IsDrawingVisible(*operation, view))
            addStart(project.GetChainStart(operation));
    }

    // A chain read from a damaged file could loop: no operation is written
    // twice.
    std::vector<const Operation_Base*> seen;
    for (Operation_Base* start : starts) {
        bool first = true;
        for (Operation_Base* operation = start; operation != nullptr; operation = operation->GetChainOperation()) {
            // The seen list spans all chains, so a chain that runs into an operation of an earlier
            // one ends there too. If A leads to B, B to C and C back to B, the job gets A, B, C
            // and the walk stops.
            if (std::find(seen.begin(), seen.end(), operation) != seen.end())
                break;
            seen.push_back(operation);
            job.push_back(MakeJobOperation(*operation, view));
            job.back().chainStart = first;
            first = false;
        }
    }
    return job;
}

std::vector<std::string> File_NCProgram::InputFilesOf(const Part& part)
{
    std::vector<std::string> files = part.GetProject()->GetInputFiles();
    const ProjectFileContext& context = GetProjectFileContext();
    // The postprocessors are reached through the machine library, so without that library both are
    // left out. A null library adds no files.
    const Library_ToolBase* postProcessors = context.machines ? &context.machines->GetPostProcessors() : nullptr;
    for (const Library_ToolBase* library : {static_cast<const Library_ToolBase*>(context.machines),
                                            static_cast<const Library_ToolBase*>(context.cutters), postProcessors})
        if (library)
            for (int i = 0; i < library->GetCount(); ++i)
                files.push_back(library->GetEntry(i)->GetFilePath());
    for (std::string& file : RunInputPaths())
        files.push_back(std::move(file));
    return files;
}

int File_NCProgram::Write(Part* part, int view, IProgressObserver* observer, bool wholeChain,
                          Operation_Base* chainOperation)
{
    // The job is kept in a member because the writer refers to its operations by pointer and does
    // not own them.
    partJob_ = BuildJob(*part, view, wholeChain, chainOperation);
    // Without preferences the device set earlier stays in force.
    if (const Preferences* preferences = ThePreferences()) {
        NCOutputDevice device;
        device.deviceName = preferences->GetNCOutputDevice();
        device.printerName = preferences->GetNCOutputMachineName();
        device.serial = preferences->GetComSettings();
        device.comPaths = preferences->GetSerialPortPaths();
        SetOutputDevice(std::move(device));
    }
    SetProgramList(&part->GetProject()->GetNCProgramList());
    SetInputFiles(InputFilesOf(*part));
    return Write(partJob_, *part->GetMachine(), wholeChain, observer);
}

} // namespace kx
