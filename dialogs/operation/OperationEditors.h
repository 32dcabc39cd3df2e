#pragma once

class wxWindow;

// The graphical editors the operation pages open: placing the strategy
// centre, and setting the operation's segment on its part. They live with
// the side views; whoever builds them installs them here. A page whose
// editor is not installed disables the button that opens it.
namespace kx {

class FreeformSegment;
class Operation;
class Part;
class SegmentBox;

class IOperationEditors {
public:
    virtual ~IOperationEditors() = default;

    // Places the strategy centre of operation (a copy on a temporary part
    // that holds the working segment) graphically; x and y in mm, in and
    // out. True with OK.
    virtual bool SetStrategyCentre(wxWindow* parent, Part& part, Operation& operation, double& x, double& y) = 0;
    // Whether SetStrategyCentre opens an editor.
    virtual bool HasStrategyCentreEditor() const = 0;

    // Sets the segment graphically on a copy of the working segment, within
    // box (the reference box of the part), for operation of part. custom
    // says the segment is a custom rectangle; translation is the part's
    // translation added to what is shown; rotary tells the part turns
    // about the A axis. True with OK, segment then holds the answer.
    virtual bool SetSegment(wxWindow* parent, Part& part, Operation& operation, FreeformSegment& segment,
                            const SegmentBox& box, bool custom, const double translation[3], bool rotary) = 0;
    // Whether SetSegment opens an editor.
    virtual bool HasSegmentEditor() const = 0;
};

// The installed editors, null while none is. Not owned.
void SetOperationEditors(IOperationEditors* editors);
IOperationEditors* GetOperationEditors();

} // namespace kx
