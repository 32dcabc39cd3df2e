// The default set's methods through Invoke: the warning first, the default
// operation chosen by its kind, the sheets on the default project and the
// store written only after OK.
#include <string>
#include <vector>

#include "ProjectObjectFixture.h"

#include "common/Texts.h"
#include "kernel/KxKernelApp.h"
#include "kernel/ProjectHost.h"
#include "model/DefaultProject.h"
#include "model/KxProject.h"
#include "model/Operation.h"
#include "model/Operation2D.h"
#include "model/OperationBitmap.h"
#include "model/Part.h"

namespace {

using namespace kx;
using kxtest::ProjectObject;

// Every sheet renames what it edits to "Edited", whatever its answer, so
// that only a save keeps the name.
class DefaultDialogs : public IProjectDialogs {
public:
    // The object registers itself for as long as it lives and leaves no dialogs registered when it
    // goes. A test therefore declares one at its top to have sheets, and goes without to have
    // none.
    DefaultDialogs() { SetProjectDialogs(this); }
    ~DefaultDialogs() override { SetProjectDialogs(nullptr); }
    bool Run(int) override { return true; }
    bool EditPart(Part& part, CProject* object, bool defaults, int, bool& modified) override
    {
        // Set even when the sheet is about to answer Cancel, so a save that went by this flag
        // alone, and not by the answer, would show up in the store.
        modified = true;
        return Edit("part", part.GetName(), object == nullptr && defaults, [&] { part.SetName("Edited"); });
    }
    bool EditProject(KxProject& project, CProject* object, bool defaults) override
    {
        // The project's sheet is recorded and renamed through its first part, so its entry carries
        // the same name as the part's sheet does.
        return Edit("project", project.GetPart(0)->GetName(), object == nullptr && defaults,
                    [&] { project.GetPart(0)->SetName("Edited"); });
    }
    bool EditOperation3D(Operation& operation, CProject* project, bool defaults, int, bool& modified) override
    {
        modified = true;
        return Edit("3D", operation.GetName(), project == nullptr && defaults, [&] { operation.SetName("Edited"); });
    }
    bool EditOperation2D(Operation2D& operation, CProject* project, bool& modified) override
    {
        modified = true;
        // This sheet is handed no defaults flag, so the missing project is the only sign of the
        // defaults that can be checked.
        return Edit("2D", operation.GetName(), project == nullptr, [&] { operation.SetName("Edited"); });
    }
    bool EditOperationBitmap(OperationBitmap& operation, CProject* project, bool defaults, bool settingsOnly,
                             bool& modified) override
    {
        modified = true;
        // For a bitmap operation the whole sheet is expected, not the one limited to settings.
        return Edit("bitmap", operation.GetName(), project == nullptr && defaults && !settingsOnly,
                    [&] { operation.SetName("Edited"); });
    }
    int ChooseOperation(const Part&, int filter, bool) override
    {
        // The call is recorded whatever it answers, so an empty filters shows that no chooser was
        // opened.
        filters.push_back(filter);
        return chosen;
    }

    // The answer of every sheet: true for OK, false for Cancel.
    bool ok = true;
    // What the chooser answers: an index among all operations of the part, or -1 for Cancel.
    int chosen = -1;
    // "kind name" of every sheet opened.
    std::vector<std::string> opened;
    // The filter of every chooser call, in order.
    std::vector<int> filters;

private:
    // Shared by all sheets. The entry is recorded before change runs, so it holds the name the
    // sheet was opened with and not "Edited".
    template <class Change>
    bool Edit(const char* kind, const std::string& name, bool onDefaults, Change change)
    {
        EXPECT_TRUE(onDefaults) << kind << ": the defaults' form, without project";
        opened.push_back(std::string(kind) + " " + name);
        change();
        return ok;
    }
};

class DefaultSetMethods : public ProjectObject {
protected:
    void SetUp() override
    {
        ProjectObject::SetUp();
        ASSERT_TRUE(CallBool(29));
        // The default set is created as a client would do it: its class id is looked up by program
        // id and its factory makes the object. If no class has that program id, defaultSet stays
        // null and the assertion after the loop ends the test.
        for (const AutomationClass& c : AutomationClasses())
            if (std::string_view(c.progId) == "KxKernel.DefaultSet") {
                ASSERT_EQ(factories->Find(c.clsid)->CreateInstance(nullptr, IID_IDispatch,
                                                                   reinterpret_cast<void**>(&defaultSet)),
                          S_OK);
            }
        ASSERT_TRUE(defaultSet);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed, so there may be no object to
        // release. It is released before the base fixture takes down what SetUp built first.
        if (defaultSet)
            defaultSet->Release();
        ProjectObject::TearDown();
    }
    // Calls a method of the default set with no argument (dispids 1, 2) or
    // with the flag (6, 7, 8); its BOOL.
    bool Invoke(DISPID id)
    {
        std::vector<VARIANT> args;
        if (id >= 6)
            args.push_back(kxtest::Bool(false));
        DISPPARAMS params{args.data(), nullptr, static_cast<std::uint32_t>(args.size()), 0};
        VARIANT result;
        EXCEPINFO exception;
        std::uint32_t error = 0;
        // S_OK is expected after a Cancel too: the user's answer comes back in result, and a
        // failing code would mean the call itself went wrong.
        EXPECT_EQ(defaultSet->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &exception, &error), S_OK)
            << id;
        ClearExcepInfo(exception);
        // A result that is no BOOL counts as false.
        return result.vt == VT_BOOL && result.boolVal != VARIANT_FALSE;
    }
    // Looked up anew at each call. A reload is given the address of the project pointer and may
    // replace the project, so a reference should not be kept across StoredNames.
    Part& DefaultPart() { return *GetDefaultPart(&TheDefaultProject); }
    // The names of the default part's operations as the store has them.
    std::vector<std::string> StoredNames()
    {
        // The reload drops whatever was changed in memory and not saved, so the names are those of
        // the store. It also means that calling this resets the default project for the code that
        // follows. The part's name comes first, so operation i stands at index i + 1.
        ReloadDefaultProject(&TheDefaultProject);
        std::vector<std::string> names = {DefaultPart().GetName()};
        for (int i = 0; i < DefaultPart().GetNumberOfOperations(); ++i)
            names.push_back(DefaultPart().GetOperation(i)->GetName());
        return names;
    }

    IDispatch* defaultSet = nullptr;
};

TEST_F(DefaultSetMethods, CancelInTheWarningOpensNothing)
{
    DefaultDialogs dialogs;
    // Each method has a warning of its own, given here by the id of its text. The caption is the
    // same for all.
    const struct {
        DISPID id;
        unsigned warning;
    } cases[] = {{1, 436}, {2, 437}, {6, 741}, {7, 759}, {8, 492}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const std::size_t before = ui.shown().size();
        // The answer has to be ready before the call, since the warning is asked and answered
        // inside Invoke.
        ui.answer(kButtonCancel);
        EXPECT_FALSE(Invoke(c.id));
        ASSERT_EQ(ui.shown().size(), before + 1);
        EXPECT_EQ(ui.shown().back().text, LoadStr(c.warning));
        EXPECT_EQ(ui.shown().back().caption, LoadStr(275));
        // The list is not cleared between the cases, so it must stay empty through all of them.
        EXPECT_TRUE(dialogs.opened.empty());
    }
}

// Without a window system no sheet can be shown: every method answers
// cancelled, asks no warning, saves nothing and says why, as do the project
// object's own dialog methods.
TEST_F(DefaultSetMethods, WithoutAWindowSystemEveryDialogMethodAnswersCancelled)
{
    // No DefaultDialogs is declared in this test, which is what stands for the missing window
    // system.
    const std::vector<std::string> stored = StoredNames();
    const struct {
        DISPID id;
        const char* method;
    } cases[] = {{1, "EditPartInDialog"},        {2, "EditOperationInDialog"},
                 {3, "EditViewInDialog"},        {6, "EditProjectInDialog"},
                 {7, "EditOperation2DInDialog"}, {8, "EditOperationBitmapInDialog"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        const std::size_t before = ui.shown().size();
        // With OK ready, a warning asked by mistake would not be what makes the method answer
        // false.
        ui.answer(kButtonOk);
        // This method takes three numbers, which the Invoke helper does not pass, so it is called
        // directly.
        if (c.id == 3) {
            std::vector<VARIANT> args = {kxtest::R8(0), kxtest::R8(0), kxtest::R8(0)};
            DISPPARAMS params{args.data(), nullptr, 3, 0};
            VARIANT result;
            EXCEPINFO exception;
            std::uint32_t error = 0;
            ASSERT_EQ(defaultSet->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &exception, &error), S_OK);
            ClearExcepInfo(exception);
            EXPECT_FALSE(result.vt == VT_BOOL && result.boolVal != VARIANT_FALSE);
        } else {
            EXPECT_FALSE(Invoke(c.id));
        }
        // Exactly one message more: the reason checked below, with no warning before it.
        ASSERT_EQ(ui.shown().size(), before + 1);
        EXPECT_NE(ui.shown().back().text.find(std::string(c.method) + ": the dialog cannot be shown"),
                  std::string::npos)
            << ui.shown().back().text;
    }
    EXPECT_EQ(StoredNames(), stored);

    // These ids belong to the project object and go through CallBool; they are not ids of the
    // default set.
    const struct {
        DISPID id;
        const char* method;
        std::vector<VARIANT> args;
    } projectCases[] = {{35, "EditProject", {}},
                        {36, "EditPart", {}},
                        {18, "EditViewpointInDialog", {kxtest::I4(0)}},
                        {108, "ImportExportRegistry", {}}};
    for (const auto& c : projectCases) {
        SCOPED_TRACE(c.method);
        const std::size_t before = ui.shown().size();
        EXPECT_FALSE(CallBool(c.id, c.args));
        ASSERT_EQ(ui.shown().size(), before + 1);
        EXPECT_NE(ui.shown().back().text.find(std::string(c.method) + ": the dialog cannot be shown"),
                  std::string::npos)
            << ui.shown().back().text;
    }
}

// Each sheet runs on its default; only OK writes the store, and the answer
// says which way the sheet ended.
TEST_F(DefaultSetMethods, SheetsOnTheDefaultsAndTheStoreOnlyAfterOK)
{
    DefaultDialogs dialogs;
    // Taken first because it reloads: the names read below are then those of the store.
    const std::vector<std::string> stored = StoredNames();
    const std::string operation3D = DefaultPart().GetOperation(0)->GetName();
    // The expected sheets below rest on these counts. One 3D operation is opened directly, and
    // with no 2D or bitmap operation the templates are opened instead.
    ASSERT_EQ(DefaultPart().CountOperations3D(), 1);
    ASSERT_EQ(DefaultPart().CountOperations2D(), 0);
    ASSERT_EQ(DefaultPart().CountOperationsBitmap(), 0);
    const struct {
        DISPID id;
        std::string opened;
    } cases[] = {
        {1, "part " + stored[0]},
        {6, "project " + stored[0]},
        // The only 3D operation, without the chooser.
        {2, "3D " + operation3D},
        // No 2D or bitmap operation: the part's templates.
        {7, "2D " + DefaultPart().GetTemplateOperation2D()->GetName()},
        {8, "bitmap " + DefaultPart().GetTemplateOperationBitmap()->GetName()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opened);
        // Cancel comes first, while the store still has its old names; the OK round then changes
        // it.
        for (const bool ok : {false, true}) {
            dialogs.opened.clear();
            dialogs.ok = ok;
            EXPECT_EQ(Invoke(c.id), ok);
            EXPECT_EQ(dialogs.opened, std::vector<std::string>{c.opened});
            if (!ok) {
                // Besides checking the store, the reload inside StoredNames takes back the
                // "Edited" that the cancelled sheet left in memory. Without it the OK round would
                // open the sheet under that name and miss c.opened.
                EXPECT_EQ(StoredNames(), stored) << "nothing saved after Cancel";
            }
        }
        // Back to the names the other cases open.
        ReloadDefaultProject(&TheDefaultProject);
        // The OK round has saved "Edited". Left so, the case after the part's sheet would open
        // "project Edited" instead of "project " with stored[0]. The templates' names are not put
        // back, as no later case opens the same template.
        DefaultPart().SetName(stored[0]);
        DefaultPart().GetOperation(0)->SetName(operation3D.c_str());
        SaveDefaultProject(&TheDefaultProject);
    }
    EXPECT_TRUE(dialogs.filters.empty()) << "no chooser for fewer than two";
}

TEST_F(DefaultSetMethods, TheChooserPicksAmongSeveralAndCancelSavesNothing)
{
    DefaultDialogs dialogs;
    for (int i = 0; i < 3; ++i)
        DefaultPart().AddOperationBitmap(nullptr);
    // Saved at once, because StoredNames reloads and would lose the added operations.
    SaveDefaultProject(&TheDefaultProject);
    const std::vector<std::string> stored = StoredNames();
    ASSERT_EQ(DefaultPart().CountOperationsBitmap(), 3);

    dialogs.chosen = -1;
    EXPECT_FALSE(Invoke(8));
    // One entry shows that the chooser was asked once, with the filter that belongs to bitmap
    // operations.
    EXPECT_EQ(dialogs.filters, std::vector<int>{3});
    EXPECT_TRUE(dialogs.opened.empty());
    EXPECT_EQ(StoredNames(), stored);

    // An operation of another kind is no choice either.
    dialogs.chosen = 0;
    // The index is valid for the part, but it points to an operation that is not a bitmap, so the
    // method has to check the kind of what was chosen.
    EXPECT_FALSE(Invoke(8));
    EXPECT_TRUE(dialogs.opened.empty());

    // The index counts all operations, not only the bitmap ones: operation 2 has its name at
    // stored[3], after the part's name and operations 0 and 1.
    dialogs.chosen = 2;
    EXPECT_TRUE(Invoke(8));
    EXPECT_EQ(dialogs.opened, std::vector<std::string>{"bitmap " + stored[3]});
    // StoredNames reloads, so finding the new name here proves that it was saved and not only
    // changed in memory.
    EXPECT_EQ(StoredNames()[3], "Edited");
}

TEST_F(DefaultSetMethods, ANewProjectStartsFromTheSavedDefaults)
{
    DefaultDialogs dialogs;
    // Only the operation's sheet runs, so the operation's name is the one that changes in the
    // defaults.
    EXPECT_TRUE(Invoke(2));
    // SetUp made the same call before the defaults were edited. Only a project started after the
    // save can carry the new name.
    ASSERT_TRUE(CallBool(29));
    std::string name;
    ASSERT_EQ(GetString(0, 0, 70, name), 0);
    EXPECT_EQ(name, "Edited");
}

TEST_F(DefaultSetMethods, WithoutADefaultProjectNothingIsShown)
{
    DefaultDialogs dialogs;
    // The pointer is put back before the test ends, for the teardown and later tests. Only EXPECT
    // checks stand in between, which do not leave the function, so the restoring line is reached
    // even when one fails.
    KxProject* kept = TheDefaultProject;
    TheDefaultProject = nullptr;
    const std::size_t before = ui.shown().size();
    for (const DISPID id : {1, 2, 6, 7, 8})
        EXPECT_FALSE(Invoke(id)) << id;
    TheDefaultProject = kept;
    // Not even the warning is asked. The dialogs are registered here, so the false answers come
    // from the missing project and not from missing sheets.
    EXPECT_EQ(ui.shown().size(), before);
    EXPECT_TRUE(dialogs.opened.empty());
}

} // namespace
