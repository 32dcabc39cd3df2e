#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/Automation.h"

namespace kx {
class CProject;
class IMessageTarget;
class KxProject;
class Operation_Base;
class Part;
} // namespace kx

namespace kx::KxScript {

class CKxHtmlWizardNavigator;
class CKxScriptEnabler;
class CKxScriptHtmlWizard;
class CKxScriptWizard;
class IHtmlWizardDialog;
class CKxScriptModel;
class CKxScriptModelBase;
class CKxScriptOperation;
class CKxScriptOperationsCollection;
class CKxScriptPart;
class CKxScriptPartsCollection;
class CKxScriptProject;
struct HandleBook;
class ScriptHandle;

// The one owner of everything scripts and wizard pages reach: the two
// roots, the wrappers of the project, its parts and operations, and the
// kernel's automation objects handed to scripts. Each is made on its first
// request and is the same on every later one, until Shutdown deletes them
// all.
//
// Scripts never hold an object itself: every object reaches them as a
// handle (Dispatch), one per object, that names the object by the factory's
// generation and a slot and resolves it at each call. A handle kept past
// Shutdown answers DISP_E_BADCALLEE instead of reaching freed memory.
class CKxObjectModelFactory {
public:
    // Makes the HTML wizard's window for the navigator, parented to the main
    // window; null when it cannot be made.
    using HtmlWizardDialogMaker =
        std::function<std::unique_ptr<IHtmlWizardDialog>(CKxHtmlWizardNavigator& navigator, IMessageTarget* mainWindow)>;

    CKxObjectModelFactory();
    virtual ~CKxObjectModelFactory();
    CKxObjectModelFactory(const CKxObjectModelFactory&) = delete;
    CKxObjectModelFactory& operator=(const CKxObjectModelFactory&) = delete;

    // A null argument leaves the previous value; nothing clears them.
    void SetMainWindow(IMessageTarget* window);
    void SetProject(CProject* project);
    IMessageTarget* GetMainWindow() const { return mainWindow_; }
    CProject* GetProject() const { return project_; }
    // The folder a relative file name from a script or page is taken from:
    // the running script file's, or the open wizard file's. Empty: the
    // program's current folder.
    void SetScriptFolder(std::string folder) { scriptFolder_ = std::move(folder); }
    const std::string& GetScriptFolder() const { return scriptFolder_; }
    // A file name as the script means it: a relative one below the script
    // folder, any other as it stands.
    std::string ScriptFilePath(const std::string& name) const;

    // Null while the main window (and for the project objects the project)
    // is not known.
    CKxScriptModel* GetScriptRoot();
    CKxScriptModel* GetPageRoot();
    CKxScriptProject* GetProjectWrapper();
    CKxScriptPartsCollection* GetPartsCollection();
    // The script host, made on first use (after the navigator, which it is
    // bound to).
    CKxScriptEnabler* GetScriptEnabler();
    // The HTML wizard's page list and events, made on first use.
    CKxHtmlWizardNavigator* GetNavigator();
    // The wizard window, made (visible) on first use when the main window
    // is known, and bound to the navigator.
    IHtmlWizardDialog* GetHtmlWizardDialog();
    // The wizard window when it has been made, else null.
    IHtmlWizardDialog* FindHtmlWizardDialog() const { return htmlWizardDialog_.get(); }
    // Who makes the wizard window: the window side installs its own; until
    // then, and headless, a window without a display.
    void SetHtmlWizardDialogMaker(HtmlWizardDialogMaker maker);
    // htmlWizardDialog of scripts: null until the main window is known and
    // the navigator exists.
    CKxScriptHtmlWizard* GetHtmlWizard();
    // wizard of pages: null until the wizard window exists, the main window
    // is known and the navigator exists.
    CKxScriptWizard* GetWizard();
    // The kernel's automation objects for scripts, made on first use.
    IDispatch* GetLibraryCutter();
    IDispatch* GetPreferenceSet();
    IDispatch* GetLibraryMillingMachine();

    // The cached wrapper that answers to the part (or the pair), or null.
    CKxScriptPart* FindPartWrapper(const Part* part) const;
    CKxScriptOperationsCollection* FindOperationsWrapper(const Part* part) const;
    CKxScriptOperation* FindOperationWrapper(const Part* part, const Operation_Base* operation) const;
    // The found wrapper, else a new one when main window and project are
    // known (and, for the two operation kinds, the part is not null).
    CKxScriptPart* GetPartWrapper(Part* part);
    CKxScriptOperationsCollection* GetOperationsWrapper(Part* part);
    CKxScriptOperation* GetOperationWrapper(Part* part, Operation_Base* operation);

    // The handle scripts get for an object of this factory (one of the
    // getters' results): the same handle on every request until Shutdown.
    // No reference is added; the factory keeps one until Shutdown.
    IDispatch* Dispatch(IDispatch* object);
    // The object behind a handle of this factory's current generation;
    // null for anything else.
    IDispatch* Resolve(IDispatch* handle) const;
    // Objects handed out since the last Shutdown (for tests of identity).
    std::size_t HandleCount() const;

    // Invalidates every handle handed out and deletes every owned object;
    // the main window and the project stay. May run any number of times.
    // While a script call is on the stack (ScriptCallScope) the objects
    // stay until the outermost call has returned: the host, its engine and
    // the object whose member asked for the shutdown are still in use.
    void Shutdown();
    bool IsShutdownPending() const { return shutdownPending_; }

private:
    friend class ScriptCallScope;
    void EnterScriptCall() { ++scriptCalls_; }
    void LeaveScriptCall();
    void DeleteObjects();

    IDispatch* AutomationObject(IDispatch*& slot, IDispatch* (*create)());

    IMessageTarget* mainWindow_ = nullptr;
    CProject* project_ = nullptr;
    std::string scriptFolder_;

    int scriptCalls_ = 0;
    bool shutdownPending_ = false;

    HtmlWizardDialogMaker dialogMaker_;
    std::unique_ptr<CKxScriptEnabler> scriptEnabler_;
    std::unique_ptr<IHtmlWizardDialog> htmlWizardDialog_;
    std::unique_ptr<CKxScriptHtmlWizard> htmlWizard_;
    std::unique_ptr<CKxScriptWizard> wizard_;
    std::unique_ptr<CKxHtmlWizardNavigator> navigator_;
    std::unique_ptr<CKxScriptModel> scriptRoot_;
    std::unique_ptr<CKxScriptModel> pageRoot_;
    std::unique_ptr<CKxScriptProject> projectWrapper_;
    IDispatch* libraryCutter_ = nullptr;
    IDispatch* preferenceSet_ = nullptr;
    IDispatch* libraryMachine_ = nullptr;
    std::unique_ptr<CKxScriptPartsCollection> partsCollection_;
    std::vector<std::unique_ptr<CKxScriptPart>> partWrappers_;
    std::vector<std::unique_ptr<CKxScriptOperationsCollection>> operationsCollections_;
    std::vector<std::unique_ptr<CKxScriptOperation>> operationWrappers_;

    std::shared_ptr<HandleBook> book_;
    std::vector<ScriptHandle*> handles_;               // one reference each
    std::unordered_map<IDispatch*, std::size_t> slots_; // object -> slot
};

} // namespace kx::KxScript
