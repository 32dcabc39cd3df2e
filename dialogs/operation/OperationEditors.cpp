/*
 * Holds one pointer for the whole program; a later call replaces it.
 */
#include "dialogs/operation/OperationEditors.h"

namespace kx {

namespace {
IOperationEditors* installed = nullptr;
}

void SetOperationEditors(IOperationEditors* editors)
{
    installed = editors;
}

IOperationEditors* GetOperationEditors()
{
    return installed;
}

} // namespace kx
