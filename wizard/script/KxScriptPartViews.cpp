// The part object's members that reach its operations and its four views.
#include "common/MessageTarget.h"
#include "kernel/Project.h"
#include "model/Drawing.h"
#include "model/Drawing_Scene.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Operation_Base.h"
#include "model/Part.h"
#include "wizard/script/KxObjectModelFactory.h"
#include "wizard/script/KxScriptCollections.h"
#include "wizard/script/KxScriptOperation.h"
#include "wizard/script/KxScriptPart.h"

namespace kx::KxScript {

namespace {

// The id under which the project answers how many operations a part has. operations() asks for it
// through the value methods, so an error there reaches the script as an HRESULT.
constexpr int kValueOperationCount = 1006;

// Converted integer arguments from first on; DISP_E_TYPEMISMATCH when one
// does not convert.
template <std::size_t N>
HRESULT ConvertedI4s(DISPPARAMS* params, std::int32_t (&values)[N], std::uint32_t first = 0)
{
    // N is the size of the caller's array and fixes how many arguments are read: with two values
    // and first = 0 these are arguments 0 and 1. The loop does not look at the argument count, so
    // the caller checks it beforehand.
    for (std::size_t i = 0; i < N; ++i)
        if (FAILED(ConvertedI4(Argument(params, first + static_cast<std::uint32_t>(i)), values[i])))
            return DISP_E_TYPEMISMATCH;
    return S_OK;
}

} // namespace

// ------------------------------------------------------------ operations

HRESULT CKxScriptPart::operations(DISPPARAMS* params, VARIANT* result)
{
    // Without an argument the script gets the collection of operations, with one a single
    // operation. The key is tried as an index first and as a name only if it does not convert, so
    // a key that converts is never looked up by name.
    Part* part = LivePart();
    const std::uint32_t count = ArgumentCount(params);
    if (count == 0)
        return ReturnObject(result, factory_.GetOperationsWrapper(part));
    if (count > 1)
        return DISP_E_BADPARAMCOUNT;
    std::int32_t operations = 0;
    if (const int error = project_->GetProjectValueInt(Index(), 0, kValueOperationCount, &operations))
        return HResultFromValueError(error);
    const VARIANT& key = Argument(params, 0);
    std::int32_t index = -1;
    if (SUCCEEDED(ConvertedI4(key, index))) {
        if (index < 0 || index >= operations)
            return DISP_E_BADINDEX;
    } else if (key.vt == VT_BSTR) {
        const std::string_view name = BstrView(key.bstrVal);
        // Searching from the end and stopping at the first hit makes the last of several equal
        // names win: for A, B, A the name A gives index 2. The loop needs index to be still -1
        // after the failed conversion.
        for (int i = operations - 1; i >= 0 && index < 0; --i)
            if (part->GetOperation(i)->GetName() == name)
                index = i;
        if (index < 0)
            return DISP_E_UNKNOWNNAME;
    } else {
        return DISP_E_TYPEMISMATCH;
    }
    return ReturnObject(result, factory_.GetOperationWrapper(part, part->GetOperation(index)));
}

HRESULT CKxScriptPart::AddOperation(int kind, VARIANT* result)
{
    Part& part = *LivePart();
    // A part without operations has none to take the cutter from: that
    // throws, and the dispatch base answers for it, nothing added.
    Operation_Base* last = part.GetLastOperation();
    Operation_Base* made = nullptr;
    switch (kind) {
    // The last operation and its cutter are tested before anything is added, so this refusal
    // leaves the part as it was.
    case OperationKind_3D:
        if (!last || !last->GetCutter())
            return DISP_E_EXCEPTION;
        made = part.AddOperation3D(last->GetCutter());
        break;
    case OperationKind_2D: made = part.AddOperation2D(last->GetCutter()); break;
    default: made = part.AddOperationBitmap(last->GetCutter()); break;
    }
    // The main window is refreshed even when no operation was made; the script learns the outcome
    // from the returned boolean.
    Refill();
    return ReturnBool(result, made != nullptr);
}

HRESULT CKxScriptPart::addOperation(DISPPARAMS*, VARIANT* result)
{
    return AddOperation(OperationKind_3D, result);
}

HRESULT CKxScriptPart::add2DOperation(DISPPARAMS*, VARIANT* result)
{
    return AddOperation(OperationKind_2D, result);
}

HRESULT CKxScriptPart::addBitmapOperation(DISPPARAMS*, VARIANT* result)
{
    return AddOperation(OperationKind_Bitmap, result);
}

HRESULT CKxScriptPart::OperationIndex(DISPPARAMS* params, std::int32_t& index) const
{
    if (ArgumentCount(params) != 1)
        return DISP_E_BADPARAMCOUNT;
    // A part without operations gives the range 0 to -1, which holds no index. Callers may
    // therefore pass the index to the part without testing it again.
    return ConvertedI4Within(Argument(params, 0), 0, LivePart()->GetNumberOfOperations() - 1, index);
}

// Copies in two steps: a new operation of the source's kind is added with the source's cutter,
// then CopyFrom fills it from the source.
HRESULT CKxScriptPart::copyOperation(DISPPARAMS* params, VARIANT* result)
{
    std::int32_t index = 0;
    if (const HRESULT hr = OperationIndex(params, index); FAILED(hr))
        return hr;
    Part& part = *LivePart();
    Operation_Base* source = part.GetOperation(index);
    // The cutter is needed to make the new operation, so a source without one is refused before
    // the part changes.
    if (!source->GetCutter())
        return DISP_E_EXCEPTION;
    Operation_Base* copy = nullptr;
    switch (source->GetKind()) {
    case OperationKind_2D: copy = part.AddOperation2D(source->GetCutter()); break;
    case OperationKind_3D: copy = part.AddOperation3D(source->GetCutter()); break;
    case OperationKind_Bitmap: copy = part.AddOperationBitmap(source->GetCutter()); break;
    default: return ReturnBool(result, false);
    }
    // CopyFrom gets the source through a base reference, so the kind and the dynamic type must
    // both match before contents are copied. Otherwise the script gets false.
    if (!copy || copy->GetKind() != source->GetKind() || typeid(*copy) != typeid(*source))
        return ReturnBool(result, false);
    copy->CopyFrom(*source);
    Refill();
    return ReturnBool(result, true);
}

HRESULT CKxScriptPart::moveOperation(DISPPARAMS* params, VARIANT* result)
{
    if (ArgumentCount(params) != 2)
        return DISP_E_BADPARAMCOUNT;
    std::int32_t indexes[2];
    // Both arguments are converted before either is compared with the count. With three
    // operations, 99 and an argument that does not convert give a type mismatch, not a bad index.
    if (FAILED(ConvertedI4s(params, indexes)))
        return DISP_E_TYPEMISMATCH;
    Part& part = *LivePart();
    const int count = part.GetNumberOfOperations();
    // Both indexes must name existing operations: with three operations 0 to 2 pass and 3 does
    // not. Two equal indexes also pass and reach SwapOperations.
    for (std::int32_t index : indexes)
        if (index < 0 || index >= count)
            return DISP_E_BADINDEX;
    part.SwapOperations(indexes[0], indexes[1]);
    Refill();
    return ReturnBool(result, true);
}

HRESULT CKxScriptPart::removeOperation(DISPPARAMS* params, VARIANT* result)
{
    std::int32_t index = 0;
    if (const HRESULT hr = OperationIndex(params, index); FAILED(hr))
        return hr;
    Part& part = *LivePart();
    // The operation leaves its chain first, so no predecessor keeps a
    // link to it.
    part.DeleteOperation(index, true);
    Refill();
    return ReturnBool(result, true);
}

// ----------------------------------------------------------------- views

HRESULT CKxScriptPart::SceneOf(const VARIANT& view, Drawing_Scene*& scene) const
{
    std::int32_t index = 0;
    if (FAILED(ConvertedI4(view, index)))
        return DISP_E_TYPEMISMATCH;
    // The range is tested before the part is asked, and a missing scene is answered like an index
    // out of range. On success scene is therefore never null.
    scene = index >= 0 && index < Part::kSceneCount ? LivePart()->GetDrawingScene(index) : nullptr;
    return scene ? S_OK : DISP_E_BADINDEX;
}

HRESULT CKxScriptPart::setWindowLayout(DISPPARAMS* params, VARIANT* result)
{
    if (ArgumentCount(params) != 1)
        return DISP_E_BADPARAMCOUNT;
    std::int32_t layout[1];
    if (FAILED(ConvertedI4s(params, layout)))
        return DISP_E_TYPEMISMATCH;
    // Six layout codes, 0 to 5, are accepted. As negative values are stopped here, the cast to
    // unsigned in the message below cannot turn one into a huge number.
    if (layout[0] < 0 || layout[0] > 5)
        return DISP_E_BADINDEX;
    // The part takes the layout before the main window is told, so a handler that reads the part
    // finds the new value. The second message carries the layout itself.
    LivePart()->SetWindowLayout(layout[0]);
    Send(mainWindow_, WM_APP);
    Send(mainWindow_, WM_APP + 4, static_cast<std::uint64_t>(layout[0]));
    return ReturnBool(result, true);
}

HRESULT CKxScriptPart::showDrawingObject(DISPPARAMS* params, VARIANT* result)
{
    if (ArgumentCount(params) != 3)
        return DISP_E_BADPARAMCOUNT;
    bool show = false;
    // The arguments are view, bit mask and flag, but they are checked from the last to the first.
    // A bad view index is reported only when flag and mask are in order.
    if (FAILED(ExactBool(Argument(params, 2), show)))
        return DISP_E_TYPEMISMATCH;
    std::int32_t objects[1];
    if (FAILED(ConvertedI4s(params, objects, 1)))
        return DISP_E_TYPEMISMATCH;
    Drawing_Scene* scene = nullptr;
    if (const HRESULT hr = SceneOf(Argument(params, 0), scene); FAILED(hr))
        return hr;
    // The position in this table is the bit number in the script's mask, so the order must stay.
    // Mask 9 (bits 0 and 3) reaches the title and the rendered geometry. The null at position 5
    // marks the bit that switches hidden line removal of the wireframe instead of a drawing.
    Drawing* const drawings[] = {
        &scene->GetTitleDrawing(),       &scene->GetOrientatorDrawing(),        &scene->GetWorkingAreaDrawing(),
        &scene->GetGeometryRenderedDrawing(), &scene->GetGeometryWireframeDrawing(), nullptr,
        &scene->GetGeometryPointsDrawing(), &scene->GetSegmentDrawing(),        &scene->GetOriginOrientatorDrawing(),
    };
    // A clear bit leaves its drawing as it was, whatever the flag says, and bits above 8 are
    // ignored. The bound must equal the number of table entries.
    for (int bit = 0; bit < 9; ++bit) {
        if (!(objects[0] & (1 << bit)))
            continue;
        if (drawings[bit])
            drawings[bit]->SetVisible(show);
        else
            scene->GetGeometryWireframeDrawing().SetRemoveHiddenLines(show);
    }
    Send(mainWindow_, WM_APP);
    return ReturnBool(result, false);
}

HRESULT CKxScriptPart::SceneAndNumbers(DISPPARAMS* params, std::uint32_t count, Drawing_Scene*& scene,
                                       double* numbers) const
{
    // count includes the view, so numbers must have room for count - 1 values:
    // setViewpointRotation passes 4 and an array of three.
    if (ArgumentCount(params) != count)
        return DISP_E_BADPARAMCOUNT;
    if (const HRESULT hr = SceneOf(Argument(params, 0), scene); FAILED(hr))
        return hr;
    // Argument i lands in numbers[i - 1]. On a failure the array may be partly filled, so callers
    // use it only after success.
    for (std::uint32_t i = 1; i < count; ++i)
        if (FAILED(NumberArg(Argument(params, i), numbers[i - 1])))
            return DISP_E_TYPEMISMATCH;
    return S_OK;
}

HRESULT CKxScriptPart::setViewpointRotation(DISPPARAMS* params, VARIANT* result)
{
    Drawing_Scene* scene = nullptr;
    double angles[3];
    if (const HRESULT hr = SceneAndNumbers(params, 4, scene, angles); FAILED(hr))
        return hr;
    // View and angles have been checked by now, so a bad third angle leaves the scene unturned.
    scene->SetRotation(angles[0], angles[1], angles[2]);
    Send(mainWindow_, WM_APP);
    return ReturnBool(result, true);
}

HRESULT CKxScriptPart::setViewpointPanning(DISPPARAMS* params, VARIANT* result)
{
    Drawing_Scene* scene = nullptr;
    double shift[2];
    if (const HRESULT hr = SceneAndNumbers(params, 3, scene, shift); FAILED(hr))
        return hr;
    scene->SetPanning(shift[0], shift[1]);
    Send(mainWindow_, WM_APP);
    return ReturnBool(result, true);
}

HRESULT CKxScriptPart::setViewpointZooming(DISPPARAMS* params, VARIANT* result)
{
    Drawing_Scene* scene = nullptr;
    double zoom[1];
    if (const HRESULT hr = SceneAndNumbers(params, 2, scene, zoom); FAILED(hr))
        return hr;
    scene->SetZooming(zoom[0]);
    Send(mainWindow_, WM_APP);
    return ReturnBool(result, true);
}

HRESULT CKxScriptPart::setViewpoint(DISPPARAMS* params, VARIANT* result)
{
    if (ArgumentCount(params) != 2)
        return DISP_E_BADPARAMCOUNT;
    std::int32_t code[1];
    if (FAILED(ConvertedI4s(params, code, 1)))
        return DISP_E_TYPEMISMATCH;
    Drawing_Scene* scene = nullptr;
    if (const HRESULT hr = SceneOf(Argument(params, 0), scene); FAILED(hr))
        return hr;
    // The code's range is tested after the view, and a code outside 0 to 9 is answered with a type
    // mismatch, whereas a view out of range gives a bad index.
    if (code[0] < 0 || code[0] > 9)
        return DISP_E_TYPEMISMATCH;
    scene->SetStandardView(code[0]);
    Send(mainWindow_, WM_APP);
    return ReturnBool(result, true);
}

} // namespace kx::KxScript
