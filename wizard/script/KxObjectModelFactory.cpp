/*
 * Creates on demand, caches and finally deletes the objects that scripts and wizard pages work
 * with, and stands between scripts and those objects with reference-counted handles. Dispatch
 * files an object in a shared book and returns its handle; a call on the handle looks the object
 * up again in the book and is forwarded, and Resolve goes the same way back for objects passed in
 * by a script. Shutdown cuts the handles at once, but puts off deleting the objects while a
 * ScriptCallScope is open. The getters build on each other, so some return null until the window,
 * the project or the navigator exists.
 */
#include "wizard/script/KxObjectModelFactory.h"

#include <filesystem>

#include "kernel/LibraryObjects.h"
#include "kernel/PreferenceSet.h"
#include "kernel/Project.h"
#include "wizard/script/KxScriptDispatch.h"
#include "wizard/html/KxHtmlWizardHeadless.h"
#include "wizard/html/KxHtmlWizardNavigator.h"
#include "wizard/html/KxScriptHtmlWizard.h"
#include "wizard/script/KxScriptEnabler.h"
#include "wizard/script/KxScriptCollections.h"
#include "wizard/script/KxScriptModel.h"
#include "wizard/script/KxScriptOperation.h"
#include "wizard/script/KxScriptPart.h"
#include "wizard/script/KxScriptProject.h"

namespace kx::KxScript {

// What handles resolve through: the objects of the factory's current
// generation by slot. It outlives the factory while handles remain.
struct HandleBook {
    std::uint64_t generation = 1;
    // Bare pointers without a reference: the factory's own members decide how long the objects
    // live, so this list has to be emptied before they are deleted.
    std::vector<IDispatch*> objects;
};

namespace {

// Answers QueryInterface with the handle itself, so that the factory can
// tell its own handles among the objects a script passes back.
constexpr IID kIID_ScriptHandle = MakeGuid("{6D0B7C52-8E1A-4F39-9C2E-3A51B7F40D18}");

} // namespace

// What a script holds for an object of the model: reference counted like
// any object, it reaches its object only while the factory's generation is
// the one it was made in.
class ScriptHandle final : public CKxScriptDispatch {
public:
    // The generation is read through book_, not the parameter, which has already been moved from;
    // this works because book_ is declared before generation_.
    ScriptHandle(std::shared_ptr<HandleBook> book, std::size_t slot)
        : CKxScriptDispatch(kIID_ScriptHandle), book_(std::move(book)), generation_(book_->generation), slot_(slot)
    {
    }

    // Both tests are needed. A handle made in generation 1 for slot 0 would, after a Shutdown,
    // find a new object in slot 0 of generation 2; the slot is in range, but the generations
    // differ, so the result is null.
    IDispatch* Target() const
    {
        return book_->generation == generation_ && slot_ < book_->objects.size() ? book_->objects[slot_] : nullptr;
    }
    const HandleBook* Book() const { return book_.get(); }

    // The model object's own id reaches the object while the handle does.
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        // Only the model object's id is passed on to the target. The handle's own id has to stop
        // here, or Resolve could not recognise the handle.
        if (!(iid == kIID_ScriptModelObject))
            return CKxScriptDispatch::QueryInterface(iid, object);
        IDispatch* target = Target();
        if (!target) {
            if (object)
                *object = nullptr;
            return E_NOINTERFACE;
        }
        return target->QueryInterface(iid, object);
    }

    HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        IDispatch* target = Target();
        return target ? target->GetTypeInfoCount(count) : DISP_E_BADCALLEE;
    }
    HRESULT GetIDsOfNames(const IID& iid, const char* const* names, std::uint32_t count, LCID lcid,
                          DISPID* ids) override
    {
        IDispatch* target = Target();
        return target ? target->GetIDsOfNames(iid, names, count, lcid, ids) : DISP_E_BADCALLEE;
    }
    HRESULT Invoke(DISPID id, const IID& iid, LCID lcid, std::uint16_t flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, std::uint32_t* argumentError) override
    {
        IDispatch* target = Target();
        return target ? target->Invoke(id, iid, lcid, flags, params, result, exception, argumentError)
                      : DISP_E_BADCALLEE;
    }

private:
    // Private, so that code outside cannot delete a handle or put one on the stack; its references
    // decide its life.
    ~ScriptHandle() override = default;

    std::shared_ptr<HandleBook> book_;
    std::uint64_t generation_;
    std::size_t slot_;
};

CKxObjectModelFactory::CKxObjectModelFactory() : book_(std::make_shared<HandleBook>()) {}

CKxObjectModelFactory::~CKxObjectModelFactory()
{
    // The raw automation pointers and the handle references would not be released by member
    // destruction, and the members would go in a different order from the one DeleteObjects keeps.
    Shutdown();
}

void CKxObjectModelFactory::SetMainWindow(IMessageTarget* window)
{
    if (window)
        mainWindow_ = window;
}

void CKxObjectModelFactory::SetProject(CProject* project)
{
    if (project)
        project_ = project;
}

std::string CKxObjectModelFactory::ScriptFilePath(const std::string& name) const
{
    // With the folder "/jobs/a", "lib.js" becomes "/jobs/a/lib.js", while "/tmp/x.js" is returned
    // unchanged. An empty name stays empty instead of turning into the folder.
    if (name.empty() || scriptFolder_.empty() || name.front() == '/')
        return name;
    return (std::filesystem::path(scriptFolder_) / name).string();
}

CKxScriptModel* CKxObjectModelFactory::GetScriptRoot()
{
    // Without a main window nothing is cached, so a request made after SetMainWindow still
    // succeeds. The last argument is what sets this root apart from the page root.
    if (!scriptRoot_ && mainWindow_)
        scriptRoot_ = std::make_unique<CKxScriptModel>(*this, mainWindow_, false);
    return scriptRoot_.get();
}

CKxScriptModel* CKxObjectModelFactory::GetPageRoot()
{
    if (!pageRoot_ && mainWindow_)
        pageRoot_ = std::make_unique<CKxScriptModel>(*this, mainWindow_, true);
    return pageRoot_.get();
}

CKxScriptProject* CKxObjectModelFactory::GetProjectWrapper()
{
    // The wrapper is built with the project known at this moment. A later SetProject does not
    // rebuild it; the cached one is returned until DeleteObjects drops it.
    if (!projectWrapper_ && mainWindow_ && project_)
        projectWrapper_ = std::make_unique<CKxScriptProject>(*this, mainWindow_, project_);
    return projectWrapper_.get();
}

CKxScriptPartsCollection* CKxObjectModelFactory::GetPartsCollection()
{
    if (!partsCollection_ && mainWindow_ && project_)
        partsCollection_ = std::make_unique<CKxScriptPartsCollection>(*this, project_);
    return partsCollection_.get();
}

CKxScriptEnabler* CKxObjectModelFactory::GetScriptEnabler()
{
    if (!scriptEnabler_) {
        CKxHtmlWizardNavigator* navigator = GetNavigator();
        scriptEnabler_ = std::make_unique<CKxScriptEnabler>(*this);
        navigator->SetScriptEnabler(scriptEnabler_.get());
    }
    return scriptEnabler_.get();
}

CKxHtmlWizardNavigator* CKxObjectModelFactory::GetNavigator()
{
    if (!navigator_)
        navigator_ = std::make_unique<CKxHtmlWizardNavigator>();
    return navigator_.get();
}

IHtmlWizardDialog* CKxObjectModelFactory::GetHtmlWizardDialog()
{
    // When the maker returns null, the navigator is given null and the member stays empty, so the
    // next request tries again.
    if (!htmlWizardDialog_ && mainWindow_) {
        CKxHtmlWizardNavigator& navigator = *GetNavigator();
        htmlWizardDialog_ = dialogMaker_ ? dialogMaker_(navigator, mainWindow_)
                                         : std::make_unique<HeadlessHtmlWizardDialog>(navigator);
        navigator.SetDialog(htmlWizardDialog_.get());
    }
    return htmlWizardDialog_.get();
}

void CKxObjectModelFactory::SetHtmlWizardDialogMaker(HtmlWizardDialogMaker maker)
{
    dialogMaker_ = std::move(maker);
}

CKxScriptHtmlWizard* CKxObjectModelFactory::GetHtmlWizard()
{
    // Tests navigator_ directly instead of calling GetNavigator, so this getter never creates one;
    // something else must have asked for the navigator before.
    if (!htmlWizard_ && mainWindow_ && navigator_)
        htmlWizard_ = std::make_unique<CKxScriptHtmlWizard>(*this, mainWindow_, navigator_.get());
    return htmlWizard_.get();
}

CKxScriptWizard* CKxObjectModelFactory::GetWizard()
{
    // GetHtmlWizardDialog has to come first: it makes both the window and the navigator this test
    // looks for.
    if (!wizard_ && htmlWizardDialog_ && mainWindow_ && navigator_)
        wizard_ = std::make_unique<CKxScriptWizard>(*this, htmlWizardDialog_.get(), navigator_.get());
    return wizard_.get();
}

// The slot is a reference to the factory's member, so the created object is stored there and
// DeleteObjects releases it. If create gives null, the next request calls it again.
IDispatch* CKxObjectModelFactory::AutomationObject(IDispatch*& slot, IDispatch* (*create)())
{
    if (!slot)
        slot = create();
    return slot;
}

IDispatch* CKxObjectModelFactory::GetLibraryCutter()
{
    return AutomationObject(libraryCutter_, &CLibraryCutter::Create);
}

IDispatch* CKxObjectModelFactory::GetPreferenceSet()
{
    return AutomationObject(preferenceSet_, &CPreferenceSet::Create);
}

IDispatch* CKxObjectModelFactory::GetLibraryMillingMachine()
{
    return AutomationObject(libraryMachine_, &CLibraryMillingMachine::Create);
}

// The wrappers are scanned from the last to the first without stopping at
// a match: at most one answers to a key, since a new one is only made when
// none does.
CKxScriptPart* CKxObjectModelFactory::FindPartWrapper(const Part* part) const
{
    CKxScriptPart* found = nullptr;
    for (auto i = partWrappers_.rbegin(); i != partWrappers_.rend(); ++i)
        if ((*i)->AnswersTo(part))
            found = i->get();
    return found;
}

CKxScriptOperationsCollection* CKxObjectModelFactory::FindOperationsWrapper(const Part* part) const
{
    CKxScriptOperationsCollection* found = nullptr;
    for (auto i = operationsCollections_.rbegin(); i != operationsCollections_.rend(); ++i)
        if ((*i)->AnswersTo(part))
            found = i->get();
    return found;
}

CKxScriptOperation* CKxObjectModelFactory::FindOperationWrapper(const Part* part,
                                                                const Operation_Base* operation) const
{
    CKxScriptOperation* found = nullptr;
    for (auto i = operationWrappers_.rbegin(); i != operationWrappers_.rend(); ++i)
        if ((*i)->AnswersTo(part, operation))
            found = i->get();
    return found;
}

CKxScriptPart* CKxObjectModelFactory::GetPartWrapper(Part* part)
{
    // Looking before creating is what keeps one wrapper per part, on which the Find methods rely.
    if (CKxScriptPart* found = FindPartWrapper(part))
        return found;
    if (!mainWindow_ || !project_ || !part)
        return nullptr;
    // The returned pointer stays good when the vector grows, since only the owning pointers move
    // and not the wrappers.
    partWrappers_.push_back(std::make_unique<CKxScriptPart>(*this, mainWindow_, project_, part));
    return partWrappers_.back().get();
}

CKxScriptOperationsCollection* CKxObjectModelFactory::GetOperationsWrapper(Part* part)
{
    if (CKxScriptOperationsCollection* found = FindOperationsWrapper(part))
        return found;
    if (!mainWindow_ || !project_ || !part)
        return nullptr;
    operationsCollections_.push_back(std::make_unique<CKxScriptOperationsCollection>(*this, project_, part));
    return operationsCollections_.back().get();
}

CKxScriptOperation* CKxObjectModelFactory::GetOperationWrapper(Part* part, Operation_Base* operation)
{
    if (CKxScriptOperation* found = FindOperationWrapper(part, operation))
        return found;
    if (!mainWindow_ || !project_ || !part || !operation)
        return nullptr;
    operationWrappers_.push_back(std::make_unique<CKxScriptOperation>(*this, mainWindow_, project_, part, operation));
    return operationWrappers_.back().get();
}

IDispatch* CKxObjectModelFactory::Dispatch(IDispatch* object)
{
    if (!object)
        return nullptr;
    // A slot indexes handles_ as well as the book's objects, because both grow together here and
    // are cleared together in Shutdown. The first two objects get slots 0 and 1; asking for the
    // first again finds slot 0 and returns handles_[0].
    if (const auto known = slots_.find(object); known != slots_.end())
        return handles_[known->second];
    const std::size_t slot = book_->objects.size();
    book_->objects.push_back(object);
    auto* handle = new ScriptHandle(book_, slot);
    // The factory's own reference, given back in Shutdown. A caller that keeps the handle longer
    // needs one of its own.
    handle->AddRef();
    handles_.push_back(handle);
    slots_.emplace(object, slot);
    return handle;
}

IDispatch* CKxObjectModelFactory::Resolve(IDispatch* handle) const
{
    const ScriptHandle* found = OwnObject<ScriptHandle>(handle, kIID_ScriptHandle);
    // Every factory makes its own book, so comparing books turns away another factory's handle,
    // whose slot number could also exist here.
    return found && found->Book() == book_.get() ? found->Target() : nullptr;
}

std::size_t CKxObjectModelFactory::HandleCount() const
{
    return handles_.size();
}

void CKxObjectModelFactory::Shutdown()
{
    // Handles first: from here on a handle a script kept reaches nothing.
    ++book_->generation;
    book_->objects.clear();
    // Keyed by address: a later object allocated where a deleted one stood must not be matched
    // with the old slot.
    slots_.clear();
    // A handle that a script still references survives this, and keeps the book alive through its
    // shared pointer.
    for (ScriptHandle* handle : handles_)
        handle->Release();
    handles_.clear();
    // With two calls nested, the handles are cut now but the objects stay. The first return lowers
    // the count to 1 and does nothing; the second reaches 0 and runs Shutdown again, which also
    // invalidates handles given out in between.
    if (scriptCalls_ > 0) {
        shutdownPending_ = true;
        return;
    }
    DeleteObjects();
}

void CKxObjectModelFactory::LeaveScriptCall()
{
    if (--scriptCalls_ == 0 && shutdownPending_) {
        // Cleared before the call, or the end of the next outermost script call would shut down
        // once more.
        shutdownPending_ = false;
        Shutdown();
    }
}

void CKxObjectModelFactory::DeleteObjects()
{
    // The host first: its engine holds references on the objects below.
    scriptEnabler_.reset();
    htmlWizardDialog_.reset();
    htmlWizard_.reset();
    // Popped from the back so that the newest goes first; operations go before their collections,
    // and those before the parts and the project wrapper.
    while (!operationWrappers_.empty())
        operationWrappers_.pop_back();
    while (!operationsCollections_.empty())
        operationsCollections_.pop_back();
    while (!partWrappers_.empty())
        partWrappers_.pop_back();
    partsCollection_.reset();
    projectWrapper_.reset();
    wizard_.reset();
    // Nulling each pointer after its release lets the getter create a new object afterwards and
    // keeps a repeated shutdown from releasing twice.
    for (IDispatch** object : {&libraryCutter_, &preferenceSet_}) {
        if (*object)
            (*object)->Release();
        *object = nullptr;
    }
    pageRoot_.reset();
    scriptRoot_.reset();
    // Goes after the window and the two wizard objects, which were constructed with it.
    navigator_.reset();
    if (libraryMachine_)
        libraryMachine_->Release();
    libraryMachine_ = nullptr;
}

ScriptCallScope::ScriptCallScope(CKxObjectModelFactory* factory) : factory_(factory)
{
    if (factory_)
        factory_->EnterScriptCall();
}

ScriptCallScope::~ScriptCallScope()
{
    // Leaving the outermost scope may delete the factory's objects, so pointers obtained inside it
    // must not be used afterwards.
    if (factory_)
        factory_->LeaveScriptCall();
}

} // namespace kx::KxScript
