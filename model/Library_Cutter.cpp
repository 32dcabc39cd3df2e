/*
 * Supplies the cutter-specific pieces that the general tool library works with: the file
 * extension, new cutters, their files and the question whether one may be removed. It also
 * searches the entries for the cutter closest to a wanted type and diameter. The casts from
 * ToolBase rely on this library holding nothing but Cutter objects.
 */
#include "model/Library_Cutter.h"

#include <cmath>

#include "files/File_Cutter.h"
#include "files/LibraryTexts.h"
#include "model/Cutter.h"
#include "model/Observers.h"
#include "model/Preferences.h"

namespace kx {

Library_Cutter::Library_Cutter(std::string folder, std::string defaultEntryName, std::string preferredDefaultName,
                               const Preferences& preferences)
    : Library_ToolBase(std::move(folder), std::move(defaultEntryName), std::move(preferredDefaultName)),
      preferences_(preferences)
{
}

bool Library_Cutter::Add(Cutter* cutter, const std::string& fileTitle)
{
    return AddTool(cutter, fileTitle);
}

// The default cutter is the starting value, so it also keeps a tie. Example for type 1 and
// diameter 6: the default has type 0 and diameter 6, the entries have type 1 with 10 and 5. The 10
// replaces the default for its type alone, then the 5 wins because 1 is less than 4.
Cutter* Library_Cutter::FindBestCutter(int type, double diameter) const
{
    auto* best = static_cast<Cutter*>(GetDefault());
    if (!best)
        return nullptr;
    for (const auto& entry : entries_) {
        auto* cutter = static_cast<Cutter*>(entry->GetTool());
        const bool bestHasType = best->GetType() == type;
        const bool cutterHasType = cutter->GetType() == type;
        if (bestHasType && !cutterHasType)
            continue;
        if (!bestHasType && cutterHasType) {
            best = cutter;
            continue;
        }
        // Reached when both cutters have the wanted type or neither has it, so only the distance
        // in diameter counts.
        if (std::fabs(cutter->GetDiameter() - diameter) < std::fabs(best->GetDiameter() - diameter))
            best = cutter;
    }
    return best;
}

void Library_Cutter::RemoveObserver(Observer_Library_Cutter* observer)
{
    RemoveObserverFrom(observers_, observer);
}

// The language is read at each call, and NewFile passes the same preference, so extension and file
// content follow one setting.
std::string Library_Cutter::GetExtension() const
{
    return File_Cutter::Extension(preferences_.GetLanguage());
}

ToolBase* Library_Cutter::NewTool() const
{
    return new Cutter();
}

std::unique_ptr<File_ToolBase> Library_Cutter::NewFile(const std::string& path, ToolBase* tool) const
{
    return std::make_unique<File_Cutter>(path, static_cast<Cutter*>(tool), preferences_.GetLanguage());
}

// The first refusal decides and later observers are not asked. Without observers the removal is
// allowed.
bool Library_Cutter::CanRemove(ToolBase* tool)
{
    for (Observer_Library_Cutter* observer : observers_)
        if (!observer->CanRemoveCutter(static_cast<Cutter*>(tool)))
            return false;
    return true;
}

unsigned Library_Cutter::GeneratedDefaultMessageId() const
{
    return kStrNoCutters;
}

} // namespace kx
