#pragma once

#include <cstdint>
#include <string>

#include "kernel/AutomationObject.h"
#include "kernel/ProjectHost.h"

// "KxKernel.LibraryCutter", "KxKernel.LibraryMillingMachine" and
// "KxKernel.LibraryPostProcessor": the library dialogs, and the properties of
// library entries by name. The objects hold nothing: each works on the
// kernel's library of its kind. A name that is not in the library answers
// the fixed "none" value of its property; no message.
namespace kx {

class Library_ToolBase;

// The steps of EditInDialog shared by the three library objects.
struct LibraryDialogKind {
    int dialogId;
    // Profile value "Settings"/warningValue: 1 (the default) shows the
    // warning before the dialog.
    const char* warningValue;
    unsigned warningText;
    // Told when there is no window system to show the dialog on.
    unsigned headlessText;
};

inline constexpr LibraryDialogKind kCutterLibraryKind{kDialogCutterLibrary, "ShowWarningOnOpenCutterLib", 439, 2737};
inline constexpr LibraryDialogKind kMachineLibraryKind{kDialogMachineLibrary, "ShowWarningOnOpenMachineLib", 440,
                                                       2738};
inline constexpr LibraryDialogKind kPostProcessorLibraryKind{kDialogPostProcessorLibrary, "ShowWarningOnOpenPPLib",
                                                             441, 2739};

// Shows the warning (unless switched off), then the library dialog with
// the entry named preselected selected. Whatever way the dialog ends, the
// entries it changed are written to their files: the open project uses them
// already, so an edit must not live in memory only. True when the dialog
// ended with Done; false after Cancel in the warning (no dialog then) or
// when the dialog was closed otherwise. Without a window system (a script
// or batch run) nothing is edited: the user interface is told so and the
// answer is false. std::logic_error without the library (the kernel runs
// for its set-up).
bool EditLibraryInDialog(const LibraryDialogKind& kind, Library_ToolBase* library, const std::string& preselected);

class CLibraryCutter : public CKxAutomationObject<CLibraryCutter> {
public:
    static constexpr char kClassName[] = "CLibraryCutter";

    // project: the caller's project object, whose selected operation's
    // cutter is selected first; any other object counts as none.
    bool EditInDialog(IDispatch* project);
    // The library's iteration, shared by all callers; empty after the last.
    std::string GetNextCutterName(bool restart);
    double getCutterDiameter(const std::string& name);
    // The ball cutter nearest to 6 mm (1/4 inch in inch units); empty for
    // an empty library.
    std::string GetDefaultCutterName();
    std::int32_t getCutterType(const std::string& name);
    double getCutterTipDiameter(const std::string& name);
    double getCutterCuttingLength(const std::string& name);
    double getCutterFreeLength(const std::string& name);
    double getCutterAngle(const std::string& name);
    std::int32_t getCutterNumberInMachine(const std::string& name);
    std::int32_t getCutterSpindleSpeedMaximum(const std::string& name);
    // The diameter for a cutter of one diameter.
    double getCutterShaftDiameter(const std::string& name);
    double getCutterFluteLength(const std::string& name);
    bool getCutterMultipleDiameter(const std::string& name);
    bool getCutterUseAutoSpeed(const std::string& name);
    // -1 without automatic speeds (and for a name not in the library).
    std::int32_t getCutterAutoFeedrate(const std::string& name);
    std::int32_t getCutterAutoSpindlespeed(const std::string& name);
    // 0 for a cutter of one diameter.
    double getCutterSlopeAngle(const std::string& name);

private:
    friend class CKxAutomationObject<CLibraryCutter>;
    CLibraryCutter() = default;
    ~CLibraryCutter() override;
};

class CLibraryMillingMachine : public CKxAutomationObject<CLibraryMillingMachine> {
public:
    static constexpr char kClassName[] = "CLibraryMillingMachine";

    // project: the caller's project object, whose active part's machine is
    // selected first; any other object counts as none.
    bool EditInDialog(IDispatch* project);
    double getMachineMinFeedrate(const std::string& name);
    double getMachineMaxFeedrate(const std::string& name);
    std::int32_t getMachineMinSpindlespeed(const std::string& name);
    std::int32_t getMachineMaxSpindlespeed(const std::string& name);

private:
    friend class CKxAutomationObject<CLibraryMillingMachine>;
    CLibraryMillingMachine() = default;
    ~CLibraryMillingMachine() override;
};

class CLibraryPostProcessor : public CKxAutomationObject<CLibraryPostProcessor> {
public:
    static constexpr char kClassName[] = "CLibraryPostProcessor";

    // project: the caller's project object, whose active part's machine's
    // postprocessor is selected first; any other object counts as none.
    bool EditInDialog(IDispatch* project);

private:
    friend class CKxAutomationObject<CLibraryPostProcessor>;
    CLibraryPostProcessor() = default;
    ~CLibraryPostProcessor() override;
};

} // namespace kx

KX_DISPATCH_TABLE(kx::CLibraryCutter, KX_METHODS_CLibraryCutter);
KX_DISPATCH_TABLE(kx::CLibraryMillingMachine, KX_METHODS_CLibraryMillingMachine);
KX_DISPATCH_TABLE(kx::CLibraryPostProcessor, KX_METHODS_CLibraryPostProcessor);
