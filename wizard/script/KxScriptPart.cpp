/*
 * Lets a script read and change one part of a project. Invoke is the gate: it checks the project,
 * waits for the calculation workers, looks the part up by serial number and then lets the base
 * class call the handler that kMembers names. The handlers here use the part without a null test,
 * so they depend on that gate. Single values run through Read and Write into one switch by value
 * id, while placement, segment and support block members work on the part directly. Setters check
 * their arguments before they change anything, and most then send the main window a message.
 */
#include "wizard/script/KxScriptPart.h"

#include "calc/CalculationDriver.h"
#include "common/MessageTarget.h"
#include "kernel/Project.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Part.h"
#include "model/PostProcessor.h"
#include "wizard/script/KxObjectModelFactory.h"

namespace kx::KxScript {

namespace {

// Value-id errors that report a machine without the axis: an expected
// refusal, not a script error.
constexpr int kNoRotationAxis = 6;
constexpr int kNo5thAxis = 9;

// The value ids that set the quantities the members set too, each the first
// of its X, Y, Z (or minimum X, maximum X, ...) run.
constexpr int kValueScaleX = 1010;
constexpr int kValueRotationX = 1020;
constexpr int kValueBlockSizeX = 1027;
constexpr int kValueBlockCentreX = 1030;
// Starts a run of eight, 1115 to 1122, in which minimum and maximum alternate for X, Y, Z and A.
// ReadValue and setSegment both count from it.
constexpr int kValueSegmentMinX = 1115;
constexpr int kValueAmbientLevel = 1131;
constexpr int kValueTranslationX = 1145;
// Stands alone, with no Y or Z behind it, and is checked together with the three custom
// translations.
constexpr int kValueDistanceToPart = 1148;

} // namespace

#define KX_GET(name) Handler<&CKxScriptPart::name>
// The id does double duty: it is the dispatch id of the member and the value id that picks the
// case in ReadValue, WriteValue or BlockValue.
#define KX_READ(name, id, result) {name, id, nullptr, result, Handler<&CKxScriptPart::Read<id>>, nullptr, 0}
#define KX_RW(name, id, result) \
    {name, id, nullptr, result, Handler<&CKxScriptPart::Read<id>>, Handler<&CKxScriptPart::Write<id>>, 0}
#define KX_BLOCK(name, id, result) {name, id, "\x03", result, Handler<&CKxScriptPart::Block<id>>, nullptr, 0}
// A row made with KX_READ or KX_RW needs its own case in ReadValue. Without one the id falls to
// the default there, which indexes an array of eight: 1115 to 1122 fit, while 1125 would give
// index 10. In the same way, a KX_RW row without a case in WriteValue is written as an integer.
constexpr SCRIPTMEMBER CKxScriptPart::kMembers[] = {
    {"operations", 1, "\x83", VT_DISPATCH, KX_GET(operations), nullptr, 0},
    {"setRotation", 10, "\x05\x05\x05", VT_BOOL, KX_GET(setRotation), nullptr, 0},
    {"setScale", 11, "\x05\x05\x05", VT_BOOL, KX_GET(setScale), nullptr, 0},
    {"setTranslation", 12, "\x03\x03\x03\x85\x85\x85", VT_BOOL, KX_GET(setTranslation), nullptr, 0},
    {"setSegment", 13, "\x03\x05\x05\x05\x05\x05\x05\x05\x05", VT_BOOL, KX_GET(setSegment), nullptr, 0},
    {"setCustomSupportBlock", 14, "\x03\x0B\x85\x85\x85\x85\x85\x85", VT_BOOL, KX_GET(setCustomSupportBlock), nullptr,
     0},
    {"centerAroundRotationAxis", 15, nullptr, VT_BOOL, KX_GET(getCenterAroundRotationAxis),
     KX_GET(setCenterAroundRotationAxis), 0},
    {"setSupportBlockShape", 17, "\x03\x03", VT_BOOL, KX_GET(setSupportBlockShape), nullptr, 0},
    {"updateSupportBlock", 18, nullptr, VT_BOOL, KX_GET(updateSupportBlock), nullptr, 0, kActs},
    {"copyOperation", 200, "\x03", VT_BOOL, KX_GET(copyOperation), nullptr, 0},
    {"moveOperation", 201, "\x03\x03", VT_BOOL, KX_GET(moveOperation), nullptr, 0},
    {"addOperation", 202, nullptr, VT_BOOL, KX_GET(addOperation), nullptr, 0, kActs},
    {"removeOperation", 203, "\x03", VT_BOOL, KX_GET(removeOperation), nullptr, 0},
    {"add2DOperation", 204, nullptr, VT_BOOL, KX_GET(add2DOperation), nullptr, 0, kActs},
    {"addBitmapOperation", 205, nullptr, VT_BOOL, KX_GET(addBitmapOperation), nullptr, 0, kActs},
    {"setMirror", 19, "\x0B\x0B\x0B", VT_BOOL, KX_GET(setMirror), nullptr, 0},
    {"setAmbientlevel", 20, "\x03\x85", VT_BOOL, KX_GET(setAmbientlevel), nullptr, 0},
    {"setWindowLayout", 21, "\x03", VT_BOOL, KX_GET(setWindowLayout), nullptr, 0},
    {"showDrawingObject", 50, "\x03\x03\x0B", VT_BOOL, KX_GET(showDrawingObject), nullptr, 0},
    {"setViewpointRotation", 51, "\x03\x05\x05\x05", VT_BOOL, KX_GET(setViewpointRotation), nullptr, 0},
    {"setViewpointPanning", 52, "\x03\x05\x05", VT_BOOL, KX_GET(setViewpointPanning), nullptr, 0},
    {"setViewpointZooming", 53, "\x03\x05", VT_BOOL, KX_GET(setViewpointZooming), nullptr, 0},
    {"setViewpoint", 54, "\x03\x03", VT_BOOL, KX_GET(setViewpoint), nullptr, 0},
    KX_RW("name", 1001, VT_BSTR),
    KX_RW("millingMachine", 1002, VT_BSTR),
    KX_READ("defaultNCFileExtension", 1003, VT_BSTR),
    KX_RW("checkRotationAxis", 1005, VT_BOOL),
    KX_READ("numberOfOperations", 1006, VT_I4),
    KX_RW("check5thAxis", 1007, VT_BOOL),
    KX_RW("inverseMilling", 1008, VT_BOOL),
    KX_READ("xScale", 1010, VT_R8),
    KX_READ("yScale", 1011, VT_R8),
    KX_READ("zScale", 1012, VT_R8),
    KX_READ("mirrorX", 1015, VT_BOOL),
    KX_READ("mirrorY", 1016, VT_BOOL),
    KX_READ("mirrorZ", 1017, VT_BOOL),
    KX_READ("xRotation", 1020, VT_R8),
    KX_READ("yRotation", 1021, VT_R8),
    KX_READ("zRotation", 1022, VT_R8),
    KX_RW("supportBlockMethod", 1025, VT_I4),
    KX_BLOCK("getSupportBlockShape", 1026, VT_I4),
    KX_BLOCK("getSupportBlockSizeX", 1027, VT_R8),
    KX_BLOCK("getSupportBlockSizeY", 1028, VT_R8),
    KX_BLOCK("getSupportBlockSizeZ", 1029, VT_R8),
    KX_BLOCK("getSupportBlockCenterX", 1030, VT_R8),
    KX_BLOCK("getSupportBlockCenterY", 1031, VT_R8),
    KX_BLOCK("getSupportBlockCenterZ", 1032, VT_R8),
    KX_RW("segmentMethod", 1100, VT_I4),
    KX_RW("segmentDisplayRelative", 1101, VT_BOOL),
    KX_READ("segmentMinX", 1115, VT_R8),
    KX_READ("segmentMaxX", 1116, VT_R8),
    KX_READ("segmentMinY", 1117, VT_R8),
    KX_READ("segmentMaxY", 1118, VT_R8),
    KX_READ("segmentMinZ", 1119, VT_R8),
    KX_READ("segmentMaxZ", 1120, VT_R8),
    KX_READ("segmentMinA", 1121, VT_R8),
    KX_READ("segmentMaxA", 1122, VT_R8),
    KX_READ("ambientLevelMethod", 1130, VT_I4),
    KX_READ("ambientLevel", 1131, VT_R8),
    KX_READ("translationMethodX", 1136, VT_I4),
    KX_READ("translationMethodY", 1137, VT_I4),
    KX_READ("translationMethodZ", 1138, VT_I4),
    KX_READ("xCustomTranslation", 1145, VT_R8),
    KX_READ("yCustomTranslation", 1146, VT_R8),
    KX_READ("zCustomTranslation", 1147, VT_R8),
    KX_READ("xCustomDist2part", 1148, VT_R8),
    kEndOfMembers,
};
#undef KX_BLOCK
#undef KX_RW
#undef KX_READ
#undef KX_GET

SCRIPTMEMBERTABLE CKxScriptPart::MemberTable()
{
    // Worked out at compile time from the table itself, so a new row needs no count kept by hand.
    static constexpr int count = CountMembers(kMembers);
    return {kMembers, count};
}

// Keeps the serial number and not the pointer, so the object can outlive the part without holding
// a stale address. The part must not be null here, as its serial is read at once.
CKxScriptPart::CKxScriptPart(CKxObjectModelFactory& factory, IMessageTarget* mainWindow, CProject* project,
                             Part* part)
    : CKxScriptModelBase(factory), project_(project), mainWindow_(mainWindow), partSerial_(part->GetSerial())
{
}

Part* CKxScriptPart::LivePart() const
{
    // Looked up afresh at each call. A cleared project_ gives null without any search, which is
    // how a detached object stays detached.
    return project_ ? PartWithSerial(project_->ModelProject(), partSerial_) : nullptr;
}

bool CKxScriptPart::AnswersTo(const Part* part) const
{
    // The serial is compared first as the cheap test. The lookup then makes sure that the part is
    // the very object now in the project, so a part outside it does not match even with an equal
    // serial. Null gives false.
    return part && part->GetSerial() == partSerial_ && LivePart() == part;
}

HRESULT CKxScriptPart::GetIDsOfNames(const IID& iid, const char* const* names, std::uint32_t count, LCID lcid,
                                     DISPID* ids)
{
    // No project answers differently from a part that is gone. The first lookup after the part has
    // gone returns E_POINTER and clears project_, so the lookups after it end here with
    // DISP_E_BADCALLEE.
    if (!project_ || !project_->ModelProject())
        return DISP_E_BADCALLEE;
    if (!LivePart()) {
        // Gone: detached for good, whatever part is made later.
        project_ = nullptr;
        return E_POINTER;
    }
    return CKxScriptModelBase::GetIDsOfNames(iid, names, count, lcid, ids);
}

HRESULT CKxScriptPart::Invoke(DISPID id, const IID& iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                              VARIANT* result, EXCEPINFO* exception, std::uint32_t* argumentError)
{
    if (!project_ || !project_->ModelProject())
        return DISP_E_BADCALLEE;
    // Comes before the part is looked up and before any handler runs, so both see the project as
    // it stands once the wait is over.
    WaitForCalculationWorkers();
    // What the handlers rely on when they dereference LivePart(). Calling one of them by another
    // route needs the same test first. Unlike GetIDsOfNames, this leaves project_ as it is.
    if (!LivePart())
        return DISP_E_BADCALLEE;
    return CKxScriptModelBase::Invoke(id, iid, lcid, flags, params, result, exception, argumentError);
}

std::int16_t CKxScriptPart::Index() const
{
    // The position can shift when parts come or go, so it is worked out for each use and not
    // stored. It needs a live project, since project_ is dereferenced untested.
    return static_cast<std::int16_t>(project_->ModelProject()->IndexOfPart(LivePart()));
}

void CKxScriptPart::Refill() const
{
    // Both messages the handlers otherwise send singly: WM_APP + 3, which a new name sends, and
    // WM_APP, which the placement members send.
    Send(mainWindow_, WM_APP + 3);
    Send(mainWindow_, WM_APP);
}

// ------------------------------------------------------------ properties

template <int Id>
HRESULT CKxScriptPart::Read(DISPPARAMS*, VARIANT* result)
{
    // A handler receives the arguments and the result but not the member id, so the template
    // parameter carries it.
    return ReadValue(Id, result);
}

template <int Id>
HRESULT CKxScriptPart::Write(DISPPARAMS* params, VARIANT*)
{
    return WriteValue(Id, params);
}

HRESULT CKxScriptPart::ReadValue(int id, VARIANT* result)
{
    // Not null, because Invoke has already found the part.
    const Part& p = *LivePart();
    double segment[8];
    // Get hands out the three minimums, the three maximums and then the A range, while the value
    // ids alternate minimum and maximum. The shuffled indexes put the array into id order: the
    // fifth value, maximum Y, lands in segment[3], which is where id 1118 looks (1118 - 1115 = 3).
    p.GetSegment().Get(segment[0], segment[2], segment[4], segment[1], segment[3], segment[5], segment[6],
                       segment[7]);
    switch (id) {
    case 1001: return ReturnString(result, p.GetName());
    // A part without a machine reads as an empty name, not as an error.
    case 1002: return ReturnString(result, p.GetMachine() ? p.GetMachine()->GetName() : std::string());
    case 1003: {
        // Each link may be missing: no machine means no post processor, and no post processor
        // means no extension. All of these, like an empty extension, come out as "*", so the
        // script gets a usable pattern in every case.
        const PostProcessor* post = p.GetMachine() ? p.GetMachine()->GetPostProcessor() : nullptr;
        const std::string extension = post ? post->GetOutputFileExtension() : std::string();
        return ReturnString(result, extension.empty() ? "*" : extension);
    }
    case 1005: return ReturnBool(result, p.UsesRotationAxis());
    case 1006: return ReturnLong(result, p.GetNumberOfOperations());
    case 1007: return ReturnBool(result, p.Uses5thAxis());
    case 1008: return ReturnBool(result, p.GetInverseMilling());
    case 1010: return ReturnDouble(result, p.GetScaleX());
    case 1011: return ReturnDouble(result, p.GetScaleY());
    case 1012: return ReturnDouble(result, p.GetScaleZ());
    case 1015: return ReturnBool(result, p.GetMirrorX());
    case 1016: return ReturnBool(result, p.GetMirrorY());
    case 1017: return ReturnBool(result, p.GetMirrorZ());
    case 1020: return ReturnDouble(result, p.GetRotationX());
    case 1021: return ReturnDouble(result, p.GetRotationY());
    case 1022: return ReturnDouble(result, p.GetRotationZ());
    case 1025: return ReturnLong(result, p.GetSupportBlockType());
    case 1100: return ReturnLong(result, p.GetSegmentMethod());
    case 1101: return ReturnBool(result, p.GetDisplayRelativeSegmentValues());
    case 1130: return ReturnLong(result, p.GetAmbientLevelMethod());
    case 1131: return ReturnDouble(result, p.GetAmbientLevelZ());
    case 1136: return ReturnLong(result, p.GetTranslationMethodX());
    case 1137: return ReturnLong(result, p.GetTranslationMethodY());
    case 1138: return ReturnLong(result, p.GetTranslationMethodZ());
    case 1145: return ReturnDouble(result, p.GetTranslationCustomX());
    case 1146: return ReturnDouble(result, p.GetTranslationCustomY());
    case 1147: return ReturnDouble(result, p.GetTranslationCustomZ());
    case 1148: return ReturnDouble(result, p.GetTranslationDist2Part());
    default:
        // minimum and maximum of X, Y, Z and A, in that order
        return ReturnDouble(result, segment[id - 1115]);
    }
}

HRESULT CKxScriptPart::WriteValue(int id, DISPPARAMS* params)
{
    if (ArgumentCount(params) != 1)
        return DISP_E_BADPARAMCOUNT;
    // The types are matched strictly from here on: a number is not turned into a name, nor a
    // string into a number.
    const VARIANT& value = Argument(params, 0);
    int error = 0;
    switch (id) {
    case 1001:
    case 1002: {
        if (value.vt != VT_BSTR)
            return DISP_E_TYPEMISMATCH;
        BSTR text = value.bstrVal;
        error = project_->SetProjectValueString(Index(), 0, id, &text);
        break;
    }
    case 1005:
    case 1007:
    case 1008:
    case 1101: {
        bool flag = false;
        // The display flag is written as an integer like the value id
        // takes it; the axis flags as BOOLs.
        std::int32_t number = 0;
        if (id == 1101 ? FAILED(ExactI4(value, number)) : FAILED(ExactBool(value, flag)))
            return DISP_E_TYPEMISMATCH;
        // A flag goes in as 1 or 0. The script's own true is -1 as a VARIANT_BOOL, so passing the
        // raw value on would store a different number.
        error = project_->SetProjectValueInt(Index(), 0, id, id == 1101 ? number : (flag ? 1 : 0));
        break;
    }
    default: { // 1025, 1100
        std::int32_t number = 0;
        if (FAILED(ExactI4(value, number)))
            return DISP_E_TYPEMISMATCH;
        error = project_->SetProjectValueInt(Index(), 0, id, number);
        break;
    }
    }
    // S_FALSE is a success code, so the script runs on although the axis was not switched. The id
    // is tested along with the error because the same number from another value id has to go
    // through the normal translation below.
    if ((id == 1005 && error == kNoRotationAxis) || (id == 1007 && error == kNo5thAxis))
        return S_FALSE;
    // The window hears of accepted values alone. A name sends one message, while the axis flags,
    // inverse milling and the segment method send both. The ids 1002, 1025 and 1101 send none from
    // here.
    if (error == 0) {
        if (id == 1001)
            Send(mainWindow_, WM_APP + 3);
        else if (id == 1005 || id == 1007 || id == 1008 || id == 1100)
            Refill();
    }
    return HResultFromValueError(error);
}

HRESULT CKxScriptPart::getCenterAroundRotationAxis(DISPPARAMS*, VARIANT* result)
{
    return ReturnBool(result, LivePart()->GetCentreAroundRotationAxis());
}

HRESULT CKxScriptPart::setCenterAroundRotationAxis(DISPPARAMS* params, VARIANT*)
{
    if (ArgumentCount(params) != 1)
        return DISP_E_BADPARAMCOUNT;
    bool centre = false;
    if (FAILED(ExactBool(Argument(params, 0), centre)))
        return DISP_E_TYPEMISMATCH;
    // Set on the part directly, without a value id: a flag has no range that RefuseValues would
    // have to check.
    LivePart()->SetCentreAroundRotationAxis(centre);
    Send(mainWindow_, WM_APP);
    return S_OK;
}

// -------------------------------------------------------------- placement

HRESULT CKxScriptPart::Place(DISPPARAMS* params, VARIANT* result, void (Part::*set)(double, double, double),
                             int firstId)
{
    if (ArgumentCount(params) != 3)
        return DISP_E_BADPARAMCOUNT;
    // All three numbers are converted before the part is touched, so a wrong type in the last one
    // leaves the first two unused.
    double v[3];
    for (std::uint32_t i = 0; i < 3; ++i)
        if (FAILED(NumberArg(Argument(params, i), v[i])))
            return DISP_E_TYPEMISMATCH;
    Part* part = LivePart();
    // Each number is checked under its own value id, firstId + i. For setScale(2, 0, 3) that is
    // 1010 with 2 and 1012 with 3; the 0 for Y is skipped. A refusal returns before the setter is
    // called, so the three change together or not at all.
    for (int i = 0; i < 3; ++i) {
        // A scale not above 0 keeps the factor the part has: nothing of it
        // is taken.
        if (firstId == kValueScaleX && v[i] <= 0)
            continue;
        if (const HRESULT hr = RefuseValues(*project_, part, {{firstId + i, v[i]}}); FAILED(hr))
            return hr;
    }
    (part->*set)(v[0], v[1], v[2]);
    Send(mainWindow_, WM_APP);
    return ReturnBool(result, true);
}

HRESULT CKxScriptPart::setRotation(DISPPARAMS* params, VARIANT* result)
{
    return Place(params, result, &Part::SetRotation, kValueRotationX);
}

HRESULT CKxScriptPart::setScale(DISPPARAMS* params, VARIANT* result)
{
    return Place(params, result, &Part::SetScale, kValueScaleX);
}

HRESULT CKxScriptPart::setMirror(DISPPARAMS* params, VARIANT* result)
{
    if (ArgumentCount(params) != 3)
        return DISP_E_BADPARAMCOUNT;
    bool v[3];
    for (std::uint32_t i = 0; i < 3; ++i)
        if (FAILED(ExactBool(Argument(params, i), v[i])))
            return DISP_E_TYPEMISMATCH;
    // Reached once all three arguments have proved to be BOOLs, so the mirror flags are never set
    // in part.
    LivePart()->SetMirror(v[0], v[1], v[2]);
    Send(mainWindow_, WM_APP);
    return ReturnBool(result, true);
}

HRESULT CKxScriptPart::setTranslation(DISPPARAMS* params, VARIANT* result)
{
    const std::uint32_t count = ArgumentCount(params);
    // Three methods alone, the methods with X, Y and Z values, or those with the distance to the
    // part as a seventh. Four or five arguments would leave the custom values incomplete and are
    // refused.
    if (count != 3 && count != 6 && count != 7)
        return DISP_E_BADPARAMCOUNT;
    std::int32_t methods[3];
    for (std::uint32_t i = 0; i < 3; ++i)
        if (FAILED(ConvertedI4(Argument(params, i), methods[i])))
            return DISP_E_TYPEMISMATCH;
    // X has one method more than Y and Z: 5 is valid for X and out of range for the other two.
    if (methods[0] < 0 || methods[0] > 5 || methods[1] < 0 || methods[1] > 4 || methods[2] < 0 || methods[2] > 4)
        return DISP_E_BADINDEX;
    // Custom values of any other type count as 0.
    double custom[4] = {};
    // Argument 3 goes to custom[0] and argument 6, the distance, to custom[3]. Values that were
    // not passed stay 0, and are still checked and handed to the part as 0.
    for (std::uint32_t i = 3; i < count; ++i)
        if (FAILED(NumberArg(Argument(params, i), custom[i - 3])))
            custom[i - 3] = 0;
    Part& part = *LivePart();
    if (const HRESULT hr = RefuseValues(*project_, &part,
                                        {{kValueTranslationX, custom[0]},
                                         {kValueTranslationX + 1, custom[1]},
                                         {kValueTranslationX + 2, custom[2]},
                                         {kValueDistanceToPart, custom[3]}});
        FAILED(hr))
        return hr;
    part.SetTranslation(methods[0], methods[1], methods[2], custom[0], custom[1], custom[2], custom[3]);
    // Before the message, so that the window is told once the box fits the new translation.
    part.UpdateBoundingBox(true, true);
    Send(mainWindow_, WM_APP);
    return ReturnBool(result, true);
}

HRESULT CKxScriptPart::setSegment(DISPPARAMS* params, VARIANT* result)
{
    if (ArgumentCount(params) != 9)
        return DISP_E_BADPARAMCOUNT;
    double v[8];
    // The eight numbers are read before the method, so a wrong type among them is an error even
    // for a method that checks none of them.
    for (std::uint32_t i = 1; i < 9; ++i)
        if (FAILED(NumberArg(Argument(params, i), v[i - 1])))
            return DISP_E_TYPEMISMATCH;
    std::int32_t method = 0;
    if (const HRESULT hr = ConvertedI4Within(Argument(params, 0), 0, 4, method); FAILED(hr))
        return hr;
    Part& part = *LivePart();
    // What the method takes is checked: every number for custom values,
    // the angles for the part's box. The arguments run minimum X, Y, Z,
    // maximum X, Y, Z, minimum and maximum A; the value ids minimum X,
    // maximum X, minimum Y, ...
    const int ids[8] = {0, 2, 4, 1, 3, 5, 6, 7};
    // The start index decides what is checked. Method 1 starts at 0 and covers all eight, methods
    // 0 and 2 start at 6 and cover the two angles, and methods 3 and 4 start at 8 and skip the
    // loop. As an example of the mapping, i = 3 is maximum X; ids[3] is 1, which gives value id
    // 1116.
    for (int i = method == 1 ? 0 : method <= 2 ? 6 : 8; i < 8; ++i)
        if (const HRESULT hr = RefuseValues(*project_, &part, {{kValueSegmentMinX + ids[i], v[i]}}); FAILED(hr))
            return hr;
    // The script gets the part's own answer. The box update and the message follow even when that
    // answer is false.
    const bool set = part.SetSegmentRange(method, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
    part.UpdateBoundingBox(true, true);
    Send(mainWindow_, WM_APP);
    return ReturnBool(result, set);
}

HRESULT CKxScriptPart::setAmbientlevel(DISPPARAMS* params, VARIANT* result)
{
    const std::uint32_t count = ArgumentCount(params);
    if (count != 1 && count != 2)
        return DISP_E_BADPARAMCOUNT;
    std::int32_t method = 0;
    if (const HRESULT hr = ConvertedI4Within(Argument(params, 0), 0, 2, method); FAILED(hr))
        return hr;
    double level = 0;
    // The level counts for method 2 alone, which therefore requires it. With methods 0 and 1 a
    // second argument is ignored, whatever its type, and 0 is passed on.
    if (method == 2) {
        if (count != 2)
            return DISP_E_BADPARAMCOUNT;
        if (FAILED(NumberArg(Argument(params, 1), level)))
            return DISP_E_TYPEMISMATCH;
        if (const HRESULT hr = RefuseValues(*project_, LivePart(), {{kValueAmbientLevel, level}}); FAILED(hr))
            return hr;
    }
    LivePart()->SetAmbientLevel(method, level);
    Send(mainWindow_, WM_APP);
    return ReturnBool(result, true);
}

// ---------------------------------------------------------- support blocks

HRESULT CKxScriptPart::BlockOf(const VARIANT& side, BoxSolid*& block) const
{
    std::int32_t number = 0;
    if (const HRESULT hr = ConvertedI4Within(side, 1, 4, number); FAILED(hr))
        return hr;
    // The caller gets a pointer into the part's own blocks, not a copy: writes through it change
    // the part, and it must not be kept beyond the call. Sides count from 1, so 1 is left, 2
    // right, 3 front and 4 back. On failure the pointer is left as it was.
    SupportBlock& blocks = LivePart()->GetSupportBlock();
    BoxSolid* sides[] = {&blocks.Leftbridge, &blocks.Rightbridge, &blocks.Frontbridge, &blocks.Backbridge};
    block = sides[number - 1];
    return S_OK;
}

template <int Id>
HRESULT CKxScriptPart::Block(DISPPARAMS* params, VARIANT* result)
{
    return BlockValue(Id, params, result);
}

HRESULT CKxScriptPart::BlockValue(int id, DISPPARAMS* params, VARIANT* result)
{
    if (ArgumentCount(params) != 1)
        return DISP_E_BADPARAMCOUNT;
    BoxSolid* block = nullptr;
    if (const HRESULT hr = BlockOf(Argument(params, 0), block); FAILED(hr))
        return hr;
    if (id == 1026)
        return ReturnLong(result, block->type);
    // With 1026 already answered, the ids up to 1029 are the sizes: 1028 gives size[1], the Y
    // size. What remains is 1030 to 1032, the centre.
    if (id <= 1029) {
        const double size[] = {block->size.x, block->size.y, block->size.z};
        return ReturnDouble(result, size[id - 1027]);
    }
    // Only a custom block has a centre of its own in machine terms.
    if (!block->Positioned)
        return DISP_E_BADINDEX;
    const Part& part = *LivePart();
    // The transforms work on a copy, so reading a centre does not move the stored block. They undo
    // the two steps at the end of setCustomSupportBlock in reverse order and with opposite signs;
    // a change to one place needs the matching change in the other.
    BoxSolid copy = *block;
    part.TransformBoxSolid(1, copy);
    part.TransformBoxSolidAboutCentre(-1, copy);
    const double centre[] = {copy.centre.x, copy.centre.y, copy.centre.z};
    return ReturnDouble(result, centre[id - 1030]);
}

HRESULT CKxScriptPart::setSupportBlockShape(DISPPARAMS* params, VARIANT* result)
{
    if (ArgumentCount(params) != 2)
        return DISP_E_BADPARAMCOUNT;
    BoxSolid* block = nullptr;
    std::int32_t shape = 0;
    // The shape's type is tested before the side and its range after it, which settles the error a
    // script sees when both arguments are wrong. The block itself is not changed until all three
    // tests have passed.
    if (FAILED(ConvertedI4(Argument(params, 1), shape)))
        return DISP_E_TYPEMISMATCH;
    if (const HRESULT hr = BlockOf(Argument(params, 0), block); FAILED(hr))
        return hr;
    if (shape < 0 || shape > 3)
        return DISP_E_BADINDEX;
    block->SetType(shape);
    LivePart()->UpdateBoundingBox(true, true);
    Send(mainWindow_, WM_APP);
    return ReturnBool(result, true);
}

HRESULT CKxScriptPart::setCustomSupportBlock(DISPPARAMS* params, VARIANT* result)
{
    const std::uint32_t count = ArgumentCount(params);
    // Side and flag, or these two followed by three sizes and three centre coordinates.
    if (count != 2 && count != 8)
        return DISP_E_BADPARAMCOUNT;
    std::int32_t side = 0;
    bool custom = false;
    // Asking for a custom block without its six numbers is reported as a type mismatch, not as a
    // wrong count.
    if (FAILED(ConvertedI4(Argument(params, 0), side)) || FAILED(ExactBool(Argument(params, 1), custom)) ||
        (custom && count == 2))
        return DISP_E_TYPEMISMATCH;
    if (side > 4 || side < 0)
        return DISP_E_BADINDEX;
    double v[6] = {};
    // With the flag false, six further arguments may be present but are not read, and v stays at
    // 0.
    if (custom)
        for (std::uint32_t i = 2; i < 8; ++i)
            if (FAILED(NumberArg(Argument(params, i), v[i - 2])))
                return DISP_E_TYPEMISMATCH;
    // Side 0 names no block. It succeeds without changing anything, but only after the arguments
    // have been checked. It also has to leave before BlockOf, which takes 1 to 4.
    if (side == 0)
        return ReturnBool(result, true);
    Part& part = *LivePart();
    // Each pass checks one axis, its size and its centre: i = 1 checks id 1028 with v[1] and id
    // 1031 with v[4]. All three passes come before the first change to the part.
    for (int i = 0; i < 3; ++i)
        if (const HRESULT hr = RefuseValues(*project_, &part,
                                            {{kValueBlockSizeX + i, v[i]}, {kValueBlockCentreX + i, v[3 + i]}});
            FAILED(hr))
            return hr;
    BoxSolid* block = nullptr;
    // BlockOf takes a script argument, so the converted number is wrapped again. Its result needs
    // no test: side is 1 to 4 by now, and block is therefore set.
    VARIANT sideArgument;
    sideArgument.vt = VT_I4;
    sideArgument.lVal = side;
    BlockOf(sideArgument, block);
    // This mark is what lets getSupportBlockCenterX and its Y and Z fellows answer; with it
    // cleared they return DISP_E_BADINDEX.
    block->Positioned = custom;
    if (!custom) {
        part.UpdateBoundingBox(true, true);
        Send(mainWindow_, WM_APP);
        return ReturnBool(result, true);
    }
    // The type is stored and the blocks are updated before the script's numbers go in, so those
    // numbers are the last thing written to this block. Moving the update below them could let it
    // work over the new size and centre.
    part.StoreSupportBlockType(2);
    part.UpdateSupportBlock(false);
    block->size.Set(v[0], v[1], v[2]);
    Point3D centre(v[3], v[4], v[5]);
    block->Place(centre, 0);
    block->UpdateCentre();
    // From machine terms into the part's own coordinates.
    part.TransformBoxSolidAboutCentre(1, *block);
    // The custom case ends without a box update or a message of its own. updateSupportBlock does
    // both, so a script can set several sides and then call it once.
    part.TransformBoxSolid(-1, *block);
    return ReturnBool(result, true);
}

HRESULT CKxScriptPart::updateSupportBlock(DISPPARAMS*, VARIANT* result)
{
    Part& part = *LivePart();
    // The order matters: the blocks are updated from a current box, and the second box update
    // takes in what the block update changed. The window is told after that.
    part.UpdateBoundingBox(true, true);
    part.UpdateSupportBlock(true);
    part.UpdateBoundingBox(true, true);
    Send(mainWindow_, WM_APP);
    return ReturnBool(result, true);
}

} // namespace kx::KxScript
