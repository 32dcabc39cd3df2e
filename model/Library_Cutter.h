#pragma once

#include <string>
#include <vector>

#include "model/Library_ToolBase.h"

namespace kx {

class Cutter;
class Observer_Library_Cutter;
class Preferences;

// The cutter library: the ".ctr" files of the drivers folder (".ctr." +
// language for a language other than English).
class Library_Cutter : public Library_ToolBase {
public:
    // The preferences give the language of the cutter files at every Load;
    // they must outlive the library.
    Library_Cutter(std::string folder, std::string defaultEntryName, std::string preferredDefaultName,
                   const Preferences& preferences);

    // Takes over the cutter unless the file title is refused or the file cannot
    // be written (see AddTool).
    bool Add(Cutter* cutter, const std::string& fileTitle);

    // A cutter of the type with the diameter nearest to the given one when
    // the library holds one of that type, else the nearest of any type; the
    // earlier entry wins a tie.
    Cutter* FindBestCutter(int type, double diameter) const;

    void AddObserver(Observer_Library_Cutter* observer) { observers_.push_back(observer); }
    void RemoveObserver(Observer_Library_Cutter* observer);

protected:
    std::string GetExtension() const override;
    ToolBase* NewTool() const override;
    std::unique_ptr<File_ToolBase> NewFile(const std::string& path, ToolBase* tool) const override;
    bool CanRemove(ToolBase* tool) override;
    unsigned GeneratedDefaultMessageId() const override;

private:
    const Preferences& preferences_;
    std::vector<Observer_Library_Cutter*> observers_;
};

} // namespace kx
