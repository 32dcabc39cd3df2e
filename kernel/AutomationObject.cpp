#include "kernel/AutomationObject.h"

#include <cstring>

namespace kx {

namespace {

std::atomic<long>& Locks()
{
    static std::atomic<long> locks{0};
    return locks;
}

} // namespace

void LockKernel()
{
    ++Locks();
}

void UnlockKernel()
{
    --Locks();
}

long KernelLockCount()
{
    return Locks().load();
}

const AutomationClass& AutomationClassNamed(std::string_view className)
{
    for (const AutomationClass& cls : AutomationClasses())
        if (className == cls.className)
            return cls;
    throw std::logic_error("no automation class named " + std::string(className));
}

} // namespace kx
