#pragma once

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// The common base of library items (cutters, machines, postprocessors): a
// name and two change flags. "modified" means unsaved changes and is cleared
// by the item's library file after a read or write; "changed" is set together
// with it and never cleared, so a machine can tell that its postprocessor was
// ever touched.
class ToolBase {
public:
    ToolBase() = default;
    virtual ~ToolBase() = default;
    ToolBase(const ToolBase&) = delete;
    ToolBase& operator=(const ToolBase&) = delete;

    const std::string& GetName() const { return name_; }
    // Names compare case-sensitively: the library identifies items by them.
    // A name holding a line break or a zero character is refused (false,
    // nothing changes): the library file could not keep it.
    bool SetName(const std::string& name);

    bool IsModified() const { return modified_; }
    bool IsChanged() const { return changed_; }
    void SetModified();
    // For the item's library file, after it has read or written the item.
    void ClearModified() { modified_ = false; }

protected:
    // True when none of the texts holds a line break or a zero character:
    // the setters of texts a user types refuse the others, which a library
    // file could not keep.
    static bool FitOnOneLine(std::initializer_list<std::string_view> texts);

    // Stores value when it differs from field (doubles exactly, so a NaN
    // always differs) and marks the item; true when it stored. field may be
    // a std::tie of several fields that change together.
    template <class Field, class Value>
    bool StoreIfDifferent(Field&& field, const Value& value)
    {
        if (field == value)
            return false;
        field = value;
        SetModified();
        return true;
    }

private:
    std::string name_;
    bool modified_ = false;
    bool changed_ = false;
};

// Subjects keep plain observer lists: adding never checks for duplicates,
// removing takes out the first entry equal to the pointer and gives back the
// list's spare memory.
template <class Observer>
void RemoveObserverFrom(std::vector<Observer*>& observers, Observer* observer)
{
    auto it = std::find(observers.begin(), observers.end(), observer);
    if (it != observers.end())
        observers.erase(it);
    observers.shrink_to_fit();
}

// Calls notify on every observer, first to last. The walk goes over a copy of
// the list and skips an observer that has left the list meanwhile, so an
// observer may unregister itself (or another) in its notification.
template <class Observer, class Notify>
void NotifyEach(const std::vector<Observer*>& observers, Notify notify)
{
    const std::vector<Observer*> snapshot = observers;
    for (Observer* observer : snapshot)
        if (std::find(observers.begin(), observers.end(), observer) != observers.end())
            notify(*observer);
}

} // namespace kx
