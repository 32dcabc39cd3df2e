/*
 * Keeps two process-wide records for the automation objects: an atomic lock count and a
 * mutex-guarded set of live object addresses. The CKxAutomationObject constructor adds to both and
 * its destructor takes both back. LockServer moves the same count, so it mixes objects and server
 * locks.
 */
#include "kernel/AutomationObject.h"

#include <cstring>
#include <mutex>
#include <unordered_set>

namespace kx {

namespace {

std::atomic<long>& Locks()
{
    static std::atomic<long> locks{0};
    return locks;
}

struct LiveObjects {
    std::mutex mutex;
    std::unordered_set<const IDispatch*> objects;
};

LiveObjects& Live()
{
    static LiveObjects live;
    return live;
}

} // namespace

void RegisterKernelObject(const IDispatch* object)
{
    LiveObjects& live = Live();
    std::lock_guard lock(live.mutex);
    live.objects.insert(object);
}

void UnregisterKernelObject(const IDispatch* object)
{
    LiveObjects& live = Live();
    std::lock_guard lock(live.mutex);
    live.objects.erase(object);
}

// Compares only the address and never dereferences object, so a foreign pointer can be tested
// before FromIDispatch casts it.
bool IsKernelObject(const IDispatch* object)
{
    LiveObjects& live = Live();
    std::lock_guard lock(live.mutex);
    return live.objects.count(object) != 0;
}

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
