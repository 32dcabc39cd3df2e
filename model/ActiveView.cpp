/*
 * Keeps one unowned source of the active view's index, and turns a missing source or an index
 * outside 0 to 3 into 0.
 */
#include "model/ActiveView.h"

namespace kx {

namespace {

IActiveView* activeView = nullptr;

} // namespace

void SetActiveView(IActiveView* view)
{
    activeView = view;
}

int ActiveViewIndex()
{
    if (activeView == nullptr)
        return 0;
    const int index = activeView->GetActiveViewIndex();
    return index >= 0 && index < 4 ? index : 0;
}

} // namespace kx
