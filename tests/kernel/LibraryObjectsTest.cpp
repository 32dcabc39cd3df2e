// The library objects as an automation client meets them: created through
// their class objects, driven by dispatch ids, on libraries of fixture files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "KernelTestSupport.h"
#include "common/AutomationClasses.h"
#include "common/RegistryHelpers.h"
#include "files/File_ToolBase.h"
#include "kernel/ClassFactory.h"
#include "kernel/KxKernelApp.h"
#include "kernel/LibraryObjects.h"
#include "kernel/Project.h"
#include "kernel/ProjectHost.h"
#include "model/Cutter.h"
#include "model/Library_Cutter.h"
#include "model/Library_MillingMachine.h"
#include "model/Library_PostProcessor.h"
#include "model/MillingMachine.h"
#include "model/Part.h"
#include "model/PostProcessor.h"
#include "model/Preferences.h"
#include "support/ScriptedUserInterface.h"

namespace {

using namespace kx;

VARIANT Bool(bool b)
{
    VARIANT r;
    r.vt = VT_BOOL;
    r.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    return r;
}
// Allocates the string, and whoever receives the variant has to clear it. The Call helper does so
// for its arguments.
VARIANT Str(const std::string& s)
{
    VARIANT r;
    r.vt = VT_BSTR;
    r.bstrVal = SysAllocString(s);
    return r;
}
// Borrows the pointer without adding a reference, so this variant must not be cleared: that would
// release a reference nobody took. Null is accepted and stands for no project.
VARIANT Dispatch(IDispatch* d)
{
    VARIANT r;
    r.vt = VT_DISPATCH;
    r.pdispVal = d;
    return r;
}

// The file is called after title, while the cutter's name comes from the Name line in body, so the
// two can differ. The temporary stream closes at the end of the statement, which puts the text on
// disk before a Load. The folder must end with a slash.
void WriteCutter(const std::string& drivers, const std::string& title, const std::string& body)
{
    std::ofstream(drivers + title + ".ctr") << "[Korvantix Cutter]\nVersion = 5.0\n" << body;
}

// A flat cutter of one diameter, a conic cutter of several diameters with
// automatic speeds, and a ball cutter.
constexpr char kFlat[] = "Name = Flat 4\nType = 0\nDiameter = 4\nTipDiameter = 0\nCuttingLength = 11\n"
                         "FreeLength = 31\nAngle = 45\nMaximumSpindlespeed = 20000\nNumberInMachine = 3\n"
                         "MultipleDiameter = False\nShaftDiameter = 9\nFluteLength = 17\nSlopeAngle = 33\n"
                         "UseAutoSpeeds = 0\nAutoFeedrate = 500\nAutoSpindlespeed = 9000\n";
// All the numbers differ from one another, so a property that reads a neighbouring field gives a
// wrong value instead of passing by chance.
constexpr char kStepped[] = "Name = Stepped\nType = 5\nDiameter = 8.5\nTipDiameter = 1.25\nCuttingLength = 12\n"
                            "FreeLength = 35.5\nAngle = 30\nMaximumSpindlespeed = 24000\nNumberInMachine = 7\n"
                            "MultipleDiameter = True\nShaftDiameter = 10\nFluteLength = 22\nSlopeAngle = 60\n"
                            "UseAutoSpeeds = 1\nAutoFeedrate = 800\nAutoSpindlespeed = 18000\n";

// Records the library dialogs asked for and answers them.
class LibraryDialogs : public IProjectDialogs {
public:
    bool Run(int) override { return true; }
    // Follows the course of a real dialog: it records the request, lets the hook edit as a user
    // would, and then returns answer, where true stands for Done. The hook runs before the return,
    // so its edits exist when the caller starts to save.
    bool EditToolLibrary(int dialogId, const std::string& preselected) override
    {
        opened.push_back(dialogId);
        // Overwritten on each call, so an empty string after an earlier non-empty one shows that
        // the later call preselected nothing.
        this->preselected = preselected;
        if (onOpen)
            onOpen();
        return answer;
    }
    std::vector<int> opened;
    std::string preselected;
    bool answer = true;
    std::function<void()> onOpen;
};

// Starts the kernel for each test and ends it again. The folders member has by then written the
// file locations into the private profile, so the start finds them there.
class LibraryObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = std::make_unique<CKxKernelApp>(folders.kernelFolder(), "/usr/bin/kx");
        ASSERT_TRUE(app->InitInstance());
        factories = std::make_unique<ClassFactories>();
        SetProjectDialogs(&dialogs);
    }
    void TearDown() override
    {
        // The registered pointer refers to a member of this fixture and must not outlive it. The
        // objects are released next, while the application they work with is still running, and
        // only then does it exit.
        SetProjectDialogs(nullptr);
        for (IDispatch* d : objects)
            d->Release();
        app->ExitInstance();
    }

    // Creates an object by ProgID without going through the registry. The fixture keeps the one
    // reference and releases it in TearDown, so tests must not release the result themselves. An
    // unknown ProgID is reported as a test failure and gives null.
    IDispatch* Make(std::string_view progId)
    {
        for (const AutomationClass& cls : AutomationClasses())
            if (progId == cls.progId) {
                IDispatch* object = nullptr;
                EXPECT_EQ(factories->Find(cls.clsid)->CreateInstance(nullptr, IID_IDispatch,
                                                                     reinterpret_cast<void**>(&object)),
                          S_OK);
                objects.push_back(object);
                return object;
            }
        ADD_FAILURE() << progId;
        return nullptr;
    }

    // Sends one call and expects S_OK, so it does not suit calls that should fail. It takes over
    // the string arguments and frees them, whereas a string in the returned variant is the
    // caller's to clear. CallText does that for text results.
    static VARIANT Call(IDispatch* object, DISPID id, std::vector<VARIANT> args = {})
    {
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        DISPPARAMS params{reversed.data(), nullptr, static_cast<std::uint32_t>(reversed.size()), 0};
        VARIANT result;
        EXCEPINFO exception;
        std::uint32_t error = 0;
        EXPECT_EQ(object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &exception, &error), S_OK)
            << "dispid " << id;
        ClearExcepInfo(exception);
        // Frees the originals only, as reversed merely holds copies of them. Dispatch arguments
        // are skipped because they were borrowed.
        for (VARIANT& v : args)
            if (v.vt != VT_DISPATCH)
                VariantClear(&v);
        return result;
    }
    static std::string CallText(IDispatch* object, DISPID id, std::vector<VARIANT> args = {})
    {
        VARIANT r = Call(object, id, std::move(args));
        // The text is copied out before the variant that owns it is cleared.
        std::string text(BstrView(r.bstrVal));
        VariantClear(&r);
        return text;
    }
    // The result as a double, whatever its type.
    static double CallNumber(IDispatch* object, DISPID id, const std::string& name)
    {
        VARIANT r = Call(object, id, {Str(name)});
        switch (r.vt) {
        case VT_R8: return r.dblVal;
        case VT_I4: return r.lVal;
        case VT_BOOL: return r.boolVal != VARIANT_FALSE ? 1 : 0;
        default: ADD_FAILURE() << "dispid " << id << " type " << r.vt; return -99;
        }
    }

    void LoadCutters(std::vector<std::pair<std::string, std::string>> files)
    {
        for (const auto& [title, body] : files)
            WriteCutter(folders.drivers(), title, body);
        // The application has already started by now, so the new files become visible only through
        // this explicit load.
        TheCutterLibrary->Load();
    }

    // Declared first and so destroyed last: the store and the folders must exist before the
    // application is built and remain until it is gone.
    KernelFolders folders;
    kxtest::ScriptedUserInterface ui;
    LibraryDialogs dialogs;
    std::unique_ptr<CKxKernelApp> app;
    std::unique_ptr<ClassFactories> factories;
    std::vector<IDispatch*> objects;
};

TEST_F(LibraryObjects, CutterPropertiesByName)
{
    LoadCutters({{"flat", kFlat}, {"stepped", kStepped}});
    IDispatch* cutters = Make("KxKernel.LibraryCutter");
    // The flat cutter's file holds values that must not come through. Id 12 gives its Diameter 4
    // and not ShaftDiameter 9, id 13 its FreeLength 31 and not FluteLength 17, id 18 gives 0
    // despite SlopeAngle 33, and id 16 gives -1 although a feed rate of 500 is stored. The stepped
    // cutter returns its own stored values for the same ids.
    const struct {
        DISPID id;
        double flat, stepped, missing;
    } cases[] = {
        {3, 4, 8.5, 0},        {5, 0, 5, 0},           {6, 0, 1.25, 0},    {7, 11, 12, 0},
        {8, 31, 35.5, 0},      {9, 45, 30, 0},         {10, 3, 7, 0},      {11, 20000, 24000, 0},
        // A cutter of one diameter: its diameter is the shaft, its free length
        // the flute, and it has no slope.
        {12, 4, 10, 0},        {13, 31, 22, 0},        {14, 0, 1, 0},      {15, 0, 1, 0},
        // Without automatic speeds the speeds are -1, stored or not.
        {16, -1, 800, -1},     {17, -1, 18000, -1},    {18, 0, 60, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(CallNumber(cutters, c.id, "Flat 4"), c.flat) << c.id;
        EXPECT_DOUBLE_EQ(CallNumber(cutters, c.id, "Stepped"), c.stepped) << c.id;
        // The lower-case word is also the title of the file, stepped.ctr, so this shows as well
        // that a cutter is not found by its file title.
        EXPECT_DOUBLE_EQ(CallNumber(cutters, c.id, "stepped"), c.missing) << c.id << ": names compare exactly";
    }
}

// True restarts the walk and false moves on by one, with the position kept between calls. The
// files are written as c, a, b but come back as A, B, C, so the order does not depend on writing.
// Past the end the answer is an empty string, and a restart works from there too.
TEST_F(LibraryObjects, NextCutterNameWalksTheLibraryOnce)
{
    LoadCutters({{"c", "Name = C\nType = 0\n"}, {"a", "Name = A\nType = 0\n"}, {"b", "Name = B\nType = 0\n"}});
    IDispatch* cutters = Make("KxKernel.LibraryCutter");
    EXPECT_EQ(CallText(cutters, 2, {Bool(true)}), "A");
    EXPECT_EQ(CallText(cutters, 2, {Bool(false)}), "B");
    EXPECT_EQ(CallText(cutters, 2, {Bool(false)}), "C");
    EXPECT_EQ(CallText(cutters, 2, {Bool(false)}), "");
    EXPECT_EQ(CallText(cutters, 2, {Bool(true)}), "A");
}

// In inches the target is 6.35: Ball 6.4 is 0.05 away and Ball 6.0 is 0.35 away. The flat cutter
// matches 6.35 exactly but has type 0, not the ball type 3, and is passed over. In millimetres the
// target is 6, which Ball 6.0 meets exactly.
TEST_F(LibraryObjects, DefaultCutterIsTheBallNearestToTheUnitsQuarterInchOrSixMillimetres)
{
    IDispatch* cutters = Make("KxKernel.LibraryCutter");
    EXPECT_EQ(CallText(cutters, 4), "") << "an empty library";
    LoadCutters({{"flat", "Name = Flat 6.35\nType = 0\nDiameter = 6.35\n"},
                 {"b6", "Name = Ball 6.0\nType = 3\nDiameter = 6.0\n"},
                 {"b64", "Name = Ball 6.4\nType = 3\nDiameter = 6.4\n"}});
    // True selects inches and false millimetres.
    ThePreferences()->SetUnit(true);
    EXPECT_EQ(CallText(cutters, 4), "Ball 6.4");
    ThePreferences()->SetUnit(false);
    EXPECT_EQ(CallText(cutters, 4), "Ball 6.0");
}

TEST_F(LibraryObjects, MachinePropertiesByName)
{
    std::filesystem::copy_file(KX_SOURCE_DIR "/tests/data/tools/postprocessor_written.ppr",
                               folders.drivers() + "pp.ppr");
    std::filesystem::copy_file(KX_SOURCE_DIR "/tests/data/tools/machine_written.mch", folders.drivers() + "m.mch");
    // Postprocessors are loaded ahead of the machines because a machine refers to one of them.
    ThePostProcessorLibrary->Load();
    TheMachineLibrary->Load();
    IDispatch* machines = Make("KxKernel.LibraryMillingMachine");
    const struct {
        DISPID id;
        double value;
    } cases[] = {{2, 5}, {3, 3000}, {4, 1000}, {5, 24000}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(CallNumber(machines, c.id, "Test mill 4-axis"), c.value) << c.id;
        // An unknown name is no error: the call still succeeds and the property reads as zero.
        EXPECT_DOUBLE_EQ(CallNumber(machines, c.id, "no such machine"), 0) << c.id;
    }
}

TEST_F(LibraryObjects, EditInDialogWarnsFirstAndWritesChangedEntriesWhateverTheEnd)
{
    LoadCutters({{"flat", kFlat}});
    IDispatch* cutters = Make("KxKernel.LibraryCutter");
    auto* cutter = static_cast<Cutter*>(TheCutterLibrary->FindByName("Flat 4"));
    const std::string file = folders.drivers() + "flat.ctr";
    // Reopens the file on each use, so it sees what is on disk now and not what the library holds
    // in memory.
    auto fileHolds = [&](const std::string& text) {
        std::ifstream in(file);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return content.find(text) != std::string::npos;
    };
    // Changes the stored length of 11 to 12.5 whenever the dialog opens. In the cancelled round
    // the dialog is never reached, so the cutter stays as it was.
    dialogs.onOpen = [&] { cutter->SetCuttingLength(12.5); };

    // Cancel in the warning: no dialog, nothing written.
    ui.answer(kButtonCancel);
    VARIANT r = Call(cutters, 1, {Dispatch(nullptr)});
    EXPECT_EQ(r.boolVal, VARIANT_FALSE);
    // Must hold before the entry is indexed. It also shows that start-up put up no box of its own.
    ASSERT_EQ(ui.shown().size(), 1u);
    // The compared beginning is exactly 48 characters long, and the rest of the message is left
    // open.
    EXPECT_EQ(ui.shown()[0].text.substr(0, 48), "You are about to enter the Cutter Library, where");
    EXPECT_EQ(ui.shown()[0].caption, "Warning");
    EXPECT_EQ(ui.shown()[0].style, kMsgOkCancel | kMsgIconWarning);
    EXPECT_TRUE(dialogs.opened.empty());

    // The dialog closed without Done: false, and the edit is in the file.
    ui.answer(kButtonOk);
    dialogs.answer = false;
    r = Call(cutters, 1, {Dispatch(nullptr)});
    EXPECT_EQ(r.boolVal, VARIANT_FALSE);
    // A single entry in total, so the cancelled round before it added none.
    EXPECT_EQ(dialogs.opened, std::vector<int>{kDialogCutterLibrary});
    EXPECT_TRUE(fileHolds("CuttingLength = 12.5"));
    // Saving has to clear the modified mark, otherwise the entry would still count as changed
    // after it was written.
    EXPECT_FALSE(cutter->IsModified());

    // Switched off: the dialog at once; Done answers true.
    KernelProfile().WriteInt("Settings", "ShowWarningOnOpenCutterLib", 0);
    dialogs.answer = true;
    const std::size_t boxes = ui.shown().size();
    r = Call(cutters, 1, {Dispatch(nullptr)});
    EXPECT_EQ(r.boolVal, VARIANT_TRUE);
    // The setting was changed while the kernel was running and took effect at once, so it is read
    // on each call and not just at start-up.
    EXPECT_EQ(ui.shown().size(), boxes);
    EXPECT_EQ(dialogs.opened.size(), 2u);
}

// The argument may be any dispatch object, and only a real project can supply a machine to
// preselect. The second call passes a library object to show that it is treated like no project
// and not misread as one.
TEST_F(LibraryObjects, EditInDialogPreselectsOnlyThroughTheKernelsOwnProject)
{
    std::filesystem::copy_file(KX_SOURCE_DIR "/tests/data/tools/postprocessor_written.ppr",
                               folders.drivers() + "pp.ppr");
    std::filesystem::copy_file(KX_SOURCE_DIR "/tests/data/tools/machine_written.mch", folders.drivers() + "m.mch");
    // With the warning off, the calls below need no scripted answer.
    KernelProfile().WriteInt("Settings", "ShowWarningOnOpenMachineLib", 0);
    IDispatch* project = Make("KxKernel.Project");
    ASSERT_EQ(Call(project, 29).boolVal, VARIANT_TRUE); // New
    IDispatch* machines = Make("KxKernel.LibraryMillingMachine");
    Call(machines, 1, {Dispatch(project)});
    EXPECT_EQ(dialogs.opened, std::vector<int>{kDialogMachineLibrary});
    EXPECT_FALSE(dialogs.preselected.empty()) << "the active part's machine";
    // Another object (here a library object) is no project.
    Call(machines, 1, {Dispatch(machines)});
    EXPECT_EQ(dialogs.preselected, "");
}

TEST_F(LibraryObjects, PostProcessorLibraryPreselectsTheActiveMachinesAndWritesItsEdits)
{
    std::filesystem::copy_file(KX_SOURCE_DIR "/tests/data/tools/postprocessor_written.ppr",
                               folders.drivers() + "pp.ppr");
    std::filesystem::copy_file(KX_SOURCE_DIR "/tests/data/tools/machine_written.mch", folders.drivers() + "m.mch");
    IDispatch* project = Make("KxKernel.Project");
    ASSERT_EQ(Call(project, 29).boolVal, VARIANT_TRUE); // New
    IDispatch* postProcessors = Make("KxKernel.LibraryPostProcessor");
    // Goes from the dispatch pointer to the implementation behind it, so the test can find the
    // very postprocessor that the dialog should preselect.
    Part* part = FromIDispatch<CProject>(project)->GetActivePartIfAny();
    ASSERT_NE(part, nullptr);
    PostProcessor* used = part->GetMachine()->GetPostProcessor();
    ASSERT_NE(used, nullptr);
    // Edits the postprocessor in use while the dialog is open, which leaves it modified until the
    // kernel saves it.
    dialogs.onOpen = [&] { used->SetMovementCommands("G01", "", false); };

    // Creating the project may already have shown boxes, so only the increase is checked.
    const std::size_t before = ui.shown().size();
    VARIANT r = Call(postProcessors, 1, {Dispatch(project)});
    EXPECT_EQ(r.boolVal, VARIANT_TRUE);
    ASSERT_EQ(ui.shown().size(), before + 1);
    // A result of 0 from rfind with start position 0 means that the text begins with this phrase.
    EXPECT_EQ(ui.shown().back().text.rfind("You are about to enter the Postprocessor Library", 0), 0u);
    EXPECT_EQ(dialogs.opened, std::vector<int>{kDialogPostProcessorLibrary});
    EXPECT_EQ(dialogs.preselected, used->GetName());
    EXPECT_FALSE(used->IsModified()) << "written when the dialog ended";
    const int index = ThePostProcessorLibrary->IndexOfName(used->GetName());
    // The lookup can fail with a negative index, which must not reach GetEntry.
    ASSERT_GE(index, 0);
    std::ifstream in(ThePostProcessorLibrary->GetEntry(index)->GetFilePath());
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file keeps the command between tildes, so G01 is stored as ~G01~.
    EXPECT_NE(content.find("StartCommand = ~G01~"), std::string::npos) << content;
}

TEST_F(LibraryObjects, WithoutAWindowSystemNothingIsEditedAndTheCallerIsToldSo)
{
    // A script run in batch: no dialogs to show, so no edit to confirm.
    SetProjectDialogs(nullptr);
    // The three library objects take a project, here none, and the preference set takes a boolean,
    // so each row carries its own argument.
    const struct {
        const char* progId;
        DISPID id;
        VARIANT argument;
        const char* text;
    } cases[] = {
        {"KxKernel.LibraryCutter", 1, Dispatch(nullptr),
         "The cutter library cannot be shown without a window system: nothing was edited."},
        {"KxKernel.LibraryMillingMachine", 1, Dispatch(nullptr),
         "The machine library cannot be shown without a window system: nothing was edited."},
        {"KxKernel.LibraryPostProcessor", 1, Dispatch(nullptr),
         "The postprocessor library cannot be shown without a window system: nothing was edited."},
        {"KxKernel.PreferenceSet", 12, Bool(false),
         "The preferences cannot be shown without a window system: nothing was changed."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progId);
        IDispatch* object = Make(c.progId);
        // The boxes pile up across the rows, so each row counts from where the previous one ended.
        const std::size_t before = ui.shown().size();
        const VARIANT r = Call(object, c.id, {c.argument});
        EXPECT_EQ(r.vt, VT_BOOL);
        EXPECT_EQ(r.boolVal, VARIANT_FALSE);
        ASSERT_EQ(ui.shown().size(), before + 1) << "told once, without the library's warning first";
        EXPECT_EQ(ui.shown().back().text, c.text);
        // The style also holds the button bits. Masking compares the icon alone.
        EXPECT_EQ(ui.shown().back().style & kMsgIconMask, unsigned(kMsgIconWarning));
    }
    EXPECT_TRUE(dialogs.opened.empty());
}

} // namespace
