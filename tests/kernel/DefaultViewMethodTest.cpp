// The default set's EditViewInDialog: the warning first, then the Default
// View dialog on the default part with the angles given; the default project
// is saved only after OK.
#include "ProjectObjectFixture.h"

#include "common/Texts.h"
#include "kernel/ProjectHost.h"
#include "model/DefaultProject.h"
#include "model/Drawing_Scene.h"
#include "model/Part.h"

namespace {

using namespace kx;
using kxtest::ProjectObject;

// Calls method 3 of the automation object KxKernel.DefaultSet through IDispatch and watches what
// the user is asked on the way. DefaultViewDialog registers itself as the project dialogs for as
// long as it lives, records the part and angles handed to it, and answers with ok, while the
// scripted ui answers the warning. DefaultSetView creates the object through its class factory
// once the base fixture is up, and releases it before the base is torn down.
class DefaultViewDialog : public IProjectDialogs {
public:
    DefaultViewDialog() { SetProjectDialogs(this); }
    ~DefaultViewDialog() override { SetProjectDialogs(nullptr); }
    bool Run(int) override { return true; }
    bool EditDefaultView(Part& defaultPart, double x, double y, double z) override
    {
        part = &defaultPart;
        angles = {x, y, z};
        // The rename happens only when the answer is OK, so finding "Changed" in the stored
        // project later proves that the accepted edit was saved.
        if (ok)
            defaultPart.GetDrawingScene(0)->SetName("Changed");
        return ok;
    }
    bool ok = true;
    Part* part = nullptr;
    std::vector<double> angles;
};

class DefaultSetView : public ProjectObject {
protected:
    void SetUp() override
    {
        ProjectObject::SetUp();
        ASSERT_TRUE(CallBool(29));
        const AutomationClass* cls = nullptr;
        // The class is looked up by progId; if it is not in the table, cls stays null and the
        // assertion stops before it is used.
        for (const AutomationClass& c : AutomationClasses())
            if (std::string_view(c.progId) == "KxKernel.DefaultSet")
                cls = &c;
        ASSERT_TRUE(cls);
        ASSERT_EQ(factories->Find(cls->clsid)->CreateInstance(nullptr, IID_IDispatch,
                                                              reinterpret_cast<void**>(&defaultSet)),
                  S_OK);
    }
    void TearDown() override
    {
        // Still null when SetUp stopped at an earlier assertion.
        if (defaultSet)
            defaultSet->Release();
        ProjectObject::TearDown();
    }
    bool EditView(double x, double y, double z)
    {
        // DISPPARAMS takes the last argument first: EditView(1, 2, 3) passes {3, 2, 1}, and the
        // dialog must see {1, 2, 3}.
        std::vector<VARIANT> args = {kxtest::R8(z), kxtest::R8(y), kxtest::R8(x)};
        DISPPARAMS params{args.data(), nullptr, 3, 0};
        VARIANT result;
        EXCEPINFO exception;
        std::uint32_t error = 0;
        EXPECT_EQ(defaultSet->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &params, &result, &exception, &error), S_OK);
        ClearExcepInfo(exception);
        return result.vt == VT_BOOL && result.boolVal != VARIANT_FALSE;
    }
    IDispatch* defaultSet = nullptr;
};

TEST_F(DefaultSetView, WarnsThenEditsTheDefaultPartAndSavesOnlyAfterOK)
{
    DefaultViewDialog dialog;
    const std::size_t before = ui.shown().size();
    // Only this warning gets a scripted answer; the later calls count on the ui's default reply
    // letting the dialog open.
    ui.answer(kButtonCancel);
    EXPECT_FALSE(EditView(1, 2, 3));
    EXPECT_EQ(dialog.part, nullptr) << "no dialog after Cancel in the warning";
    ASSERT_EQ(ui.shown().size(), before + 1);
    EXPECT_EQ(ui.shown().back().text, LoadStr(438));

    dialog.ok = false;
    EXPECT_FALSE(EditView(1, 2, 3));
    EXPECT_EQ(dialog.part, GetDefaultPart(&TheDefaultProject));
    EXPECT_EQ(dialog.angles, (std::vector<double>{1, 2, 3}));

    dialog.ok = true;
    EXPECT_TRUE(EditView(4, 5, 6));
    // The saved default project brings the change back.
    GetDefaultPart(&TheDefaultProject)->GetDrawingScene(0)->SetName("Unsaved");
    // The part in memory is named "Unsaved" by now, so "Changed" can only come from the store.
    ReloadDefaultProject(&TheDefaultProject);
    EXPECT_EQ(GetDefaultPart(&TheDefaultProject)->GetDrawingScene(0)->GetName(), "Changed");
}

} // namespace
