/*
 * Filters a part's operations by kind once, at construction, into two parallel lists, so an entry
 * chosen later maps back to its index in the part.
 */
#include "dialogs/operation/OperationChooserState.h"

#include "model/Operation_Base.h"
#include "model/Part.h"

namespace kx {

OperationChooserState::OperationChooserState(const Part& part, int filter, bool add) : add_(add)
{
    for (int i = 0; i < part.GetNumberOfOperations(); ++i) {
        const Operation_Base* operation = part.GetOperation(i);
        if (Passes(filter, operation->GetKind())) {
            names_.push_back(operation->GetName());
            // With kinds 3D, 2D, 3D and filter 1 this holds 0 and 2, so ChosenIndex(1) gives 2.
            indexes_.push_back(i);
        }
    }
}

bool OperationChooserState::Passes(int filter, int kind)
{
    switch (filter) {
    case 0: return true;
    case 1: case 4: return kind == OperationKind_3D;
    case 2: case 5: return kind == OperationKind_2D;
    case 3: case 6: return kind == OperationKind_Bitmap;
    default: return false;
    }
}

int OperationChooserState::ChosenIndex(int selection) const
{
    return selection >= 0 && selection < static_cast<int>(indexes_.size()) ? indexes_[selection] : -1;
}

} // namespace kx
