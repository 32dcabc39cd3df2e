// The steps of the step-by-step wizard's basic 2D job: one part with one 2D
// operation, and the outlines it follows.
#include <string>

#include "common/Texts.h"
#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "model/DefaultProject.h"
#include "model/KxProject.h"
#include "model/Operation2D.h"
#include "model/Part.h"

namespace kx {

bool CProject::WizardStart2DProject()
{
    KxProject& model = Model();
    Part* defaultPart = GetDefaultPart(&TheDefaultProject);
    MillingMachine* machine = defaultPart->GetMachine();
    Cutter* cutter = defaultPart->GetNumberOfOperations() > 0 ? defaultPart->GetOperation(0)->GetCutter() : nullptr;
    // A calculation still running would go on with a removed part.
    StopCalculation();
    while (model.GetPartCount() > 0)
        model.RemovePart(0);
    const int index = model.AddPart(machine, cutter);
    Part& part = *model.GetPart(index);
    part.CopyFrom(*defaultPart, true);
    part.SetName(LoadStr(218).c_str());
    Operation2D* operation = part.AddOperation2D(nullptr);
    if (const Operation2D* settings = defaultPart->GetLastOperation2D())
        operation->CopySettingsFrom(*settings);
    operation->SetName(LoadStr(784).c_str());
    model.SetActivePartIndex(index);
    return true;
}

bool CProject::WizardRemoveExtraOperations()
{
    Part& part = ActivePart();
    // Through the part's own delete, which takes each operation out of its
    // chain: a chain left pointing at a deleted operation would be followed
    // by the next NC output.
    while (part.GetNumberOfOperations() > 1)
        part.DeleteOperation(0, true);
    return true;
}

bool CProject::WizardLoad2DGeometry(const std::string& file)
{
    Operation2D* operation = ActivePart().GetLastOperation2D();
    if (operation == nullptr)
        return false;
    std::string path = file;
    if (path.empty() && !Choose2DDrawingFile(path))
        return false;
    // A load cancelled in its progress window reads nothing either.
    return operation->BrowseGeometryFile(false, path) && operation->GetLastLoadResult() == Outlines2DLoaded;
}

} // namespace kx
