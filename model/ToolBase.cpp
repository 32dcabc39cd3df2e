/*
 * Refuses texts that would break a line-based file and raises both change flags when a name really
 * changes.
 */
#include "model/ToolBase.h"

#include "model/SettingsFile.h"

namespace kx {

bool ToolBase::FitOnOneLine(std::initializer_list<std::string_view> texts)
{
    for (const std::string_view text : texts)
        if (BreaksLine(text))
            return false;
    return true;
}

bool ToolBase::SetName(const std::string& name)
{
    if (!FitOnOneLine({name}))
        return false;
    // Setting the same name again succeeds without marking the item.
    if (name != name_) {
        name_ = name;
        SetModified();
    }
    return true;
}

void ToolBase::SetModified()
{
    modified_ = true;
    changed_ = true;
}

} // namespace kx
