// The toolpath cache (.ktp) read into a project of two parts and three
// operations: whatever loads holds only finite movements with known types,
// no rotary flag on these three-axis parts and the kind of toolpath of each
// operation's strategy, and what it loaded saves and loads again to the very
// same bytes.

#include "FuzzSupport.h"

#include "calc/Toolpath3D_Base.h"
#include "calc/Toolpath_Parallel.h"
#include "common/Texts.h"
#include "files/File_Toolpath.h"
#include "model/Cutter.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Part.h"

#include <cmath>
#include <typeinfo>
#include <memory>

namespace {

// The projects hold pointers to these two, so a Tools object has to outlive the projects built
// from it.
struct Tools {
    kx::Cutter cutter;
    kx::MillingMachine machine;
};

// Both the project that takes the input and the one that takes the saved file are built here, so
// the two loads meet the same parts and operations.
std::unique_ptr<kx::KxProject> NewProject(Tools& tools)
{
    auto project = std::make_unique<kx::KxProject>("", kx::LoadStr(553), kx::LoadStr(554), &tools.machine,
                                                   &tools.cutter, false, nullptr);
    project->GetActivePart()->AddOperation3D(&tools.cutter);
    project->AddPart(&tools.machine, &tools.cutter);
    return project;
}

void CheckFiniteMovements(kx::KxProject& project)
{
    for (int p = 0; p < project.GetPartCount(); ++p) {
        kx::Part* part = project.GetPart(p);
        for (int o = 0; o < part->GetNumberOfOperations(); ++o) {
            const auto* toolpath = static_cast<kx::Operation*>(part->GetOperation(o))->GetToolpath();
            // typeid compares the exact dynamic class, so even a class derived from
            // Toolpath_Parallel would fail here.
            kxfuzz::Check(typeid(*toolpath) == typeid(kx::Toolpath_Parallel),
                          "toolpath cache: a loaded toolpath is not of the operation's strategy");
            for (std::int64_t i = 0; i < toolpath->GetMovementCount(); ++i) {
                const kx::CUTTERMOVEMENT& m = toolpath->GetMovement(i);
                kxfuzz::Check(std::isfinite(m.x) && std::isfinite(m.y) && std::isfinite(m.z) &&
                                  std::isfinite(m.feedFactor),
                              "toolpath cache: a loaded movement is not finite");
                // Clearing the two permitted bits must leave nothing: rapid, no-plunge-rate, both
                // together or neither give 0, while any other bit survives the mask and fails.
                kxfuzz::Check((m.moveType & ~(kx::kMoveRapid | kx::kMoveNoPlungeRate)) == 0,
                              "toolpath cache: a loaded movement has a rotary or unknown type");
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Declared before both projects and therefore destroyed after them, which keeps their cutter
    // and machine pointers valid to the end.
    Tools tools;
    const std::string input = kxfuzz::PutInput("input.kxj.ktp", data, size);
    auto project = NewProject(tools);
    // A refused file is a correct outcome and ends the run; the checks below apply to loaded
    // content.
    if (!kx::File_Toolpath(input, project.get(), nullptr).Load())
        return 0;
    CheckFiniteMovements(*project);

    const std::string written = kxfuzz::PathOf("written.kxj.ktp");
    kxfuzz::Check(kx::File_Toolpath(written, project.get(), nullptr).Save(), "toolpath cache: the save failed");
    // The reference is the first save, not the input, so an input that loads may differ from what
    // is written for it.
    const std::string bytes = kxfuzz::ReadWhole(written);
    // A new project takes the second load, so nothing left in the first one can hide content that
    // the file failed to carry.
    auto again = NewProject(tools);
    kxfuzz::Check(kx::File_Toolpath(written, again.get(), nullptr).Load(), "toolpath cache: the saved file does not load");
    const std::string rewritten = kxfuzz::PathOf("rewritten.kxj.ktp");
    kxfuzz::Check(kx::File_Toolpath(rewritten, again.get(), nullptr).Save(), "toolpath cache: the second save failed");
    kxfuzz::Check(kxfuzz::ReadWhole(rewritten) == bytes, "toolpath cache: the saved file loads as other content");
    return 0;
}
