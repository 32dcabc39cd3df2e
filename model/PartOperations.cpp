// A part's operations in machining order, and the resets of what they
// calculated.
#include <stdexcept>

#include "calc/CutterZGrid.h"
#include "calc/OperationZGrid.h"
#include "calc/Toolpath2D.h"
#include "calc/Toolpath3D_Base.h"
#include "common/Texts.h"
#include "model/Drawing_Scene.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"

namespace kx {

namespace {

// On the 5th axis no operation has borders, as when the project is opened:
// they are kept, but not used (method 0 with the sizes there are).
void DropBordersOn5thAxis(Operation_Base& base)
{
    // The kind test protects the cast below, since a 2D operation is not an Operation. One without
    // a part has no axis setting to follow and is left alone.
    if (base.GetKind() == OperationKind_2D || !base.GetPart() || !base.GetPart()->Uses5thAxis())
        return;
    static_cast<Operation&>(base).DropBorders();
}

} // namespace

// Setting the same type again neither discards results nor marks the part as modified.
void Part::SetOperationsType(int type)
{
    if (type == operationsType)
        return;
    // Comes before the type changes, so the reset still runs under the old axes; the bounding box
    // below needs the new type.
    ResetCalculation(true, false);
    operationsType = type;
    SetModified();
    // The rotary radius and the automatic segment follow the axes used, and
    // on the 5th axis no operation has borders, as when the project is
    // opened.
    UpdateBoundingBox(true, true);
    for (Operation_Base* base : operations)
        DropBordersOn5thAxis(*base);
}

// Common end of the three Add methods. The name is made unique before the operation enters the
// list, since otherwise it would clash with itself.
void Part::AppendOperation(Operation_Base* operation)
{
    std::string unique = operation->GetName();
    MakeUniqueOperationName(unique);
    operation->SetName(unique);
    operations.push_back(operation);
    DropBordersOn5thAxis(*operation);
    const int kind = operation->GetKind();
    // The new operation is already counted, so 1 means it is the first of its kind. It then
    // becomes the template as well, and list and template share one object. The old template is
    // deleted only if it is not in the list, where it would still be in use.
    if (keepsTemplates && CountOperationsOfKind(kind) <= 1) {
        Operation_Base* old = GetTemplate(kind);
        if (old && old != operation && IndexOfOperation(old) < 0)
            delete old;
        SetTemplate(kind, operation);
    }
    // Drawings are kept in step with the list, since swapping and deleting address them by the
    // operation's index.
    for (auto& scene : scenes)
        scene->AddOperationDrawing(operation);
    SetModified();
}

// The cutter is passed on as given; a null one is not replaced by that of the last operation, as
// it is for the bitmap and 2D kinds.
Operation* Part::AddOperation3D(Cutter* cutter)
{
    auto* operation = new Operation(defaultOperationName.c_str(), this, cutter);
    AppendOperation(operation);
    // A new operation works on the part's segment until it is given one of
    // its own, as it does after a save and reopen.
    operation->ResetSegmentToPart();
    return operation;
}

OperationBitmap* Part::AddOperationBitmap(Cutter* cutter)
{
    // A null cutter means the one of the last operation, whatever its kind. In an empty part it
    // stays null.
    if (cutter == nullptr && !operations.empty())
        cutter = operations.back()->GetCutter();
    // The default project's settings are the kernel's to copy in.
    auto* operation = new OperationBitmap(LoadStr(808).c_str(), this, cutter);
    AppendOperation(operation);
    return operation;
}

Operation2D* Part::AddOperation2D(Cutter* cutter)
{
    if (cutter == nullptr && !operations.empty())
        cutter = operations.back()->GetCutter();
    // The default project's settings are the kernel's to copy in.
    auto* operation = new Operation2D(LoadStr(780).c_str(), this, cutter);
    AppendOperation(operation);
    return operation;
}

Operation_Base* Part::GetTemplate(int kind) const
{
    switch (kind) {
    case OperationKind_3D: return templateOperation3D;
    case OperationKind_2D: return templateOperation2D;
    case OperationKind_Bitmap: return templateOperationBitmap;
    default: return nullptr;
    }
}

// Replaces the pointer without deleting the old template, which is up to the caller. The casts are
// unchecked, so kind has to be the operation's own kind; an unknown kind is ignored.
void Part::SetTemplate(int kind, Operation_Base* operation)
{
    if (kind == OperationKind_3D)
        templateOperation3D = static_cast<Operation*>(operation);
    else if (kind == OperationKind_Bitmap)
        templateOperationBitmap = static_cast<OperationBitmap*>(operation);
    else if (kind == OperationKind_2D)
        templateOperation2D = static_cast<Operation2D*>(operation);
}

// Searches from the front or, with last set, from the back. If the list has none and templates are
// kept, the template is returned: such an operation is not in the list, and IndexOfOperation gives
// -1 for it. The result can be null.
Operation_Base* Part::FindOperationOfKind(int kind, bool last) const
{
    const int n = GetNumberOfOperations();
    for (int k = 0; k < n; ++k) {
        Operation_Base* operation = operations[last ? n - 1 - k : k];
        if (operation->GetKind() == kind)
            return operation;
    }
    return keepsTemplates ? GetTemplate(kind) : nullptr;
}

OperationBitmap* Part::GetFirstOperationBitmap() const
{
    return static_cast<OperationBitmap*>(FindOperationOfKind(OperationKind_Bitmap, false));
}

Operation2D* Part::GetLastOperation2D() const
{
    if (Operation_Base* last = FindOperationOfKind(OperationKind_2D, true))
        return static_cast<Operation2D*>(last);
    return keepsTemplates ? templateOperation2D : nullptr;
}

OperationBitmap* Part::GetLastOperationBitmap() const
{
    return static_cast<OperationBitmap*>(FindOperationOfKind(OperationKind_Bitmap, true));
}

// If "Pocket" is taken, tries "Pocket [#1]", then "Pocket [#2]" and so on. Each try starts from
// the original text, so the suffixes do not pile up. A free name stays as it is.
void Part::MakeUniqueOperationName(std::string& text) const
{
    const std::string base = text;
    for (int i = 1; HasOperationNamed(text); ++i)
        text = FormatText("%s [#%i]", {base, i});
}

bool Part::HasOperationNamed(const std::string& text) const
{
    for (const Operation_Base* operation : operations)
        if (operation->GetName() == text)
            return true;
    return false;
}

Operation_Base* Part::GetOperation(int index) const
{
    if (index < 0 || index >= GetNumberOfOperations())
        throw std::out_of_range("operation index out of range");
    return operations[index];
}

// In an empty part the index is -1, so this throws rather than returning null.
Operation_Base* Part::GetLastOperation() const
{
    return GetOperation(GetNumberOfOperations() - 1);
}

// Among equal names the last one wins. An unknown name gives the first operation, not null, so
// callers who need to know use HasOperationNamed; an empty part throws.
Operation_Base* Part::FindOperationByName(const std::string& text) const
{
    for (int i = GetNumberOfOperations() - 1; i >= 0; --i)
        if (operations[i]->GetName() == text)
            return operations[i];
    return GetOperation(0);
}

// Compares pointers, not names. A result of -1 is also how AppendOperation sees that a template is
// not in the list.
int Part::IndexOfOperation(const Operation_Base* operation) const
{
    for (int i = GetNumberOfOperations() - 1; i >= 0; --i)
        if (operations[i] == operation)
            return i;
    return -1;
}

// Looks in the list only, whereas GetLastOperation3D may also return the template.
Operation* Part::GetFirstOperation3D() const
{
    for (Operation_Base* operation : operations)
        if (operation->GetKind() == OperationKind_3D)
            return static_cast<Operation*>(operation);
    return nullptr;
}

Operation* Part::GetLastOperation3D() const
{
    return static_cast<Operation*>(FindOperationOfKind(OperationKind_3D, true));
}

int Part::CountOperationsOfKind(int kind) const
{
    int count = 0;
    for (const Operation_Base* operation : operations)
        if (operation->GetKind() == kind)
            ++count;
    return count;
}

// Equal or invalid indices are ignored, and the part is then not marked as modified.
void Part::SwapOperations(int a, int b)
{
    const int n = GetNumberOfOperations();
    if (a < 0 || b < 0 || a >= n || b >= n || a == b)
        return;
    std::swap(operations[a], operations[b]);
    for (auto& scene : scenes)
        scene->SwapOperationDrawings(a, b);
    // The first operation's borders depend on its place in the list.
    if (a == 0 || b == 0)
        for (int i : {a, b})
            if (operations[i]->GetKind() == OperationKind_3D) {
                // Both swapped operations are updated, since one has taken the first place and the
                // other has lost it. Swapping 0 and 3 updates both; swapping 2 and 3 updates
                // neither.
                auto* operation = static_cast<Operation*>(operations[i]);
                operation->GetToolpath()->Invalidate(true);
                operation->UpdateBorderSizes();
            }
    SetModified();
}

// The unnamed parameter has no effect. An invalid index returns false and changes nothing.
bool Part::DeleteOperation(int index, bool)
{
    if (index < 0 || index >= GetNumberOfOperations())
        return false;
    Operation_Base* operation = operations[index];
    // A chained predecessor would keep pointing at the deleted operation,
    // so it always leaves its chain, whatever the caller asked.
    operation->RemoveFromChain();
    bool destroy = true;
    const int kind = operation->GetKind();
    if (keepsTemplates) {
        Operation_Base* kept = GetTemplate(kind);
        // Counted while the operation is still in the list, so 1 means that it is the only one.
        const bool onlyOfKind = CountOperationsOfKind(kind) == 1;
        if (onlyOfKind) {
            // The last operation of its kind lives on as the template; without
            // a template it would be lost to everybody.
            destroy = false;
            // A different template cannot be in the list here, because the list's only operation
            // of this kind is the one being removed. So nothing else in the list uses it when it
            // is deleted.
            if (kept != operation) {
                delete kept;
                SetTemplate(kind, operation);
            }
        } else if (kept == operation) {
            // The template must not keep pointing at an operation about to be deleted. Each match
            // overwrites the one before, so the last remaining operation of the kind takes over.
            for (Operation_Base* other : operations)
                if (other != operation && other->GetKind() == kind)
                    SetTemplate(kind, other);
        }
    }
    operations.erase(operations.begin() + index);
    if (destroy)
        delete operation;
    for (auto& scene : scenes)
        scene->RemoveOperationDrawing(index);
    // Another operation has moved up to the first place, on which its borders depend. A 2D
    // operation fails the cast and needs no update.
    if (index == 0 && !operations.empty())
        if (auto* first = dynamic_cast<Operation*>(operations[0])) {
            first->UpdateBorderSizes();
            first->GetToolpath()->Invalidate(true);
        }
    UpdateBoundingBox(true, true);
    SetModified();
    return true;
}

// flag is handed on to the grids and toolpaths; only when it is true are segments triangulated
// again and projection grids marked. With onlyRoundedCutters, operations whose corner radius is
// exactly 0 keep their state.
void Part::ResetCalculation(bool flag, bool onlyRoundedCutters)
{
    for (int i = GetNumberOfOperations() - 1; i >= 0; --i) {
        Operation_Base* base = operations[i];
        if (onlyRoundedCutters && base->GetCutterCornerRadius() == 0.0)
            continue;
        if (auto* outline = dynamic_cast<Operation2D*>(base)) {
            outline->GetToolpath()->Invalidate(flag);
            // The projection grid is marked only for an outline that is relative to the part.
            if (flag && outline->GetRelativeToPart())
                outline->GetProjectionGrid()->SetModified(true);
            continue;
        }
        auto* operation = static_cast<Operation*>(base);
        operation->GetZGrid()->SetModified(flag);
        operation->GetCutterZGrid()->SetModified(flag);
        operation->GetToolpath()->Invalidate(flag);
        if (flag)
            operation->TriangulateSegment();
    }
}

// Leaves the grids as they are, so use ResetCalculation when those have to be renewed too.
void Part::ResetToolpaths()
{
    for (int i = GetNumberOfOperations() - 1; i >= 0; --i) {
        if (auto* outline = dynamic_cast<Operation2D*>(operations[i]))
            outline->GetToolpath()->Invalidate(true);
        else
            static_cast<Operation*>(operations[i])->GetToolpath()->Invalidate(true);
    }
}

// Marks only the Z grid; cutter grids and toolpaths are not touched here.
void Part::ResetZGrids()
{
    for (Operation_Base* base : operations)
        if (auto* operation = dynamic_cast<Operation*>(base))
            operation->GetZGrid()->SetModified(true);
}

} // namespace kx

namespace kx {

// The copy comes after the operation has joined the target, so the settings taken from source
// replace those it got on being added. Both are given the same cutter object. A null cutter
// follows the rules of the Add methods, and an unknown kind is added as 3D.
Operation_Base* AddOperationLike(Part& target, const Operation_Base& source)
{
    Operation_Base* added = nullptr;
    switch (source.GetKind()) {
    case OperationKind_2D: added = target.AddOperation2D(source.GetCutter()); break;
    case OperationKind_Bitmap: added = target.AddOperationBitmap(source.GetCutter()); break;
    default: added = target.AddOperation3D(source.GetCutter()); break;
    }
    added->CopyFrom(source);
    return added;
}

Operation_Base* AddOperationFromModel(Part& target, const Operation_Base& model)
{
    // Named before it exists, so it does not clash with itself.
    std::string name = model.GetName();
    target.MakeUniqueOperationName(name);
    Operation_Base* added = AddOperationLike(target, model);
    // Set after the copy, so that the unique name stands whatever CopyFrom did to it.
    added->SetName(name.c_str());
    if (added->GetKind() == OperationKind_3D) {
        auto* operation = static_cast<Operation*>(added);
        // On a rotary target the model's ambient sizes are not kept; the segment is reset after
        // that, and in either case to that of the target part.
        if (target.UsesRotationAxis())
            operation->SetAmbientSize(0, 0, 0, 0, 0);
        operation->ResetSegmentToPart();
    } else if (added->GetKind() == OperationKind_Bitmap) {
        static_cast<OperationBitmap*>(added)->ResetSegment();
    }
    return added;
}

} // namespace kx
