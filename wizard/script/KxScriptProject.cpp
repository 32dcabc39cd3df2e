/*
 * Lets a script work on a project: its parts, geometry, calculation, NC output and numbered
 * values. A call comes in through Invoke, which refuses it without a project and, except for one
 * query, waits for running calculations; the base class then finds the handler in the member
 * table. Handlers check their arguments, act on the project or on the model it holds, and send
 * messages to the main window so that it follows the change. Numbered values go through the
 * project's value methods, whose error codes are turned into HRESULTs or, by the setProjectValue
 * members, handed to the script as numbers.
 */
#include "wizard/script/KxScriptProject.h"

#include <limits>

#include "calc/CalculationDriver.h"
#include "common/MessageTarget.h"
#include "files/File_NCProgram.h"
#include "geometry/File_Geometry.h"
#include "kernel/Project.h"
#include "model/KxProject.h"
#include "model/Operation_Base.h"
#include "model/Part.h"
#include "wizard/script/KxObjectModelFactory.h"
#include "wizard/script/KxScriptCollections.h"
#include "wizard/script/KxScriptPart.h"

namespace kx::KxScript {

namespace {

// This id and the next three are also the dispatch ids of numberOfParts, activePartIndex, fileName
// and fileTitle in the member table.
constexpr int kValuePartCount = 2001;
constexpr int kValueActivePart = 2010;
constexpr int kValueFileName = 2020;
constexpr int kValueFileTitle = 2021;
// The three ids whose string value names a file; setProjectValueString resolves the name for these
// before passing it on.
constexpr int kValueSegmentOutlineFile = 24;
constexpr int kValueDrawingFile = 155;
constexpr int kValueBitmapFile = 200;
// A dispatch id of the project object, not of this one, although the member table has a row with
// the same number.
constexpr DISPID kProjectPartSetGraphicaly = 104;
// Must stay equal to the id in the isCalculating row of the member table, as Invoke recognises the
// query by this number alone.
constexpr int kIsCalculatingId = 109;

} // namespace

#define KX_GET(name) Handler<&CKxScriptProject::name>
// A row gives the script name, dispatch id, argument types, result type, the handler for reading
// or calling and, for writable properties, a second handler. Rows are not sorted by id, and
// kEndOfMembers must stay last. kActs stands on the rows that declare no arguments and yet do
// something, which sets them apart from plain reads such as activePart.
constexpr SCRIPTMEMBER CKxScriptProject::kMembers[] = {
    {"parts", 1, "\x83", VT_DISPATCH, KX_GET(parts), nullptr, 0},
    {"activePart", 2, nullptr, VT_DISPATCH, KX_GET(activePart), nullptr, 0},
    {"isGeometryPresent", 4, nullptr, VT_BOOL, KX_GET(isGeometryPresent), nullptr, 0},
    {"calculateToolpaths", 6, nullptr, VT_BOOL, KX_GET(calculateToolpaths), nullptr, 0, kActs},
    {"writeNCProgram", 7, "\x88", VT_BOOL, KX_GET(writeNCProgram), nullptr, 0},
    {"loadGeometry", 33, "\x0B\x0E", VT_BOOL, KX_GET(loadGeometry), nullptr, 0},
    {"calculateAllToolpaths", 86, nullptr, VT_BOOL, KX_GET(calculateAllToolpaths), nullptr, 0, kActs},
    {"getProjectValueInt", 91, "\x02\x02\x03", VT_I4, KX_GET(getProjectValueInt), nullptr, 0},
    {"getProjectValueDouble", 92, "\x02\x02\x03", VT_R8, KX_GET(getProjectValueDouble), nullptr, 0},
    {"getProjectValueString", 93, "\x02\x02\x03", VT_BSTR, KX_GET(getProjectValueString), nullptr, 0},
    {"setProjectValueInt", 94, "\x02\x02\x03\x03", VT_I4, KX_GET(setProjectValueInt), nullptr, 0},
    {"setProjectValueDouble", 95, "\x02\x02\x03\x05", VT_I4, KX_GET(setProjectValueDouble), nullptr, 0},
    {"setProjectValueString", 96, "\x02\x02\x03\x0E", VT_I4, KX_GET(setProjectValueString), nullptr, 0},
    {"geometryInformationVisible", 103, nullptr, VT_BOOL, KX_GET(getGeometryInformationVisible),
     KX_GET(setGeometryInformationVisible), 0},
    {"partSetGraphicaly", 104, nullptr, VT_BOOL, KX_GET(partSetGraphicaly), nullptr, 0, kActs},
    {"isCalculating", 109, nullptr, VT_BOOL, KX_GET(isCalculating), nullptr, 0},
    {"activePageGeometryInfoDlg", 300, nullptr, VT_I4, KX_GET(getActivePageGeometryInfoDlg),
     KX_GET(setActivePageGeometryInfoDlg), 0},
    {"numberOfParts", 2001, nullptr, VT_I4, KX_GET(getNumberOfParts), KX_GET(setNumberOfParts), 0},
    {"activePartIndex", 2010, nullptr, VT_I4, KX_GET(getActivePartIndex), KX_GET(setActivePartIndex), 0},
    {"fileName", 2020, nullptr, VT_BSTR, KX_GET(fileName), nullptr, 0},
    {"fileTitle", 2021, nullptr, VT_BSTR, KX_GET(fileTitle), nullptr, 0},
    {"copyPart", 200, nullptr, VT_BOOL, KX_GET(copyPart), nullptr, 0, kActs},
    {"movePart", 201, "\x03\x03", VT_BOOL, KX_GET(movePart), nullptr, 0},
    {"addPart", 202, nullptr, VT_BOOL, KX_GET(addPart), nullptr, 0, kActs},
    {"removePart", 203, "\x03", VT_BOOL, KX_GET(removePart), nullptr, 0},
    {"updateScreen", 204, nullptr, VT_BOOL, KX_GET(updateScreen), nullptr, 0, kActs},
    {"geometryFilePath", 205, nullptr, VT_BSTR, KX_GET(geometryFilePath), nullptr, 0},
    kEndOfMembers,
};
#undef KX_GET

SCRIPTMEMBERTABLE CKxScriptProject::MemberTable()
{
    // The count is worked out from the table at compile time, so a new row needs no number changed
    // here.
    static constexpr int count = CountMembers(kMembers);
    return {kMembers, count};
}

CKxScriptProject::CKxScriptProject(CKxObjectModelFactory& factory, IMessageTarget* mainWindow, CProject* project)
    : CKxScriptModelBase(factory), project_(project), mainWindow_(mainWindow)
{
}

HRESULT CKxScriptProject::GetIDsOfNames(const IID& iid, const char* const* names, std::uint32_t count, LCID lcid,
                                        DISPID* ids)
{
    // Without a project even the lookup of names is refused, the same answer Invoke gives.
    if (!project_)
        return DISP_E_BADCALLEE;
    return CKxScriptModelBase::GetIDsOfNames(iid, names, count, lcid, ids);
}

HRESULT CKxScriptProject::Invoke(DISPID id, const IID& iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                                 VARIANT* result, EXCEPINFO* exception, std::uint32_t* argumentError)
{
    // Several handlers, isGeometryPresent among them, use project_ without testing it and rely on
    // this check.
    if (!project_)
        return DISP_E_BADCALLEE;
    // A calculation the main program started on a worker ends before a
    // script reads or changes the model under it; asking whether one runs
    // must not wait for it.
    if (id != kIsCalculatingId)
        WaitForCalculationWorkers();
    return CKxScriptModelBase::Invoke(id, iid, lcid, flags, params, result, exception, argumentError);
}

KxProject* CKxScriptProject::Model() const
{
    // Null without a project and also when the project has no model. Handlers that work on parts
    // turn this into DISP_E_BADCALLEE.
    return project_ ? project_->ModelProject() : nullptr;
}

int CKxScriptProject::ActiveView() const
{
    // The main window's answer to the message is the view number. Callers make sure that there is
    // a main window before they ask.
    return static_cast<int>(Send(mainWindow_, WM_APP + 1));
}

void CKxScriptProject::Refill() const
{
    // The order is fixed: WM_APP + 3 first, then the redraw. Members that need only one of the two
    // send it themselves, as calculateToolpaths does with WM_APP.
    Send(mainWindow_, WM_APP + 3);
    Send(mainWindow_, WM_APP);
}

HRESULT CKxScriptProject::ReadInt(int id, std::int32_t& value) const
{
    // Values of the whole project are asked for with part 0 and operation 0.
    return HResultFromValueError(project_->GetProjectValueInt(0, 0, id, &value));
}

HRESULT CKxScriptProject::ReadString(int id, VARIANT* result) const
{
    BSTR text = nullptr;
    const HRESULT hr = HResultFromValueError(project_->GetProjectValueString(0, 0, id, &text));
    // The string is freed on this path in case the failed call had set one; SysFreeString accepts
    // null. On success it goes to ReturnBstr and is not freed here.
    if (FAILED(hr)) {
        SysFreeString(text);
        return hr;
    }
    return ReturnBstr(result, text);
}

// ---------------------------------------------------------------- parts

HRESULT CKxScriptProject::parts(DISPPARAMS* params, VARIANT* result)
{
    // Works like operations() of the part object: no argument gives the collection, one argument
    // gives a part by index or, if the key does not convert, by name.
    KxProject* model = Model();
    if (!model || !mainWindow_)
        return DISP_E_BADCALLEE;
    const std::uint32_t count = ArgumentCount(params);
    if (count == 0)
        return ReturnObject(result, factory_.GetPartsCollection());
    if (count > 1)
        return DISP_E_BADPARAMCOUNT;
    std::int32_t parts = 0;
    if (const HRESULT hr = ReadInt(kValuePartCount, parts); FAILED(hr))
        return hr;
    const VARIANT& key = Argument(params, 0);
    std::int32_t index = -1;
    if (SUCCEEDED(ConvertedI4(key, index))) {
        if (index < 0 || index >= parts)
            return DISP_E_BADINDEX;
    } else if (key.vt == VT_BSTR) {
        const std::string_view name = BstrView(key.bstrVal);
        // The search runs from the last part down and stops at the first hit, so of several parts
        // with one name the last is returned: for A, B, A it is index 2.
        for (int i = parts - 1; i >= 0 && index < 0; --i)
            if (model->GetPart(i)->GetName() == name)
                index = i;
        if (index < 0)
            return DISP_E_UNKNOWNNAME;
    } else {
        return DISP_E_TYPEMISMATCH;
    }
    return ReturnObject(result, factory_.GetPartWrapper(model->GetPart(index)));
}

HRESULT CKxScriptProject::activePart(DISPPARAMS*, VARIANT* result)
{
    KxProject* model = Model();
    if (!model || !mainWindow_)
        return DISP_E_BADCALLEE;
    // The model is asked for its active part only when it has parts. An empty project gives a null
    // object and not an error.
    Part* part = model->GetPartCount() > 0 ? model->GetActivePart() : nullptr;
    return ReturnObject(result, part ? factory_.GetPartWrapper(part) : nullptr);
}

// Serves both addPart and copyPart. The new part gets the active part's machine and the cutter of
// its last operation; a copy then takes over the active part's contents as well.
HRESULT CKxScriptProject::AppendPart(bool copy, VARIANT* result)
{
    KxProject* model = Model();
    if (!model || !mainWindow_)
        return DISP_E_BADCALLEE;
    // A part without operations has no last one: that throws, and the
    // caller gets the dispatch base's exception result, nothing added.
    Part& source = *model->GetActivePart();
    Operation_Base* last = source.GetLastOperation();
    // Machine, last operation and cutter are checked before AddPart, so a refusal leaves the
    // project as it was.
    if (!source.GetMachine() || !last || !last->GetCutter())
        return DISP_E_EXCEPTION;
    model->AddPart(source.GetMachine(), last->GetCutter());
    if (copy) {
        // After AddPart the new part is the active one, which is how it is found here. source was
        // fetched before that call and so still means the part to copy from.
        Part& made = *model->GetActivePart();
        made.CopyFrom(source, true);
        std::string name = made.GetName();
        // The copy still bears its source's name, so the first free
        // number follows it.
        model->MakeUniquePartName(name);
        made.SetName(name);
        // The box is worked out after CopyFrom, since before it the part did not yet have the
        // copied contents.
        made.UpdateBoundingBox(true, true);
        made.SetSelectWhenPlaced(true);
    }
    Refill();
    return ReturnBool(result, true);
}

HRESULT CKxScriptProject::copyPart(DISPPARAMS*, VARIANT* result)
{
    return AppendPart(true, result);
}

HRESULT CKxScriptProject::addPart(DISPPARAMS*, VARIANT* result)
{
    return AppendPart(false, result);
}

HRESULT CKxScriptProject::movePart(DISPPARAMS* params, VARIANT* result)
{
    KxProject* model = Model();
    if (!model || !mainWindow_)
        return DISP_E_BADCALLEE;
    if (ArgumentCount(params) != 2)
        return DISP_E_BADPARAMCOUNT;
    std::int32_t from = 0;
    std::int32_t to = 0;
    // Both arguments must convert before either is compared with the number of parts, so a type
    // mismatch is reported ahead of a bad index.
    if (FAILED(ConvertedI4(Argument(params, 0), from)) || FAILED(ConvertedI4(Argument(params, 1), to)))
        return DISP_E_TYPEMISMATCH;
    const int count = model->GetPartCount();
    // The target must be the place of an existing part: with three parts 0 to 2 are accepted, and
    // 3 does not mean the end of the list.
    if (from < 0 || from >= count || to < 0 || to >= count)
        return DISP_E_BADINDEX;
    // MovePart's own answer goes back to the script; the window is refreshed whether or not the
    // part moved.
    const bool moved = model->MovePart(from, to);
    Refill();
    return ReturnBool(result, moved);
}

HRESULT CKxScriptProject::removePart(DISPPARAMS* params, VARIANT* result)
{
    KxProject* model = Model();
    if (!model || !mainWindow_)
        return DISP_E_BADCALLEE;
    if (ArgumentCount(params) != 1)
        return DISP_E_BADPARAMCOUNT;
    std::int32_t index = 0;
    // With no parts the range is 0 to -1, which holds no index, so RemovePart is not reached.
    if (const HRESULT hr = ConvertedI4Within(Argument(params, 0), 0, model->GetPartCount() - 1, index); FAILED(hr))
        return hr;
    model->RemovePart(index);
    Refill();
    return ReturnBool(result, true);
}

HRESULT CKxScriptProject::updateScreen(DISPPARAMS*, VARIANT* result)
{
    // Only the window is needed here, so the member does not ask for a model as the part members
    // do.
    if (!mainWindow_)
        return DISP_E_BADCALLEE;
    Refill();
    return ReturnBool(result, true);
}

// ----------------------------------------------------- geometry, calculation

HRESULT CKxScriptProject::isGeometryPresent(DISPPARAMS*, VARIANT* result)
{
    return ReturnBool(result, project_->IsGeometryPresent());
}

HRESULT CKxScriptProject::isCalculating(DISPPARAMS*, VARIANT* result)
{
    // Invoke does not wait before this query, so it can be answered while a calculation still
    // runs.
    return ReturnBool(result, project_->IsCalculating());
}

HRESULT CKxScriptProject::loadGeometry(DISPPARAMS* params, VARIANT* result)
{
    if (ArgumentCount(params) != 2)
        return DISP_E_BADPARAMCOUNT;
    bool add = false;
    std::string file;
    // The flag and the file name are both checked before the project is touched.
    if (FAILED(ExactBool(Argument(params, 0), add)) || FAILED(ExactString(Argument(params, 1), file)))
        return DISP_E_TYPEMISMATCH;
    // ScriptFilePath is applied first, so a relative name is taken from the script's folder.
    const bool loaded = project_->LoadGeometry(add, factory_.ScriptFilePath(file));
    // Geometry can be loaded without a main window; only the refresh is left out then. A failed
    // load sends no message from here.
    if (loaded && mainWindow_)
        Refill();
    return ReturnBool(result, loaded);
}

HRESULT CKxScriptProject::calculateToolpaths(DISPPARAMS*, VARIANT* result)
{
    if (!Model() || !mainWindow_)
        return DISP_E_BADCALLEE;
    // The view is asked for before the calculation starts, so the whole calculation uses the one
    // that was active at the call.
    const int view = ActiveView();
    bool calculated = false;
    {
        // The result is there when the member returns, so the script's
        // next member never changes the model under a running worker.
        SynchronousCalculation inline_;
        calculated = project_->CalculateToolpaths(view);
    }
    // Sent after the block has ended the synchronous mode, and also when the calculation answered
    // false.
    Send(mainWindow_, WM_APP);
    return ReturnBool(result, calculated);
}

HRESULT CKxScriptProject::calculateAllToolpaths(DISPPARAMS*, VARIANT* result)
{
    if (!Model() || !mainWindow_)
        return DISP_E_BADCALLEE;
    // The view is passed on as in calculateToolpaths, and the redraw follows whatever the answer
    // is.
    const bool calculated = project_->CalculateAllToolpaths(ActiveView());
    Send(mainWindow_, WM_APP);
    return ReturnBool(result, calculated);
}

HRESULT CKxScriptProject::writeNCProgram(DISPPARAMS* params, VARIANT* result)
{
    KxProject* model = Model();
    if (!model || !mainWindow_)
        return DISP_E_BADCALLEE;
    // The work sits in a lambda so that each of its returns, including those for bad arguments,
    // still reaches the message sent below.
    const auto write = [&]() -> HRESULT {
        const std::uint32_t count = ArgumentCount(params);
        // Without a file name the project's own WriteNCProgram does the work for the active view;
        // the steps below are for a name given by the script.
        if (count == 0)
            return ReturnBool(result, project_->WriteNCProgram(ActiveView()));
        if (count > 1)
            return DISP_E_BADPARAMCOUNT;
        std::string file;
        if (FAILED(ExactString(Argument(params, 0), file)))
            return DISP_E_TYPEMISMATCH;
        const int view = ActiveView();
        // Lives to the end of the lambda and so covers both the calculation and the writing. The
        // toolpaths must be finished before the active part writes them.
        SynchronousCalculation inline_;
        // If the calculation fails, the script gets false and no file is written.
        if (!project_->CalculateToolpaths(view))
            return ReturnBool(result, false);
        // Of the results the part can return, only kWritten counts as true for the script.
        return ReturnBool(result, model->GetActivePart()->WriteNCProgram(factory_.ScriptFilePath(file), view, true) ==
                                      File_NCProgram::kWritten);
    };
    const HRESULT hr = write();
    Send(mainWindow_, WM_APP + 3);
    return hr;
}

HRESULT CKxScriptProject::partSetGraphicaly(DISPPARAMS*, VARIANT* result)
{
    // The project object's own method, whatever it answers.
    DISPPARAMS none{};
    // The answer is received only to be cleared. The script gets true when the call itself
    // succeeded and the HRESULT when it failed.
    VARIANT answer;
    const HRESULT hr = project_->Invoke(kProjectPartSetGraphicaly, IID_NULL, 0, DISPATCH_METHOD, &none, &answer,
                                        nullptr, nullptr);
    VariantClear(&answer);
    if (FAILED(hr))
        return hr;
    return ReturnBool(result, true);
}

// ------------------------------------------------------------- value ids

HRESULT CKxScriptProject::ValueIndexes(DISPPARAMS* params, std::uint32_t count, std::int16_t& part,
                                       std::int16_t& operation, std::int32_t& id) const
{
    // count is 3 for the getters and 4 for the setters. The first three arguments are part,
    // operation and value id; a setter converts the fourth itself.
    if (ArgumentCount(params) != count)
        return DISP_E_BADPARAMCOUNT;
    std::int32_t values[3] = {};
    for (std::uint32_t i = 0; i < 3; ++i)
        if (FAILED(ConvertedI4(Argument(params, i), values[i])))
            return DISP_E_TYPEMISMATCH;
    // Negative numbers are refused for the indexes and for the id alike. An upper limit is set
    // below for the two indexes only, as the id stays 32 bits wide.
    for (std::int32_t value : values)
        if (value < 0)
            return DISP_E_BADINDEX;
    // The value methods take 16-bit indexes: a larger one must not wrap
    // round to another part or operation.
    if (values[0] > std::numeric_limits<std::int16_t>::max() || values[1] > std::numeric_limits<std::int16_t>::max())
        return DISP_E_BADINDEX;
    // The casts keep the value now, since 32767 is the largest index that gets here. Unchecked,
    // 65537 would become 1.
    part = static_cast<std::int16_t>(values[0]);
    operation = static_cast<std::int16_t>(values[1]);
    id = values[2];
    return S_OK;
}

HRESULT CKxScriptProject::getProjectValueInt(DISPPARAMS* params, VARIANT* result)
{
    std::int16_t part, operation;
    std::int32_t id;
    if (const HRESULT hr = ValueIndexes(params, 3, part, operation, id); FAILED(hr))
        return hr;
    std::int32_t value = -1;
    const int error = project_->GetProjectValueInt(part, operation, id, &value);
    // The result is filled on an error too, with -1, and the error code decides the HRESULT. A
    // real value of -1 can be told from a failure only by that HRESULT.
    ReturnLong(result, error == 0 ? value : -1);
    return HResultFromValueError(error);
}

HRESULT CKxScriptProject::getProjectValueDouble(DISPPARAMS* params, VARIANT* result)
{
    std::int16_t part, operation;
    std::int32_t id;
    if (const HRESULT hr = ValueIndexes(params, 3, part, operation, id); FAILED(hr))
        return hr;
    double value = 0;
    const int error = project_->GetProjectValueDouble(part, operation, id, &value);
    // On an error the result is 0.0, whatever the project left in value; the HRESULT tells this
    // from a real zero.
    ReturnDouble(result, error == 0 ? value : 0.0);
    return HResultFromValueError(error);
}

HRESULT CKxScriptProject::getProjectValueString(DISPPARAMS* params, VARIANT* result)
{
    std::int16_t part, operation;
    std::int32_t id;
    if (const HRESULT hr = ValueIndexes(params, 3, part, operation, id); FAILED(hr))
        return hr;
    BSTR value = nullptr;
    const int error = project_->GetProjectValueString(part, operation, id, &value);
    // A string set by a failing call is freed and replaced by null, so the script does not get a
    // half-made value along with the error.
    if (error != 0) {
        SysFreeString(value);
        value = nullptr;
    }
    ReturnBstr(result, value);
    return HResultFromValueError(error);
}

HRESULT CKxScriptProject::setProjectValueInt(DISPPARAMS* params, VARIANT* result)
{
    std::int16_t part, operation;
    std::int32_t id, value;
    if (const HRESULT hr = ValueIndexes(params, 4, part, operation, id); FAILED(hr))
        return hr;
    if (FAILED(ConvertedI4(Argument(params, 3), value)))
        return DISP_E_TYPEMISMATCH;
    // Unlike in the getters, the project's error code is the number the script receives, 0 for
    // success. A failure HRESULT for the arguments comes only from the checks above.
    return ReturnLong(result, project_->SetProjectValueInt(part, operation, id, value));
}

HRESULT CKxScriptProject::setProjectValueDouble(DISPPARAMS* params, VARIANT* result)
{
    std::int16_t part, operation;
    std::int32_t id;
    double value = 0;
    if (const HRESULT hr = ValueIndexes(params, 4, part, operation, id); FAILED(hr))
        return hr;
    if (FAILED(NumberArg(Argument(params, 3), value)))
        return DISP_E_TYPEMISMATCH;
    return ReturnLong(result, project_->SetProjectValueDouble(part, operation, id, value));
}

HRESULT CKxScriptProject::setProjectValueString(DISPPARAMS* params, VARIANT* result)
{
    std::int16_t part, operation;
    std::int32_t id;
    if (const HRESULT hr = ValueIndexes(params, 4, part, operation, id); FAILED(hr))
        return hr;
    const VARIANT& value = Argument(params, 3);
    // The string is taken as it is: a number is not converted to text but refused.
    if (value.vt != VT_BSTR)
        return DISP_E_TYPEMISMATCH;
    // The values that name a file (a segment outline, a 2D drawing, a
    // bitmap) take a relative name from the script's folder, as
    // loadGeometry does.
    if (id == kValueSegmentOutlineFile || id == kValueDrawingFile || id == kValueBitmapFile) {
        // A null BSTR counts as an empty string in COM, so it is turned into an empty name before
        // the path is formed.
        const std::string named(value.bstrVal ? BstrView(value.bstrVal) : std::string_view{});
        // The resolved path is a new string that belongs to this method, so it is freed after the
        // call, whether or not the project accepted it.
        BSTR text = SysAllocString(factory_.ScriptFilePath(named));
        const std::int32_t error = project_->SetProjectValueString(part, operation, id, &text);
        SysFreeString(text);
        return ReturnLong(result, error);
    }
    // Other values pass the script's own string without a copy. It belongs to the argument and so
    // is not freed here.
    BSTR text = value.bstrVal;
    return ReturnLong(result, project_->SetProjectValueString(part, operation, id, &text));
}

HRESULT CKxScriptProject::ReadIntValue(int id, VARIANT* result) const
{
    std::int32_t value = 0;
    const HRESULT hr = ReadInt(id, value);
    // The result is written only when the read succeeded, unlike in getProjectValueInt, which also
    // fills it on an error.
    return FAILED(hr) ? hr : ReturnLong(result, value);
}

HRESULT CKxScriptProject::WriteIntValue(int id, DISPPARAMS* params, bool redraw) const
{
    if (ArgumentCount(params) != 1)
        return DISP_E_BADPARAMCOUNT;
    std::int32_t value = 0;
    if (FAILED(ConvertedI4(Argument(params, 0), value)))
        return DISP_E_TYPEMISMATCH;
    const int error = project_->SetProjectValueInt(0, 0, id, value);
    // The window hears only of a write the project accepted. redraw adds WM_APP for values that
    // change what is drawn.
    if (error == 0) {
        Send(mainWindow_, WM_APP + 3);
        if (redraw)
            Send(mainWindow_, WM_APP);
    }
    return HResultFromValueError(error);
}

HRESULT CKxScriptProject::getNumberOfParts(DISPPARAMS*, VARIANT* result)
{
    return ReadIntValue(kValuePartCount, result);
}

HRESULT CKxScriptProject::setNumberOfParts(DISPPARAMS* params, VARIANT*)
{
    // No redraw is asked for here, so an accepted write sends WM_APP + 3 alone.
    return WriteIntValue(kValuePartCount, params, false);
}

HRESULT CKxScriptProject::getActivePartIndex(DISPPARAMS*, VARIANT* result)
{
    return ReadIntValue(kValueActivePart, result);
}

HRESULT CKxScriptProject::setActivePartIndex(DISPPARAMS* params, VARIANT*)
{
    // Asks for the redraw too, since the views have to show the newly active part.
    return WriteIntValue(kValueActivePart, params, true);
}

HRESULT CKxScriptProject::fileName(DISPPARAMS*, VARIANT* result)
{
    return ReadString(kValueFileName, result);
}

HRESULT CKxScriptProject::fileTitle(DISPPARAMS*, VARIANT* result)
{
    return ReadString(kValueFileTitle, result);
}

HRESULT CKxScriptProject::geometryFilePath(DISPPARAMS*, VARIANT* result)
{
    KxProject* model = Model();
    if (!model)
        return DISP_E_BADCALLEE;
    const File_Geometry* file = model->GetGeometryFile();
    // A project without a geometry file gives an empty string, not an error.
    return ReturnString(result, file ? file->GetFilePath() : std::string());
}

// ------------------------------------------------- geometry information

HRESULT CKxScriptProject::getGeometryInformationVisible(DISPPARAMS*, VARIANT* result)
{
    return ReturnBool(result, project_->IsGeometryInformationVisible());
}

HRESULT CKxScriptProject::setGeometryInformationVisible(DISPPARAMS* params, VARIANT*)
{
    if (ArgumentCount(params) != 1)
        return DISP_E_BADPARAMCOUNT;
    const VARIANT& value = Argument(params, 0);
    // No conversion is made: an integer 1 is refused, and the value must be a real VARIANT
    // boolean.
    if (value.vt != VT_BOOL)
        return DISP_E_TYPEMISMATCH;
    const bool visible = project_->IsGeometryInformationVisible();
    // The project offers only a toggle, so it is called just when the wanted state differs from
    // the present one. Writing true while the information is shown does nothing; without the
    // comparison it would hide it.
    if ((visible && value.boolVal == VARIANT_FALSE) || (!visible && value.boolVal == VARIANT_TRUE))
        project_->ShowHideGeometryInformation();
    return S_OK;
}

HRESULT CKxScriptProject::getActivePageGeometryInfoDlg(DISPPARAMS*, VARIANT* result)
{
    return ReturnLong(result, project_->GetGeometryInfoPage());
}

HRESULT CKxScriptProject::setActivePageGeometryInfoDlg(DISPPARAMS* params, VARIANT*)
{
    if (ArgumentCount(params) != 1)
        return DISP_E_BADPARAMCOUNT;
    std::int32_t page = 0;
    // Pages 0 to 4 are accepted, so 5 is refused here and the project keeps its page.
    if (const HRESULT hr = ConvertedI4Within(Argument(params, 0), 0, 4, page); FAILED(hr))
        return hr;
    project_->SetGeometryInfoPage(page);
    return S_OK;
}

} // namespace kx::KxScript
