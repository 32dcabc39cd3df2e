/*
 * Expands the method tables of the header into constant arrays and answers lookups on them by
 * CLSID, method name or type. The arrays are built at compile time, and static_assert stops the
 * build when a table is misnumbered, so the lookups can rely on ids matching positions.
 */
#include "common/AutomationClasses.h"

#include "common/AsciiCase.h"

namespace kx {

namespace {

struct Tables : AutomationTypeTokens {
#define KX_DESCRIBE_TABLE(cls, progId, clsid, iid, METHODS) \
    static constexpr AutomationMethod cls[] = {METHODS(KX_AUTOMATION_METHOD_INFO, KX_AUTOMATION_RESERVED_INFO)};
    KX_AUTOMATION_CLASSES(KX_DESCRIBE_TABLE)
#undef KX_DESCRIBE_TABLE
};

// Dispatch id n must be the n-th entry of its table: a gap or a swap would
// renumber every method after it.
template <std::size_t N>
constexpr bool NumberedByPosition(const AutomationMethod (&methods)[N])
{
    // Reserved entries count as well: if id 4 were dropped, 5 would stand at index 3, where 4 is
    // due, and the check would fail.
    for (std::size_t i = 0; i < N; ++i)
        if (methods[i].dispid != static_cast<int>(i + 1) ||
            methods[i].argumentCount > kMaxAutomationArguments)
            return false;
    return true;
}

#define KX_CHECK_TABLE(cls, progId, clsid, iid, METHODS) \
    static_assert(NumberedByPosition(Tables::cls), "the method table of " #cls " is out of order");
KX_AUTOMATION_CLASSES(KX_CHECK_TABLE)
#undef KX_CHECK_TABLE

constexpr AutomationClass kClasses[] = {
#define KX_DESCRIBE_CLASS(cls, progId, clsid, iid, METHODS) \
    AutomationClass{#cls, progId, MakeGuid(clsid), MakeGuid(iid), Tables::cls},
    KX_AUTOMATION_CLASSES(KX_DESCRIBE_CLASS)
#undef KX_DESCRIBE_CLASS
};

} // namespace

std::string_view AutoTypeName(AutoType type)
{
    // Indexed by the enumerator's value, so the order must be that of AutoType.
    static constexpr std::string_view kNames[] = {
        "NONE",   "BOOL",   "I2",     "I4",     "UI4",    "I8",       "R8",      "BSTR",
        "DISPATCH", "VARIANT", "I2_REF", "I4_REF", "I8_REF", "R8_REF", "BSTR_REF", "VARIANT_REF",
    };
    const auto index = static_cast<std::size_t>(type);
    return index < std::size(kNames) ? kNames[index] : std::string_view("?");
}

std::span<const AutomationClass> AutomationClasses()
{
    return kClasses;
}

const AutomationClass* FindAutomationClass(const CLSID& clsid)
{
    for (const AutomationClass& cls : kClasses)
        if (cls.clsid == clsid)
            return &cls;
    return nullptr;
}

DISPID FindDispatchId(const AutomationClass& cls, std::string_view name)
{
    // The reserved test comes first because a null name must not be turned into a string_view. The
    // first match wins, so names in a table have to differ in more than case.
    for (const AutomationMethod& method : cls.methods)
        if (!method.IsReserved() && EqualsIgnoringCase(method.name, name))
            return method.dispid;
    return DISPID_UNKNOWN;
}

} // namespace kx
