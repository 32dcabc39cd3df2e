#include "dialogs/operation/OperationEditors.h"
#include "dialogs/project/DlgSetStrategyCentre.h"
#include "model/Operation.h"

namespace kx {

namespace {

class WindowEditors : public IOperationEditors {
public:
    bool SetStrategyCentre(wxWindow* parent, Part& part, Operation& operation, double& x, double& y) override
    {
        // The dialog writes while it runs: the caller's values change only
        // with OK.
        double cx = x, cy = y;
        CDlgSetStrategyCentre dialog(part, operation, false, &cx, &cy, parent);
        if (dialog.DoModal() != wxID_OK)
            return false;
        x = cx;
        y = cy;
        return true;
    }
    bool HasStrategyCentreEditor() const override { return true; }
};

} // namespace

IOperationEditors& WindowOperationEditors()
{
    static WindowEditors editors;
    return editors;
}

} // namespace kx
