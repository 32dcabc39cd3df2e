#pragma once

class wxWindow;

// The graphical editors the operation pages open: placing the strategy
// centre. They live with the side views; the kernel installs them under a
// window system. A page whose editor is not installed disables the button
// that opens it.
namespace kx {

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
};

// The installed editors, null while none is. Not owned.
void SetOperationEditors(IOperationEditors* editors);
IOperationEditors* GetOperationEditors();

// The editors on screen, the side-view dialogs.
IOperationEditors& WindowOperationEditors();

} // namespace kx
