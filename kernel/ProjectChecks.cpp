// Checks and messages of the project object shared by its calculation and
// view methods.
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "kernel/Project.h"
#include "model/KxProject.h"
#include "model/Operation_Base.h"
#include "model/Part.h"

namespace kx {

namespace {
constexpr unsigned kIdOutOfMemory = 318;
constexpr unsigned kIdErrorCaption = 288;
} // namespace

void CProject::ShowOutOfMemoryMessage()
{
    ReportMessage(LoadStr(kIdOutOfMemory), LoadStr(kIdErrorCaption), kMsgOk | kMsgIconError);
}

bool CProject::ValidateActivePart(int* code)
{
    Part& part = ActivePart();
    // Stays -1 unless the validation names an operation, which is what tells the two kinds of
    // message apart below.
    int operationIndex = -1;
    const int result = part.Validate(&operationIndex);
    // Callers that need only yes or no pass null here.
    if (code)
        *code = result;
    if (result == 0)
        return true;
    const int partIndex = Model().GetActivePartIndex();
    // An operation's message uses that operation's own validation result, not the one of the part,
    // and index 0 already means the first operation.
    if (operationIndex < 0)
        ShowPartValidationMessage(result, partIndex);
    else
        ShowOperationValidationMessage(part.GetOperation(operationIndex)->GetValidationResult(), partIndex,
                                       operationIndex);
    return false;
}

} // namespace kx
