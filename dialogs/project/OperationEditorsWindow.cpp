/*
 * Runs the strategy centre and segment dialogs behind the IOperationEditors interface. Each edit
 * works on a local copy and writes to the caller's object after the dialog reports success, so a
 * result of false means that object was left as it was.
 */
#include "dialogs/operation/OperationEditors.h"
#include "dialogs/project/DlgSetFreeformSegment.h"
#include "dialogs/project/DlgSetSegment.h"
#include "dialogs/project/DlgSetStrategyCentre.h"
#include "geometry/FreeformSegment.h"
#include "kernel/Project.h"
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

    bool EditSegment(wxWindow* parent, Operation& operation, FreeformSegment& segment, bool custom,
                     bool rotary) override
    {
        // The dialog changes the box it is given also when cancelled.
        SegmentBox box = segment;
        if (!EditOperationSegmentGraphically(operation, box, custom, rotary, parent))
            return false;
        segment.SetSegmentBox(box);
        return true;
    }
    bool EditFreeformSegment(wxWindow* parent, Operation& operation, FreeformSegment& segment, bool custom,
                             bool rotary, CProject* project) override
    {
        // The outlines are edited in a full copy, since a box alone would not carry them.
        FreeformSegment edited;
        edited.CopyFrom(segment);
        std::function<bool(FreeformSegment&)> importer;
        // Without a project the importer stays empty. The lambda keeps the bare pointer, so the
        // project has to outlive the dialog.
        if (project)
            importer = [project](FreeformSegment& outlines) { return project->ChooseAndImportSegmentOutline(outlines); };
        if (!EditOperationFreeformSegmentGraphically(operation, edited, custom, rotary, std::move(importer), parent))
            return false;
        segment.CopyFrom(edited);
        return true;
    }
    bool HasSegmentEditors() const override { return true; }
};

} // namespace

IOperationEditors& WindowOperationEditors()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // It has no fields, and sharing it mixes up no edits.
    static WindowEditors editors;
    return editors;
}

} // namespace kx
