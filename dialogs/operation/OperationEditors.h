#pragma once

class wxWindow;

// The graphical editors the operation pages open: placing the strategy
// centre, setting the operation's segment as a box or as freeformed
// outlines. They live with the side views; the kernel installs them under a
// window system. A page whose editor is not installed disables the button
// that opens it.
namespace kx {

class CProject;
class FreeformSegment;
class Operation;
class Part;

class IOperationEditors {
public:
    virtual ~IOperationEditors() = default;

    // Places the strategy centre of operation (a copy on a temporary part
    // that holds the working segment) graphically; x and y in mm, in and
    // out. True with OK.
    virtual bool SetStrategyCentre(wxWindow* parent, Part& part, Operation& operation, double& x, double& y) = 0;
    // Whether SetStrategyCentre opens an editor.
    virtual bool HasStrategyCentreEditor() const = 0;

    // The segment of operation as a box (segment: a working copy, taken
    // over by the caller with OK), with the part's segment as reference;
    // custom: the segment is already a custom one. True with OK.
    virtual bool EditSegment(wxWindow* /*parent*/, Operation& /*operation*/, FreeformSegment& /*segment*/,
                             bool /*custom*/, bool /*rotary*/)
    {
        return false;
    }
    // The freeformed outline of operation's segment (a working copy with
    // the freeform flag set); project, when given, reads 2D outlines for
    // its Import button. True with OK.
    virtual bool EditFreeformSegment(wxWindow* /*parent*/, Operation& /*operation*/, FreeformSegment& /*segment*/,
                                     bool /*custom*/, bool /*rotary*/, CProject* /*project*/)
    {
        return false;
    }
    // Whether the two segment editors open.
    virtual bool HasSegmentEditors() const { return false; }
};

// The installed editors, null while none is. Not owned.
void SetOperationEditors(IOperationEditors* editors);
IOperationEditors* GetOperationEditors();

// The editors on screen, the side-view dialogs.
IOperationEditors& WindowOperationEditors();

} // namespace kx
