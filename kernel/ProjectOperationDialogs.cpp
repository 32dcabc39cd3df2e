/*
 * Finds the index of a part's first operation whose kind passes a filter. The default chooser
 * answers with that index without asking, and -1 means none passed.
 */
#include "dialogs/operation/OperationChooserState.h"
#include "kernel/ProjectHost.h"
#include "model/Operation_Base.h"
#include "model/Part.h"

namespace kx {

int FirstOperationOf(const Part& part, int filter)
{
    for (int i = 0; i < part.GetNumberOfOperations(); ++i)
        if (OperationChooserState::Passes(filter, part.GetOperation(i)->GetKind()))
            return i;
    return -1;
}

int IProjectDialogs::ChooseOperation(const Part& part, int filter, bool add)
{
    (void)add;
    return FirstOperationOf(part, filter);
}

} // namespace kx
