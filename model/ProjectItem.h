#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace kx {

// The common base of what the project tree shows below the project: parts
// and operations. A name, the unsaved-changes flag and the questions the
// project asks of every item.
class ProjectItem {
public:
    ProjectItem() : serial(NextSerial()) {}
    ProjectItem(const ProjectItem&) = delete;
    ProjectItem& operator=(const ProjectItem&) = delete;
    virtual ~ProjectItem() = default;

    // Stores the name when it differs (case-sensitively) and marks the item
    // modified. A null name throws std::invalid_argument. A name holding a
    // line break or a zero character, which the project file cannot keep, is
    // refused: false, and nothing changes.
    virtual bool SetName(const char* name) = 0;
    bool SetName(const std::string& name)
    {
        return name.find('\0') == std::string::npos && SetName(name.c_str());
    }
    virtual const std::string& GetName() const = 0;
    virtual bool IsModified() const = 0;
    // modified = !saved; returns the new modified value.
    virtual bool SetSaved(bool saved) = 0;
    virtual bool IsCalculating() const = 0;
    virtual std::string GetValidationMessage(int code) const = 0;
    // Asked by nobody; every item answers false.
    virtual bool ReservedQuery() const { return false; }
    // Set by the commands that create the item, so that the project tree
    // selects its node when it is placed next, and cleared there.
    bool IsSelectWhenPlaced() const { return selectWhenPlaced; }
    void SetSelectWhenPlaced(bool select) { selectWhenPlaced = select; }
    // A number no other part or operation of this process had or will have:
    // what script objects find their item by, since a new item may get the
    // address of one that was deleted.
    std::uint64_t GetSerial() const { return serial; }

private:
    static std::uint64_t NextSerial()
    {
        static std::atomic<std::uint64_t> last{0};
        return ++last;
    }
    const std::uint64_t serial;

protected:
    std::string name;
    bool modified = true;
    bool selectWhenPlaced = false;
};

} // namespace kx
