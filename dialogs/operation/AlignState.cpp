/*
 * Keeps the choices for aligning one operation and works out the box it is aligned with. The
 * constructor presets sides from the operation's translation, and Open lists the part's other
 * usable operations. ChooseEntry turns a list position into an operation, which GetReferenceBox
 * reads when the reference is 4. The reference therefore has to be set before ChooseEntry is
 * called.
 */
#include "dialogs/operation/AlignState.h"

#include <algorithm>

#include "common/Texts.h"
#include "common/Tolerance.h"
#include "geometry/BoundingBox.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"

namespace kx {

AlignState::AlignState(Part* part, Operation_Base* operation) : part_(part), operation_(operation)
{
    // Any nonzero start value serves: an operation of another kind then matches no zero test and
    // leaves both sides unchosen. A picture at X 0, Y 12 presets left only, so CanConfirm stays
    // false until a Y side is picked.
    double x = 1.0, y = 1.0;
    if (auto* picture = dynamic_cast<OperationBitmap*>(operation)) {
        x = picture->GetXTranslation();
        y = picture->GetYTranslation();
    } else if (auto* outlines = dynamic_cast<Operation2D*>(operation)) {
        x = outlines->GetTranslateX();
        y = outlines->GetTranslateY();
    }
    if (operation && DoubleEqual(x, 0.0))
        xChoice = 1;
    if (operation && DoubleEqual(y, 0.0))
        yChoice = 3;
}

void AlignState::Open()
{
    if (!part_ || !operation_)
        return;
    const KxProject* project = part_->GetProject();
    // Set before the loop, because the 3D entries depend on it.
    hasGeometry_ = project && project->IsGeometryLoaded();
    reference = 1;
    entries_.clear();
    for (int i = 0; i < part_->GetNumberOfOperations(); ++i) {
        const Operation_Base* other = part_->GetOperation(i);
        if (other == operation_)
            continue;
        bool holds = false;
        switch (other->GetKind()) {
        case OperationKind_3D: holds = hasGeometry_; break;
        case OperationKind_2D: holds = static_cast<const Operation2D*>(other)->HasGeometry(); break;
        case OperationKind_Bitmap: holds = static_cast<const OperationBitmap*>(other)->IsBitmapLoaded(); break;
        default: break;
        }
        if (holds)
            entries_.push_back({other->GetName(), i});
    }
    // Operations of the same name keep their order in the part; each entry carries its index, so
    // sorting does not lose the operation.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.name < b.name; });
}

std::string AlignState::Caption(const std::string& templateCaption) const
{
    return operation_ ? templateCaption + FormatText(" '%s'", {operation_->GetName()}) : templateCaption;
}

void AlignState::ChooseEntry(int index)
{
    // Cleared first, so that a rejected index leaves no earlier choice behind for GetReferenceBox.
    chosen_ = nullptr;
    if (reference != 4 || !part_ || index < 0 || index >= static_cast<int>(entries_.size()))
        return;
    const int operation = entries_[static_cast<std::size_t>(index)].index;
    if (operation >= 0 && operation < part_->GetNumberOfOperations())
        chosen_ = part_->GetOperation(operation);
}

bool AlignState::GetReferenceBox(BoundingBox* out) const
{
    BoundingBox box;
    double tx = 0.0, ty = 0.0, tz = 0.0;
    if (part_)
        part_->GetTranslation(&tx, &ty, &tz);
    switch (reference) {
    case 1: break;
    case 2:
        if (!part_)
            return false;
        box = part_->GetSegment();
        // The part's boxes and a 3D operation's segment are shifted by the part's translation; the
        // boxes of 2D and bitmap operations are used as they come.
        box.Translate(tx, ty, tz);
        break;
    case 3:
        if (!part_)
            return false;
        box = part_->GetPartBox();
        box.Translate(tx, ty, tz);
        break;
    case 4:
        if (!chosen_)
            return false;
        switch (chosen_->GetKind()) {
        case OperationKind_2D: box = static_cast<const Operation2D*>(chosen_)->GetContourBox(); break;
        case OperationKind_3D:
            box = static_cast<const Operation*>(chosen_)->GetSegment();
            box.Translate(tx, ty, tz);
            break;
        case OperationKind_Bitmap: box = static_cast<const OperationBitmap*>(chosen_)->GetSegment(); break;
        default: return false;
        }
        break;
    default: return false;
    }
    // A null out just asks whether the reference is usable.
    if (out)
        *out = box;
    return true;
}

} // namespace kx
