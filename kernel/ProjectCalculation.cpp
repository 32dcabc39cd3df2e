// The calculation commands of the project object: which operations of the
// active part are calculated, what the user is asked first and which result
// gives which message.
#include <algorithm>
#include <stdexcept>
#include <vector>
#include <string>

#include <wx/app.h>

#include "calc/CalculationDriver.h"
#include "common/Texts.h"
#include "common/UserInterface.h"
#include "dialogs/operation/DlgCreateMillingTime.h"
#include "kernel/Project.h"
#include "model/Drawing.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"
#include "platform/ProcessStart.h"

namespace kx {

namespace {

constexpr unsigned kIdOutOfMemory = 318;
constexpr unsigned kIdErrorCaption = 288;
constexpr unsigned kIdWarningCaption = 275;
constexpr unsigned kIdQuestionCaption = 276;
constexpr unsigned kIdProjectWarningCaption = 277;
constexpr unsigned kIdBridgesChanged = 516;
constexpr unsigned kIdOnlyVisible = 544;
constexpr unsigned kIdNoSimulationFor2D = 776;
constexpr unsigned kIdChainEstimate = 777;

// Operations listed in the chain question before "...".
constexpr int kChainLinesShown = 5;

// Whether the active part has an operation of the kind with its input (a
// bitmap or 2D contours) loaded.
bool HasLoadedInput(const Part& part, int kind)
{
    // A part without operations skips the loop and counts as having no input.
    for (int i = 0; i < part.GetNumberOfOperations(); ++i) {
        const Operation_Base* operation = part.GetOperation(i);
        if (operation->GetKind() == kind && operation->HasInput())
            return true;
    }
    return false;
}

} // namespace

// Throws for an index outside 0 to kSceneCount - 1. The commands that take a view run this check
// before they touch any drawing, so the calls after it use the index without testing it again.
void CProject::CheckView(int view)
{
    if (view < 0 || view >= Part::kSceneCount)
        throw std::invalid_argument("There is no view " + std::to_string(view) + ".");
}

// Loaded geometry is enough by itself. Without it, one 2D or bitmap operation of the active part
// with its input loaded will do. On false the user has already been told why, so a caller just
// returns.
bool CProject::CheckSomethingToMachine()
{
    const Part& part = ActivePart();
    if (Model().IsGeometryLoaded() || HasLoadedInput(part, OperationKind_2D) ||
        HasLoadedInput(part, OperationKind_Bitmap))
        return true;
    ShowNothingToMachine(part);
    return false;
}

// Looks for the most specific reason first: the load error of a bitmap or 2D operation. The
// general project message comes only when there is none to show.
void CProject::ShowNothingToMachine(const Part& part)
{
    // With geometry loaded or a 3D operation in the part, a missing picture or outline is not the
    // whole story, so the general message is used.
    if (!Model().IsGeometryLoaded() && part.CountOperations3D() == 0) {
        for (int i = 0; i < part.GetNumberOfOperations(); ++i) {
            const Operation_Base* operation = part.GetOperation(i);
            // Declared inside the loop so that both start empty for each operation. An operation
            // of another kind leaves the text empty and the search goes on.
            std::string text, caption;
            if (operation->GetKind() == OperationKind_Bitmap) {
                const auto& picture = static_cast<const OperationBitmap&>(*operation);
                text = OperationBitmap::LoadErrorText(picture.GetLastLoadResult(), picture.GetBitmapFileName());
                caption = OperationBitmap::LoadErrorCaption();
            } else if (operation->GetKind() == OperationKind_2D) {
                const auto& outlines = static_cast<const Operation2D&>(*operation);
                text = Operation2D::LoadErrorText(outlines.GetLastLoadResult(), outlines.GetGeometryFileName());
                caption = Operation2D::LoadErrorCaption();
            }
            // The first operation with an error text ends the search: with three unreadable
            // bitmaps the user gets one message, not three.
            if (!text.empty()) {
                ReportMessage(text, caption, kMsgOk | kMsgIconWarning);
                return;
            }
        }
    }
    ShowProjectValidationMessage(1);
}

// Returns 0 when there was nothing to ask, otherwise the button pressed. The caller chooses the
// buttons and so decides whether kButtonCancel can come back. The answer takes effect through the
// visibility of the operations, which is changed here before the caller calculates.
int CProject::AskCalculateOnlyVisible(Part& part, int view, unsigned buttons)
{
    if (part.AreAllOperationsShown(view))
        return 0;
    // With everything hidden, "only the visible ones" would mean nothing at all, so all operations
    // are shown without a question.
    if (part.AreNoOperationsShown(view)) {
        part.SetOperationsShown(true, view, nullptr);
        return 0;
    }
    const int answer = ReportMessage(LoadStr(kIdOnlyVisible), LoadStr(kIdQuestionCaption), buttons | kMsgIconQuestion);
    // Yes keeps the visibility as it is and Cancel changes nothing. Only No makes the hidden
    // operations visible.
    if (answer == kButtonNo)
        part.SetOperationsShown(true, view, nullptr);
    return answer;
}

// ------------------------------------------------------------ messages

void CProject::ShowOutOfMemoryMessage()
{
    ReportMessage(LoadStr(kIdOutOfMemory), LoadStr(kIdErrorCaption), kMsgOk | kMsgIconError);
}

// The message is a notice only: the result is true with or without it, so a caller never stops
// because of it.
bool CProject::WarnFirstPartBridgesChanged()
{
    if (Model().IsSharedSupportBlockStale())
        ReportMessage(LoadStr(kIdBridgesChanged), LoadStr(kIdProjectWarningCaption), kMsgOk | kMsgIconWarning);
    return true;
}

bool CProject::ValidateActivePart(int* code)
{
    Part& part = ActivePart();
    int operationIndex = -1;
    const int result = part.Validate(&operationIndex);
    // Stored before the success test, so a caller that passes a pointer also gets the 0 of a valid
    // part.
    if (code)
        *code = result;
    if (result == 0)
        return true;
    const int partIndex = Model().GetActivePartIndex();
    if (operationIndex < 0)
        ShowPartValidationMessage(result, partIndex);
    else
        ShowOperationValidationMessage(part.GetOperation(operationIndex)->GetValidationResult(), partIndex,
                                       operationIndex);
    return false;
}

// ------------------------------------------------------------ preparation

int CProject::PrepareActivePartCalculation(int view, bool simulation)
{
    CheckView(view);
    // The validation has already shown its message, so 0 simply tells the command to stop. The
    // result 1 means go on.
    if (!ValidateActivePart())
        return 0;
    Part& part = ActivePart();
    // The notice about 2D operations does not stop the command. It appears once, at the first
    // visible 2D operation, however many follow.
    if (simulation) {
        for (int i = 0; i < part.GetNumberOfOperations(); ++i) {
            const Operation_Base* operation = part.GetOperation(i);
            const Drawing_Operation_Base* drawing = part.GetOperationDrawing(operation, view);
            if (operation->GetKind() == OperationKind_2D && drawing && drawing->IsVisible()) {
                ReportMessage(LoadStr(kIdNoSimulationFor2D), LoadStr(kIdWarningCaption), kMsgOk | kMsgIconWarning);
                break;
            }
        }
    }
    const int answer = AskCalculateOnlyVisible(part, view, kMsgYesNoCancel);
    if (answer == kButtonCancel)
        return 0;
    // After No the hidden operations have just been shown, and their simulation drawings have to
    // follow them.
    if (answer == kButtonNo && simulation)
        part.SetSimulationDrawingsShown(true, view, false, 0);
    // A toolpath calculation always turns the toolpath drawings on. A simulation keeps the present
    // state: if no toolpath is shown in the view, the argument is false and they stay off.
    part.ShowToolpathDrawings(!simulation || part.IsAnyToolpathShown(view), view);
    return 1;
}

// ------------------------------------------------------------ commands

bool CProject::CalculateToolpaths(std::int32_t view)
{
    KxProject& model = Model();
    // Both flags are set again for every run and before the preparation, so whatever an earlier
    // run left in them does not carry over.
    model.AskMemorySwap() = true;
    model.AskMemoryShortage() = true;
    if (PrepareActivePartCalculation(view, false) == 0)
        return false;
    // False is kept for a preparation that stopped the command. A calculation that fails for lack
    // of memory shows its message and still returns true.
    if (ActivePart().CalculateToolpaths(false, view) == kCalculationFailed)
        ShowOutOfMemoryMessage();
    return true;
}

bool CProject::CalculateZGrids(std::int32_t view)
{
    CheckView(view);
    KxProject& model = Model();
    Part& part = ActivePart();
    // Contours of 2D operations do not count here, unlike in CheckSomethingToMachine: a Z grid
    // needs geometry or a loaded bitmap.
    if (!model.IsGeometryLoaded() && !HasLoadedInput(part, OperationKind_Bitmap)) {
        ShowNothingToMachine(part);
        return false;
    }
    if (!ValidateActivePart())
        return false;
    // Cancel returns true with nothing calculated, so a true result does not tell the caller that
    // there are grids.
    if (AskCalculateOnlyVisible(part, view, kMsgYesNoCancel) == kButtonCancel)
        return true;
    part.ShowZGridDrawings(true, view);
    // The same call as for toolpaths, but with true as the first argument, where the other
    // commands pass false.
    if (part.CalculateToolpaths(true, view) == kCalculationFailed)
        ShowOutOfMemoryMessage();
    return true;
}

// Works in two stages: the toolpaths are calculated first, then the simulation of one operation
// after the other is run on them.
bool CProject::CalculateSimulation(std::int32_t view)
{
    if (PrepareActivePartCalculation(view, true) == 0)
        return false;
    Part& part = ActivePart();
    part.SetSimulationDrawingsShown(true, view, false, 0);
    if (part.CalculateToolpaths(false, view) == kCalculationFailed)
        ShowOutOfMemoryMessage();
    // Only mode 0 goes on to the second stage here. In any other mode the command ends with the
    // calculation call and the loop below is not reached.
    if (CalculationThreadMode.load() != 0)
        return true;
    for (int i = 0; i < part.GetNumberOfOperations(); ++i) {
        Operation_Base* base = part.GetOperation(i);
        const Drawing_Operation_Base* drawing = part.GetOperationDrawing(base, view);
        // Hidden 2D operations are left out, while operations of other kinds are taken whether
        // they are visible or not. The cast then drops whatever is not an Operation, since it
        // gives null for those.
        const bool wanted = base->GetKind() != OperationKind_2D || (drawing && drawing->IsVisible());
        auto* operation = dynamic_cast<Operation*>(base);
        // The first simulation with a result other than 0 ends the loop, and the operations after
        // it are not simulated.
        if (wanted && operation && operation->RunSimulation() != 0)
            return false;
    }
    return true;
}

void CProject::ActivePartCalculationReset()
{
    ActivePart().ResetCalculation(false, false);
}

bool CProject::IsCalculating()
{
    // The main program asks this every 100 ms: the moment to let go of the
    // files of sending programs that have ended.
    if (externalSends_)
        externalSends_->Sweep();
    // Without a project the answer is false. The sweep above has run by then, so it does not
    // depend on a project or a calculation.
    return project_ && project_->IsCalculating();
}

bool CProject::CalculateAllToolpaths(std::int32_t view)
{
    CheckView(view);
    KxProject& model = Model();
    if (!CheckSomethingToMachine())
        return false;
    model.AskMemorySwap() = true;
    model.AskMemoryShortage() = true;
    if (!Validate())
        return false;
    // The loop makes one part after the other active, so the user's choice is kept here and put
    // back at the end.
    const int activeIndex = model.GetActivePartIndex();
    bool result = true;
    {
        // Lives for the whole loop over the parts and ends with this block, before the active part
        // is put back.
        SynchronousCalculation inline_;
        const int parts = model.GetPartCount();
        for (int i = 0; i < parts; ++i) {
            if (parts > 1)
                model.SetActivePartIndex(i);
            Part& part = *model.GetPart(i);
            part.ShowToolpathDrawings(true, view);
            const int answer = part.CalculateToolpaths(false, view);
            // Cancelling ends the run for all parts, a failure only for one. If the second of
            // three parts fails, its message is shown, the third is still calculated and the
            // result is true. If the second is cancelled, the third is not started and the result
            // is false.
            if (answer == kCalculationCancelled) {
                result = false;
                break;
            }
            if (answer == kCalculationFailed)
                ShowOutOfMemoryMessage();
        }
    }
    // Reached after a cancelled run too, because the loop is left with break and not with return.
    if (model.GetPartCount() > 1)
        model.SetActivePartIndex(activeIndex);
    return result;
}

// Calculates what the estimate needs and then shows the figures in a dialog. An invalid part
// returns true after its message; false means that the calculation did not come to a good end.
bool CProject::CalculateMillingTime(std::int32_t view)
{
    CheckView(view);
    if (!ValidateActivePart())
        return true;
    KxProject& model = Model();
    Part& part = ActivePart();
    bool wholeChain = false;
    // One question is asked at most. A visible chained operation leads to the question about the
    // whole chain, otherwise the one about hidden operations is asked, without a Cancel button.
    if (Operation_Base* chained = part.GetFirstVisibleChainedOperation(view)) {
        std::string list;
        int listed = 0;
        // The list begins at the start of the chain, not at the visible operation, so it can name
        // operations of other parts. That is why each line carries the part's name.
        for (Operation_Base* op = model.GetChainStart(chained); op != nullptr; op = op->GetChainOperation()) {
            // A chain of seven gives five lines and "...". A chain of exactly five ends the loop
            // first and gets no dots. The limit also ends the walk if the links run in a circle.
            if (listed == kChainLinesShown) {
                list += "...";
                break;
            }
            list += FormatText("%s -> %s\r\n", {op->GetPart()->GetName(), op->GetName()});
            ++listed;
        }
        wholeChain = ReportMessage(LoadStr(kIdChainEstimate) + "\r\n\r\n" + list, LoadStr(kIdWarningCaption),
                                   kMsgYesNo | kMsgIconQuestion) == kButtonYes;
    } else {
        // An estimate shows figures, not paths: toolpaths the user hid stay
        // hidden.
        AskCalculateOnlyVisible(part, view, kMsgYesNo);
    }
    {
        SynchronousCalculation inline_;
        if (wholeChain) {
            if (model.CalculateChain(model.GetChainStart(part.GetFirstVisibleChainedOperation(view))) != 0)
                return false;
        } else {
            const int answer = part.CalculateToolpaths(false, view);
            if (answer == kCalculationFailed)
                ShowOutOfMemoryMessage();
            // Cancelled or failed, there are no complete paths to estimate from, so the dialog is
            // not opened.
            if (answer != 0)
                return false;
        }
    }
    // Without a window system there is nobody to show the figures to; the
    // estimate itself is there through CalculateMachiningTime.
    if (!wxTheApp)
        return true;
    CDlgCreateMillingTime dialog(&part, view, wholeChain, wxTheApp->GetTopWindow());
    // A dialog whose flag is set once it is built is not run, and the command still counts as
    // done.
    if (!dialog.GetFlag())
        dialog.DoModal();
    return true;
}

// Gives figures only for operations that are up to date. If one of them is not, it returns false
// before anything is written to status, length, time or realTime.
bool CProject::CalculateMachiningTime(std::int32_t view, std::int32_t* status, double* length, double* time,
                                      double* realTime, bool chain)
{
    CheckView(view);
    KxProject& model = Model();
    Part& part = ActivePart();
    // Needs both a successful query and the value 1. The value starts at 0, so a query that fails
    // without writing cannot pass as up to date.
    auto upToDate = [&](Operation_Base* operation) {
        Part* owner = operation->GetPart();
        const int partIndex = model.IndexOfPart(owner);
        const int operationIndex = model.IndexOfOperation(owner, operation);
        std::int32_t value = 0;
        return GetProjectValueInt(static_cast<std::int16_t>(partIndex), static_cast<std::int16_t>(operationIndex),
                                  271, &value) == 0 &&
               value == 1;
    };
    Operation_Base* chained = part.GetFirstVisibleChainedOperation(view);
    // The caller's wish for the chain counts only if a chained operation is visible. Otherwise the
    // visible operations of the active part are checked.
    const bool wholeChain = chained != nullptr && chain;
    if (wholeChain) {
        std::vector<Operation_Base*> seen;
        for (Operation_Base* op = chained; op != nullptr; op = op->GetChainOperation()) {
            // A chain read from a damaged file could loop.
            if (std::find(seen.begin(), seen.end(), op) != seen.end())
                break;
            seen.push_back(op);
            if (!upToDate(op))
                return false;
        }
    } else {
        for (int i = 0; i < part.GetNumberOfOperations(); ++i) {
            Operation_Base* op = part.GetOperation(i);
            const Drawing_Operation_Base* drawing = part.GetOperationDrawing(op, view);
            // Hidden operations and those without a drawing in this view may be out of date
            // without blocking the figures.
            if (drawing && drawing->IsVisible() && !upToDate(op))
                return false;
        }
    }
    // Starts at 0 and is copied to status whether or not the call succeeded, so status must point
    // to a valid variable.
    int count = 0;
    const int result = part.CalculateMachiningTime(view, &count, length, time, realTime, wholeChain);
    *status = count;
    return result == 0;
}

} // namespace kx
