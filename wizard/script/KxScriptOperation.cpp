/*
 * Lets a script read and change one machining operation of the project: its name, cutter,
 * precision, speeds, chaining and drawings. The object keeps the serial numbers of the part and
 * operation instead of pointers and looks both up again whenever it needs them, so a removed
 * operation is noticed. Invoke first waits for the calculation workers and confirms that the
 * operation still exists; the handlers depend on that check and use the part and operation without
 * testing them again. Name, cutter and type go through the project's value methods, the other
 * members work on the operation or its drawings directly.
 */
#include "wizard/script/KxScriptOperation.h"

#include "calc/CalculationDriver.h"
#include "common/MessageTarget.h"
#include <stdexcept>
#include <string>
#include <vector>

#include "kernel/KxKernelApp.h"
#include "kernel/Project.h"
#include "model/Library_Cutter.h"
#include "model/Drawing.h"
#include "model/Drawing_Scene.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Operation_Base.h"
#include "model/Part.h"
#include "wizard/script/KxObjectModelFactory.h"
#include "wizard/steps/WizardPageStates.h"

namespace kx::KxScript {

namespace {

// Ids understood by the project's value methods. The last two are used here only to have
// RefuseValues check the numbers before they are set.
constexpr int kValueName = 70;
constexpr int kValueCutter = 71;
constexpr int kValueKind = 120;
constexpr int kValueStepsize = 75;
constexpr int kValueDistance = 76;

} // namespace

#define KX_GET(name) Handler<&CKxScriptOperation::name>
// The ids are not positions, so FindEntry falls back to its search and the order of the records is
// free. Of the members that change something, unchainOperation alone takes no parameters and has
// no setter; without kActs a page reading it would break the chain.
constexpr SCRIPTMEMBER CKxScriptOperation::kMembers[] = {
    {"showDrawingObject", 50, "\x03\x03\x0B", VT_BOOL, KX_GET(showDrawingObject), nullptr, 0},
    {"name", 70, nullptr, VT_BSTR, KX_GET(getName), KX_GET(setName), 0},
    {"cutter", 71, nullptr, VT_BSTR, KX_GET(getCutter), KX_GET(setCutter), 0},
    {"type", 120, nullptr, VT_I4, KX_GET(type), nullptr, 0},
    {"setToolpathStepsizeDistance", 1001, "\x05\x05", VT_BOOL, KX_GET(setToolpathStepsizeDistance), nullptr, 0},
    {"toolpathDistance", 1002, nullptr, VT_R8, KX_GET(toolpathDistance), nullptr, 0},
    {"toolpathStepsize", 1003, nullptr, VT_R8, KX_GET(toolpathStepsize), nullptr, 0},
    {"setSpeeds", 1004, "\x05\x03", VT_BOOL, KX_GET(setSpeeds), nullptr, 0},
    {"feedrate", 1005, nullptr, VT_R8, KX_GET(feedrate), nullptr, 0},
    {"spindleSpeed", 1006, nullptr, VT_I4, KX_GET(spindleSpeed), nullptr, 0},
    {"nextChainOperation", 1007, nullptr, VT_DISPATCH, KX_GET(getNextChainOperation), KX_GET(setNextChainOperation),
     0},
    {"setChaining", 1008, "\x03\x03", VT_VOID, KX_GET(setChaining), nullptr, 0},
    {"unchainOperation", 1009, nullptr, VT_VOID, KX_GET(unchainOperation), nullptr, 0, kActs},
    kEndOfMembers,
};
#undef KX_GET

SCRIPTMEMBERTABLE CKxScriptOperation::MemberTable()
{
    static constexpr int count = CountMembers(kMembers);
    return {kMembers, count};
}

// The part must not be null, since its serial number is read at once; a missing operation is
// recorded as serial 0.
CKxScriptOperation::CKxScriptOperation(CKxObjectModelFactory& factory, IMessageTarget* mainWindow, CProject* project,
                                       Part* part, Operation_Base* operation)
    : CKxScriptModelBase(factory), project_(project), mainWindow_(mainWindow), partSerial_(part->GetSerial()),
      operationSerial_(operation ? operation->GetSerial() : 0)
{
}

Part* CKxScriptOperation::LivePart() const
{
    return project_ ? PartWithSerial(project_->ModelProject(), partSerial_) : nullptr;
}

Operation_Base* CKxScriptOperation::LiveOperation() const
{
    // When the part is gone, the null it gives passes through and the operation counts as gone
    // too, even if it still exists elsewhere.
    return OperationWithSerial(LivePart(), operationSerial_);
}

bool CKxScriptOperation::AnswersTo(const Part* part, const Operation_Base* operation) const
{
    // Equal serial numbers alone do not suffice: the live lookup must also arrive at this very
    // operation, which rules out one from another project that happens to bear the same numbers.
    return part && operation && part->GetSerial() == partSerial_ && operation->GetSerial() == operationSerial_ &&
           LiveOperation() == operation;
}

HRESULT CKxScriptOperation::GetIDsOfNames(const IID& iid, const char* const* names, std::uint32_t count, LCID lcid,
                                          DISPID* ids)
{
    // Without a loaded model the object stays attached, unlike the case below, so that it can
    // answer again later.
    if (!project_ || !project_->ModelProject())
        return DISP_E_BADCALLEE;
    if (!LiveOperation()) {
        // Gone: detached for good, whatever is made later.
        project_ = nullptr;
        return E_POINTER;
    }
    return CKxScriptModelBase::GetIDsOfNames(iid, names, count, lcid, ids);
}

HRESULT CKxScriptOperation::Invoke(DISPID id, const IID& iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception, std::uint32_t* argumentError)
{
    // Also the answer once GetIDsOfNames has detached the object.
    if (!project_)
        return DISP_E_BADCALLEE;
    // The wait comes before the lookup, so that the check describes the model as the handler will
    // find it. The order matters because the handlers do not check again.
    WaitForCalculationWorkers();
    // Returning here bypasses the base class, so the result and exception info are left as the
    // caller passed them.
    if (!LiveOperation())
        return DISP_E_BADCALLEE;
    return CKxScriptModelBase::Invoke(id, iid, lcid, flags, params, result, exception, argumentError);
}

HRESULT CKxScriptOperation::ReadString(int id, VARIANT* result) const
{
    // The value methods address an operation by its positions, not its serial number. The
    // positions are worked out anew for each call, because inserting or removing a part or
    // operation shifts them.
    Part* part = LivePart();
    KxProject* model = project_->ModelProject();
    BSTR text = nullptr;
    const int error = project_->GetProjectValueString(
        static_cast<std::int16_t>(model->IndexOfPart(part)),
        static_cast<std::int16_t>(part->IndexOfOperation(LiveOperation())), id, &text);
    if (error != 0) {
        // A failed read may still have left a text behind; freeing a null one does nothing.
        SysFreeString(text);
        return HResultFromValueError(error);
    }
    // The text is handed over to the result, or freed there when the caller wants none.
    return ReturnBstr(result, text);
}

HRESULT CKxScriptOperation::WriteString(int id, DISPPARAMS* params, bool refill)
{
    if (ArgumentCount(params) != 1)
        return DISP_E_BADPARAMCOUNT;
    const VARIANT& value = Argument(params, 0);
    if (value.vt != VT_BSTR)
        return DISP_E_TYPEMISMATCH;
    Part* part = LivePart();
    // The text still belongs to the script's argument, so it is not freed here.
    BSTR text = value.bstrVal;
    const int error = project_->SetProjectValueString(
        static_cast<std::int16_t>(project_->ModelProject()->IndexOfPart(part)),
        static_cast<std::int16_t>(part->IndexOfOperation(LiveOperation())), id, &text);
    // The window is told only after a successful write, and only for values whose change it must
    // show: setName asks for this, setCutter does not.
    if (error == 0 && refill)
        Send(mainWindow_, WM_APP + 3);
    return HResultFromValueError(error);
}

HRESULT CKxScriptOperation::getName(DISPPARAMS*, VARIANT* result)
{
    return ReadString(kValueName, result);
}

HRESULT CKxScriptOperation::setName(DISPPARAMS* params, VARIANT*)
{
    return WriteString(kValueName, params, true);
}

HRESULT CKxScriptOperation::getCutter(DISPPARAMS*, VARIANT* result)
{
    return ReadString(kValueCutter, result);
}

HRESULT CKxScriptOperation::setCutter(DISPPARAMS* params, VARIANT*)
{
    // A name the library does not hold is told with the names it does, so
    // that the script's author can correct it.
    if (ArgumentCount(params) == 1 && Argument(params, 0).vt == VT_BSTR) {
        const std::string name(BstrView(Argument(params, 0).bstrVal));
        // A library that is not loaded takes the same path as an unknown name and ends in the
        // refusal below.
        if (!TheCutterLibrary || !TheCutterLibrary->FindByName(name)) {
            std::vector<std::string> names;
            ListLibraryCutters(names, nullptr);
            std::string known;
            for (const std::string& cutter : names)
                known += (known.empty() ? "\"" : ", \"") + cutter + "\"";
            // Invoke catches this and turns it into E_INVALIDARG with the text as its description.
            // With cutters A and B in the library the message ends in: Its cutters: "A", "B".
            throw std::invalid_argument("The cutter library has no cutter named \"" + name + "\". " +
                                        (known.empty() ? "It holds no cutters." : "Its cutters: " + known + "."));
        }
    }
    // A wrong number or type of arguments skipped the library check above and is refused in here.
    return WriteString(kValueCutter, params, false);
}

HRESULT CKxScriptOperation::type(DISPPARAMS*, VARIANT* result)
{
    Part* part = LivePart();
    std::int32_t kind = 0;
    const int error = project_->GetProjectValueInt(
        static_cast<std::int16_t>(project_->ModelProject()->IndexOfPart(part)),
        static_cast<std::int16_t>(part->IndexOfOperation(LiveOperation())), kValueKind, &kind);
    return error != 0 ? HResultFromValueError(error) : ReturnLong(result, kind);
}

HRESULT CKxScriptOperation::setToolpathStepsizeDistance(DISPPARAMS* params, VARIANT* result)
{
    // Precision exists only on the Operation class; an operation of another class derived from
    // Operation_Base gives a null cast and DISP_E_BADCALLEE.
    auto* operation = dynamic_cast<Operation*>(LiveOperation());
    if (!operation)
        return DISP_E_BADCALLEE;
    if (ArgumentCount(params) != 2)
        return DISP_E_BADPARAMCOUNT;
    double stepsize = 0;
    double distance = 0;
    if (FAILED(NumberArg(Argument(params, 0), stepsize)) || FAILED(NumberArg(Argument(params, 1), distance)))
        return DISP_E_TYPEMISMATCH;
    // Both numbers are checked before either is set, so a refusal leaves the operation with its
    // old precision.
    if (const HRESULT hr =
            RefuseValues(*project_, LivePart(), {{kValueStepsize, stepsize}, {kValueDistance, distance}});
        FAILED(hr))
        return hr;
    operation->SetPrecision(stepsize, distance, 1);
    return ReturnBool(result, true);
}

HRESULT CKxScriptOperation::toolpathDistance(DISPPARAMS*, VARIANT* result)
{
    auto* operation = dynamic_cast<Operation*>(LiveOperation());
    return operation ? ReturnDouble(result, operation->GetToolpathDistance(false)) : DISP_E_BADCALLEE;
}

HRESULT CKxScriptOperation::toolpathStepsize(DISPPARAMS*, VARIANT* result)
{
    auto* operation = dynamic_cast<Operation*>(LiveOperation());
    return operation ? ReturnDouble(result, operation->GetToolpathStepsize(false)) : DISP_E_BADCALLEE;
}

HRESULT CKxScriptOperation::setSpeeds(DISPPARAMS* params, VARIANT* result)
{
    if (ArgumentCount(params) != 2)
        return DISP_E_BADPARAMCOUNT;
    double feed = 0;
    std::int32_t spindle = 0;
    // Reading a double can fail only on the type, so a single code covers it.
    if (FAILED(NumberArg(Argument(params, 0), feed)))
        return DISP_E_TYPEMISMATCH;
    // Passed on unchanged, because the whole number can also be out of range: 12000.7 is taken as
    // 12000, but 3000000000 gives DISP_E_OVERFLOW.
    if (const HRESULT hr = NumberArg(Argument(params, 1), spindle); FAILED(hr))
        return hr;
    // The operation's own answer becomes the script's result, so a false tells of a refusal while
    // the call itself succeeds.
    return ReturnBool(result, LiveOperation()->SetFeedrateAndSpindlespeed(feed, spindle));
}

HRESULT CKxScriptOperation::feedrate(DISPPARAMS*, VARIANT* result)
{
    return ReturnDouble(result, LiveOperation()->GetFeedrate());
}

HRESULT CKxScriptOperation::spindleSpeed(DISPPARAMS*, VARIANT* result)
{
    return ReturnLong(result, LiveOperation()->GetSpindlespeed());
}

HRESULT CKxScriptOperation::getNextChainOperation(DISPPARAMS*, VARIANT* result)
{
    Operation_Base* next = LiveOperation()->GetChainOperation();
    // The end of a chain is a null object to the script, not an error.
    if (!next)
        return ReturnDispatch(result, nullptr);
    // The part is taken from the next operation itself, as setChaining can link to an operation of
    // another part.
    return ReturnObject(result, factory_.GetOperationWrapper(next->GetPart(), next));
}

HRESULT CKxScriptOperation::setNextChainOperation(DISPPARAMS* params, VARIANT*)
{
    if (ArgumentCount(params) != 1)
        return DISP_E_BADPARAMCOUNT;
    IDispatch* value = nullptr;
    if (FAILED(ExactDispatch(Argument(params, 0), value)))
        return DISP_E_TYPEMISMATCH;
    // Only an operation object of this model chains; anything else is let
    // alone, as is an operation object whose operation is gone.
    auto* other = dynamic_cast<CKxScriptOperation*>(factory_.Resolve(value));
    // Invoke has checked only this object's operation, so the other one needs its own check before
    // it is linked.
    if (other && other->LiveOperation())
        LiveOperation()->SetChainOperation(other->LiveOperation(), true);
    return S_OK;
}

HRESULT CKxScriptOperation::setChaining(DISPPARAMS* params, VARIANT*)
{
    if (ArgumentCount(params) != 2)
        return DISP_E_BADPARAMCOUNT;
    std::int32_t partIndex = 0;
    std::int32_t operationIndex = 0;
    // Both indexes must arrive as VT_I4; unlike in showDrawingObject, nothing is converted.
    if (FAILED(ExactI4(Argument(params, 0), partIndex)) || FAILED(ExactI4(Argument(params, 1), operationIndex)))
        return DISP_E_TYPEMISMATCH;
    KxProject* model = project_->ModelProject();
    // Both indexes count from 0 and are tested before use: with two parts, 0 and 1 are accepted
    // and 2 gives DISP_E_BADINDEX. The operation index is tested against the part just chosen, not
    // this operation's own part.
    if (partIndex < 0 || partIndex >= model->GetPartCount())
        return DISP_E_BADINDEX;
    Part* part = model->GetPart(partIndex);
    if (operationIndex < 0 || operationIndex >= part->GetNumberOfOperations())
        return DISP_E_BADINDEX;
    LiveOperation()->SetChainOperation(part->GetOperation(operationIndex), true);
    return S_OK;
}

HRESULT CKxScriptOperation::unchainOperation(DISPPARAMS*, VARIANT*)
{
    LiveOperation()->RemoveFromChain();
    return S_OK;
}

HRESULT CKxScriptOperation::showDrawingObject(DISPPARAMS* params, VARIANT* result)
{
    if (ArgumentCount(params) != 3)
        return DISP_E_BADPARAMCOUNT;
    bool show = false;
    // The flag is the last argument in script order and must be a real BOOL, whereas the two
    // numbers before it are converted. A 1 in its place is refused.
    if (FAILED(ExactBool(Argument(params, 2), show)))
        return DISP_E_TYPEMISMATCH;
    std::int32_t view = 0;
    std::int32_t objects = 0;
    if (FAILED(ConvertedI4(Argument(params, 0), view)) || FAILED(ConvertedI4(Argument(params, 1), objects)))
        return DISP_E_TYPEMISMATCH;
    Part* part = LivePart();
    Operation_Base* operation = LiveOperation();
    // A view outside the range and a view that has no scene both end as a null scene and the same
    // error.
    Drawing_Scene* scene = view >= 0 && view < Part::kSceneCount ? part->GetDrawingScene(view) : nullptr;
    if (!scene)
        return DISP_E_BADINDEX;
    // A 3D drawing (bitmap operations have one too) before a 2D one.
    Drawing_Operation* drawing3D = nullptr;
    Drawing_Operation2D* drawing2D = nullptr;
    // The search stops at the first 3D drawing of the operation, but a 2D one only gets
    // remembered, since a 3D one may still follow it in the scene.
    for (int i = 0; i < scene->GetOperationDrawingCount() && !drawing3D; ++i) {
        Drawing_Operation_Base& drawing = scene->GetOperationDrawing(i);
        // A scene holds the drawings of other operations too, which must keep their visibility.
        if (drawing.GetOperation() != operation)
            continue;
        if (auto* d = dynamic_cast<Drawing_Operation*>(&drawing))
            drawing3D = d;
        else if (auto* d2 = dynamic_cast<Drawing_Operation2D*>(&drawing); d2 && !drawing2D)
            drawing2D = d2;
    }
    Drawing_Operation_Base* found = drawing3D ? static_cast<Drawing_Operation_Base*>(drawing3D) : drawing2D;
    // Each bit of objects picks one drawing to show or hide, and unpicked ones keep their state:
    // 0x11 touches the drawing itself and its toolpath only. An operation without a drawing in
    // this scene changes nothing and is not an error.
    if (found) {
        if (objects & 0x01)
            found->SetVisible(show);
        if (objects & 0x04)
            found->GetZGridDrawing().SetVisible(show);
        if (objects & 0x08)
            found->GetRenderedZGridDrawing().SetVisible(show);
        if (objects & 0x10)
            found->GetToolpathDrawing().SetVisible(show);
        if (drawing3D) {
            // The simulation bit is ignored for a part that uses the rotation axis.
            if ((objects & 0x20) && !part->UsesRotationAxis())
                drawing3D->GetSimulationDrawing().SetVisible(show);
            if (objects & 0x40)
                drawing3D->GetSegmentDrawing().SetVisible(show);
        } else if (objects & 0x02) {
            // Reached only without a 3D drawing, so found being set means that drawing2D is not
            // null. With a 3D drawing, bit 0x02 has no effect.
            drawing2D->GetContourDrawing().SetVisible(show);
        }
    }
    // Sent once after all the changes, and also when no drawing was found.
    Send(mainWindow_, WM_APP);
    return ReturnBool(result, false);
}

} // namespace kx::KxScript
