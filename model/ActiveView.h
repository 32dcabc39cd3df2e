#pragma once

namespace kx {

// Which of its four views the main program has active. The main program
// installs its implementation; the model asks through ActiveViewIndex.
class IActiveView {
public:
    virtual ~IActiveView() = default;
    // 0 to 3.
    virtual int GetActiveViewIndex() = 0;
};

// null uninstalls.
void SetActiveView(IActiveView* view);
// The main program's active view, 0 while there is no main program.
int ActiveViewIndex();

} // namespace kx
