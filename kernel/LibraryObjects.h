#pragma once

#include "kernel/AutomationObject.h"

// "KxKernel.LibraryCutter", "KxKernel.LibraryMillingMachine" and
// "KxKernel.LibraryPostProcessor": the library dialogs and the properties of
// library entries by name. The methods come with the library dialogs; until
// then each answers E_NOTIMPL at its fixed dispatch id.
namespace kx {

class CLibraryCutter : public CKxAutomationObject<CLibraryCutter> {
public:
    static constexpr char kClassName[] = "CLibraryCutter";

private:
    friend class CKxAutomationObject<CLibraryCutter>;
    CLibraryCutter() = default;
    ~CLibraryCutter() override;
};

class CLibraryMillingMachine : public CKxAutomationObject<CLibraryMillingMachine> {
public:
    static constexpr char kClassName[] = "CLibraryMillingMachine";

private:
    friend class CKxAutomationObject<CLibraryMillingMachine>;
    CLibraryMillingMachine() = default;
    ~CLibraryMillingMachine() override;
};

class CLibraryPostProcessor : public CKxAutomationObject<CLibraryPostProcessor> {
public:
    static constexpr char kClassName[] = "CLibraryPostProcessor";

private:
    friend class CKxAutomationObject<CLibraryPostProcessor>;
    CLibraryPostProcessor() = default;
    ~CLibraryPostProcessor() override;
};

} // namespace kx

KX_DISPATCH_TABLE(kx::CLibraryCutter, KX_METHODS_CLibraryCutter);
KX_DISPATCH_TABLE(kx::CLibraryMillingMachine, KX_METHODS_CLibraryMillingMachine);
KX_DISPATCH_TABLE(kx::CLibraryPostProcessor, KX_METHODS_CLibraryPostProcessor);
