/*
 * Looks program texts up by id, first in the language module in use and then in a built-in table.
 * A mutex guards the shared module pointer, while the returned strings live in per-thread storage.
 * GetDocString cuts one line out of text 127 on top of that lookup.
 */
#include "app/AppTexts.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "common/StringTable.h"

namespace kx::app {

extern const BuiltinString* const kBuiltinStrings;
extern const std::size_t kBuiltinStringCount;

namespace {

std::mutex moduleMutex;

std::shared_ptr<const LanguageModule>& ModuleSlot()
{
    // Never deleted, so the pointer stays usable while other statics are being destroyed.
    static auto* slot = new std::shared_ptr<const LanguageModule>;
    return *slot;
}

const BuiltinString* FindText(unsigned id)
{
    const BuiltinString* begin = kBuiltinStrings;
    const BuiltinString* end = kBuiltinStrings + kBuiltinStringCount;
    // The binary search needs the table sorted by rising id.
    const BuiltinString* it =
        std::lower_bound(begin, end, id, [](const BuiltinString& s, unsigned v) { return s.id < v; });
    return it != end && it->id == id ? it : nullptr;
}

} // namespace

const std::string& AppStr(unsigned id)
{
    thread_local std::array<std::string, 12> ring;
    thread_local std::size_t next = 0;
    std::string& slot = ring[next];
    // The twelfth further call on the same thread overwrites this slot, so a text needed longer
    // has to be copied.
    next = (next + 1) % ring.size();
    slot.clear();
    // The copied pointer keeps the module alive even if another thread replaces it meanwhile.
    if (const auto module = AppLanguageModule())
        if (const std::string* text = module->Find(id); text && !text->empty()) {
            slot = *text;
            return slot;
        }
    if (const BuiltinString* builtin = FindText(id))
        slot.assign(builtin->text, builtin->size);
    return slot;
}

void SetAppLanguageModule(std::shared_ptr<const LanguageModule> module)
{
    std::lock_guard lock(moduleMutex);
    ModuleSlot() = std::move(module);
}

std::shared_ptr<const LanguageModule> AppLanguageModule()
{
    std::lock_guard lock(moduleMutex);
    return ModuleSlot();
}

std::string GetDocString(DocString which)
{
    const std::string& text = AppStr(127);
    std::size_t start = 0;
    for (int i = 0; i < static_cast<int>(which); ++i) {
        const std::size_t at = text.find('\n', start);
        if (at == std::string::npos)
            return {};
        start = at + 1;
    }
    // On the last line find gives npos, and substr cuts the oversized length at the end of the
    // text.
    return text.substr(start, text.find('\n', start) - start);
}

} // namespace kx::app
