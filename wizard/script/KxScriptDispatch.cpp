/*
 * Counts references and answers interface queries for script-side dispatch objects, which start at
 * zero references, so whoever makes one must add the first.
 */
#include "wizard/script/KxScriptDispatch.h"

namespace kx::KxScript {

HRESULT CKxScriptDispatch::QueryInterface(const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == own_) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

std::uint32_t CKxScriptDispatch::Release()
{
    // The decremented value is kept in a local because the member is gone after the delete.
    const std::uint32_t left = --references_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CKxScriptDispatch::GetTypeInfoCount(std::uint32_t* count)
{
    if (count)
        *count = 0;
    return E_NOTIMPL;
}

} // namespace kx::KxScript
