// htmlWizardDialog and wizard, as script engines call them: names resolved
// and members invoked through the factory's handles.
#include <gtest/gtest.h>

#include "HtmlWizardRecorders.h"
#include "support/ScriptedUserInterface.h"
#include "wizard/html/KxScriptHtmlWizard.h"

namespace kxtest {
namespace {

using Strings = std::vector<std::string>;

// With both flags set, one call can run a method or read a property. Put passes
// DISPATCH_PROPERTYPUT alone, and that exact value is what makes Call name its argument.
constexpr std::uint16_t kCall = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

// The value goes into the union member that vt selects. VT_INT takes the last branch and shares
// lVal with VT_I4, and any nonzero value becomes VARIANT_TRUE for VT_BOOL, so Typed(VT_BOOL, 1)
// does not hold a plain 1.
VARIANT Typed(VARTYPE vt, std::int32_t value)
{
    VARIANT v;
    v.vt = vt;
    if (vt == VT_I2)
        v.iVal = static_cast<std::int16_t>(value);
    else if (vt == VT_BOOL)
        v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    else
        v.lVal = value;
    return v;
}
VARIANT I4(std::int32_t value) { return Typed(VT_I4, value); }
// The string allocated here is freed by Call once the invocation is over, so each Text() value
// serves one call only.
VARIANT Text(const std::string& text)
{
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
    return v;
}
// Still typed as a string, so it passes for text where a number would be refused: as a session
// variable's value it is accepted, as its name it gives DISP_E_BADVARTYPE.
VARIANT NullText()
{
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = nullptr;
    return v;
}
// Takes no reference of its own. Call clears only its string arguments, so the reference counts
// checked in the handler tests come from the navigator's slots alone.
VARIANT Object(IDispatch* object)
{
    VARIANT v;
    v.vt = VT_DISPATCH;
    v.pdispVal = object;
    return v;
}

class WizardObjects : public ::testing::Test {
protected:
    // A failed assertion here keeps the test body from running, so the tests use dialog and wizard
    // without checking them for null.
    void SetUp() override
    {
        scriptRoot = rig.factory.Dispatch(rig.factory.GetScriptRoot());
        pageRoot = rig.factory.Dispatch(rig.factory.GetPageRoot());
        dialog = Member(scriptRoot, "htmlWizardDialog");
        wizard = Member(pageRoot, "wizard");
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(wizard, nullptr);
    }

    // Invokes name with args (script order; text arguments are freed).
    HRESULT Call(IDispatch* d, const char* name, std::vector<VARIANT> args = {}, VARIANT* result = nullptr,
                 std::uint16_t flags = kCall)
    {
        DISPID id = 0;
        HRESULT hr = d->GetIDsOfNames(IID_NULL, &name, 1, 0, &id);
        if (SUCCEEDED(hr)) {
            // DISPPARAMS holds arguments last first, so insertPage(0, "x", 2) goes out as 2, "x",
            // 0. The tests can then list arguments as a script writes them.
            std::vector<VARIANT> reversed(args.rbegin(), args.rend());
            // The id that COM automation reserves for the new value in a property put. It is
            // passed as the one named argument of a put and left out of other calls.
            DISPID named = -3;
            const bool put = flags == DISPATCH_PROPERTYPUT;
            DISPPARAMS params{reversed.data(), put ? &named : nullptr, static_cast<std::uint32_t>(reversed.size()),
                              put ? 1u : 0u};
            VARIANT ignored;
            EXCEPINFO exception;
            std::uint32_t error = 0;
            hr = d->Invoke(id, IID_NULL, 0, flags, &params, result ? result : &ignored, &exception, &error);
            // Invoke may have filled in strings that belong to the caller, so they are freed
            // whatever the call returned.
            ClearExcepInfo(exception);
            // A result the caller asked for stays the caller's to clear, since it may hold a
            // string or an object reference.
            if (!result)
                VariantClear(&ignored);
        }
        // Runs even when the name was not found, so the texts are freed on every path. The
        // reversed array holds the same string pointers and is left alone, because clearing both
        // would free each string twice.
        for (VARIANT& v : args)
            if (v.vt == VT_BSTR)
                VariantClear(&v);
        return hr;
    }
    HRESULT Put(IDispatch* d, const char* name, VARIANT value) { return Call(d, name, {value}, nullptr, DISPATCH_PROPERTYPUT); }
    // Clearing the result gives back the reference the call returned, so the pointer handed out is
    // borrowed. It is good for comparing identity, and for calls as long as something else keeps
    // the object alive. A result that is not an object gives null.
    IDispatch* Member(IDispatch* d, const char* name)
    {
        VARIANT r;
        EXPECT_EQ(Call(d, name, {}, &r), S_OK) << name;
        IDispatch* object = r.vt == VT_DISPATCH ? r.pdispVal : nullptr;
        VariantClear(&r);
        return object;
    }
    // A call that fails is recorded as a test failure and also gives false.
    // EXPECT_FALSE(True(...)) therefore passes only when the member succeeded and answered false,
    // which keeps refusals apart from errors.
    bool True(IDispatch* d, const char* name, std::vector<VARIANT> args = {})
    {
        VARIANT r;
        EXPECT_EQ(Call(d, name, std::move(args), &r), S_OK) << name;
        EXPECT_EQ(r.vt, VT_BOOL) << name;
        return r.vt == VT_BOOL && r.boolVal == VARIANT_TRUE;
    }
    std::int32_t Long(IDispatch* d, const char* name)
    {
        VARIANT r;
        EXPECT_EQ(Call(d, name, {}, &r), S_OK) << name;
        return r.lVal;
    }
    // The text result; "(null)" for a null BSTR.
    std::string TextOf(IDispatch* d, const char* name, std::vector<VARIANT> args)
    {
        VARIANT r;
        EXPECT_EQ(Call(d, name, std::move(args), &r), S_OK) << name;
        EXPECT_EQ(r.vt, VT_BSTR) << name;
        // The text is copied before VariantClear frees it. Keeping null apart from empty matters
        // for session variables: an unset name reads "(null)", one set to a null text reads "".
        const std::string text = r.bstrVal ? std::string(BstrView(r.bstrVal)) : "(null)";
        VariantClear(&r);
        return text;
    }
    // Asks the navigator directly instead of the script objects, so a wrong answer from the member
    // under test cannot hide a wrong page list.
    Strings Pages()
    {
        Strings pages;
        for (int i = 0; i < rig.navigator->GetPageCount(); ++i)
            pages.push_back(*rig.navigator->GetPage(i));
        return pages;
    }

    // Declared before rig, so it exists when rig is built and is destroyed after it.
    ScriptedUserInterface ui;
    WizardRig rig;
    // These four are borrowed pointers that the fixture never releases.
    IDispatch* scriptRoot = nullptr;
    IDispatch* pageRoot = nullptr;
    IDispatch* dialog = nullptr;
    IDispatch* wizard = nullptr;
};

// Compares pointers, so a new wrapper for each access would fail. Each root also resolves its own
// name only: the other root's object is DISP_E_MEMBERNOTFOUND.
TEST_F(WizardObjects, TheRootsGiveTheSameObjectEveryTime)
{
    EXPECT_EQ(Member(scriptRoot, "htmlWizardDialog"), dialog);
    EXPECT_EQ(Member(pageRoot, "wizard"), wizard);
    EXPECT_EQ(Call(scriptRoot, "wizard"), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(Call(pageRoot, "htmlWizardDialog"), DISP_E_MEMBERNOTFOUND);
}

TEST_F(WizardObjects, TheDialogObjectIsUselessUntilCreate)
{
    // The window exists already (an earlier wizard made it): this object
    // still has none of its own.
    for (const char* member : {"show", "removeAllPages", "currentPage", "pageCount"})
        EXPECT_EQ(Call(dialog, member), DISP_E_BADCALLEE) << member;
    EXPECT_EQ(Call(dialog, "addPage", {Text("a")}), DISP_E_BADCALLEE);
    EXPECT_EQ(Call(dialog, "getPage", {I4(0)}), DISP_E_BADCALLEE);
    // The event properties need only the navigator.
    EXPECT_EQ(Call(dialog, "onnext"), S_OK);
    // The same members succeed as soon as create has run on this object.
    EXPECT_TRUE(True(dialog, "create"));
    EXPECT_TRUE(True(dialog, "addPage", {Text("a")}));
}

TEST_F(WizardObjects, AScriptBuildsAWizardThatOffersStart)
{
    rig.navigator->AddPage("left over");
    // Create empties the navigator's list, so the page added beforehand is gone.
    ASSERT_TRUE(True(dialog, "create"));
    EXPECT_TRUE(Pages().empty());
    EXPECT_TRUE(True(dialog, "addPage", {Text("http://a")}));
    EXPECT_TRUE(True(dialog, "addPage", {Text("http://b")}));
    Take(rig.log);
    // Visible from its creation.
    EXPECT_TRUE(True(dialog, "show"));
    // No page is current before the start, hence index -1 with two pages counted. OnStart then
    // moves to index 0 and the browser shows the first address.
    EXPECT_EQ(rig.dialog->LastButtons().index, -1);
    EXPECT_EQ(rig.dialog->LastButtons().count, 2);
    EXPECT_EQ(Long(dialog, "currentPage"), -1);
    EXPECT_TRUE(rig.navigator->OnStart());
    EXPECT_EQ(Long(dialog, "currentPage"), 0);
    EXPECT_EQ(rig.browser.shown, "http://a");
    // Hidden by a close, the window was not visible before the next show.
    rig.dialog->SendMessage(WM_CLOSE, 0, 0);
    // The member returns whether the window was visible before the call, not whether showing it
    // worked: true right after create, false after the close.
    EXPECT_FALSE(True(dialog, "show"));
}

// The members that take page numbers take I4 or INT only, each checked
// before anything changes.
TEST_F(WizardObjects, PageMembersCheckTheirArguments)
{
    ASSERT_TRUE(True(dialog, "create"));
    for (const char* page : {"p0", "p1", "p2"})
        True(dialog, "addPage", {Text(page)});
    // Page 0 is made current so that the loop below can tell a refused call from one that moved
    // the current page.
    ASSERT_TRUE(rig.navigator->SetCurrentPage(0));
    struct Case {
        const char* what;
        const char* member;
        std::vector<VARIANT> args;
        HRESULT hr;
    };
    // Arguments are in script order. Wrong types give DISP_E_TYPEMISMATCH, wrong counts
    // DISP_E_BADPARAMCOUNT, and well-typed values out of range E_INVALIDARG.
    const std::vector<Case> refused = {
        {"VBScript's small numbers are I2", "insertPage", {Typed(VT_I2, 0), Text("x")}, DISP_E_TYPEMISMATCH},
        {"I2 copies", "insertPage", {I4(0), Text("x"), Typed(VT_I2, 1)}, DISP_E_TYPEMISMATCH},
        {"a number for the page", "insertPage", {I4(0), I4(1)}, DISP_E_TYPEMISMATCH},
        {"one argument", "insertPage", {I4(0)}, DISP_E_BADPARAMCOUNT},
        {"four arguments", "insertPage", {I4(0), Text("x"), I4(1), I4(1)}, DISP_E_BADPARAMCOUNT},
        {"negative index", "insertPage", {I4(-1), Text("x")}, E_INVALIDARG},
        {"no copies", "insertPage", {I4(0), Text("x"), I4(0)}, E_INVALIDARG},
        {"I2 index", "removePage", {Typed(VT_I2, 0)}, DISP_E_TYPEMISMATCH},
        {"I4 index, INT count", "removePage", {I4(0), Typed(VT_INT, 1)}, DISP_E_TYPEMISMATCH},
        {"no arguments", "removePage", {}, DISP_E_BADPARAMCOUNT},
        {"negative index", "removePage", {I4(-1), I4(1)}, E_INVALIDARG},
        {"negative count", "removePage", {I4(0), I4(-1)}, E_INVALIDARG},
        {"I2 index", "getPage", {Typed(VT_I2, 0)}, DISP_E_TYPEMISMATCH},
        {"negative index", "getPage", {I4(-1)}, E_INVALIDARG},
        {"two arguments", "getPage", {I4(0), I4(0)}, DISP_E_BADPARAMCOUNT},
        {"a number", "addPage", {I4(1)}, DISP_E_TYPEMISMATCH},
        {"no page", "addPage", {}, DISP_E_BADPARAMCOUNT},
    };
    // Call frees the texts in a case's arguments, so each case can be run once only. The list and
    // the current page are compared after every refusal, to catch a member that changes something
    // before it finishes checking.
    for (const Case& c : refused) {
        EXPECT_EQ(Call(dialog, c.member, c.args), c.hr) << c.member << ": " << c.what;
        EXPECT_EQ(Pages(), (Strings{"p0", "p1", "p2"})) << c.member << ": " << c.what;
        EXPECT_EQ(rig.navigator->GetCurrentPage(), 0) << c.member << ": " << c.what;
    }
    EXPECT_EQ(Put(dialog, "currentPage", Typed(VT_I2, 1)), DISP_E_TYPEMISMATCH);
    // Valid indexes are 0 to 2. A number past the end is answered with S_FALSE, which is a success
    // code, so a script sees no error.
    EXPECT_EQ(Put(dialog, "currentPage", I4(3)), S_FALSE);
    EXPECT_EQ(Put(dialog, "currentPage", Typed(VT_INT, 2)), S_OK);
    EXPECT_EQ(rig.browser.shown, "p2");

    EXPECT_EQ(TextOf(dialog, "getPage", {I4(1)}), "p1");
    // Reading past the end succeeds with a null text, while a negative index is an error.
    EXPECT_EQ(TextOf(dialog, "getPage", {Typed(VT_INT, 3)}), "(null)");
    // Two copies of x at the front make x x p0 p1 p2. Inserting at 5, the count itself, is
    // refused. Removing two at 0 restores p0 p1 p2, and removing at 0 with no count takes p0
    // alone. Removing two from index 1 would run past the end of p1 p2, so it answers false and
    // removes nothing.
    EXPECT_TRUE(True(dialog, "insertPage", {Typed(VT_INT, 0), Text("x"), I4(2)}));
    EXPECT_FALSE(True(dialog, "insertPage", {I4(5), Text("y")}));
    EXPECT_TRUE(True(dialog, "removePage", {Typed(VT_INT, 0), Typed(VT_INT, 2)}));
    EXPECT_TRUE(True(dialog, "removePage", {I4(0)}));
    EXPECT_FALSE(True(dialog, "removePage", {I4(1), I4(2)}));
    EXPECT_EQ(Pages(), (Strings{"p1", "p2"}));
    EXPECT_EQ(Long(dialog, "pageCount"), 2);
    EXPECT_TRUE(True(dialog, "removeAllPages"));
    EXPECT_EQ(Long(dialog, "pageCount"), 0);
}

// The seven event properties of each object, on the navigator's two
// sides; null never removes a handler.
TEST_F(WizardObjects, EventPropertiesSetTheirSidesSlots)
{
    RecordingHandler first(rig.log, "first"), second(rig.log, "second");
    // The order has to match the navigator's event numbers, because the same index picks the
    // property name here and the slot below.
    const char* names[] = {"onclose", "onnext", "onprevious", "oncancel", "onhelp", "onstart", "onfinish"};
    for (int event = 0; event < kWizardEventCount; ++event) {
        for (IDispatch* object : {dialog, wizard}) {
            const bool scriptSide = object == dialog;
            // Reads the slot anew at each use, on the side that belongs to the object: the
            // dialog's properties set script handlers, the wizard's set page handlers.
            const auto slot = [&] {
                return scriptSide ? rig.navigator->GetScriptHandler(event) : rig.navigator->GetPageHandler(event);
            };
            EXPECT_EQ(Put(object, names[event], Object(&first)), S_OK) << names[event];
            EXPECT_EQ(slot(), &first) << names[event];
            EXPECT_EQ(Put(object, names[event], Object(nullptr)), S_OK) << names[event];
            EXPECT_EQ(slot(), &first) << names[event];
            EXPECT_EQ(Put(object, names[event], I4(1)), DISP_E_TYPEMISMATCH) << names[event];
            EXPECT_EQ(Member(object, names[event]), &first) << names[event];
            EXPECT_EQ(Put(object, names[event], Object(&second)), S_OK) << names[event];
            EXPECT_EQ(slot(), &second) << names[event];
        }
    }
    // Every slot that held first now holds second, so first has no references left. Seven events
    // on two sides leave second with 14, which the two release calls bring to zero.
    EXPECT_EQ(first.references, 0u);
    EXPECT_EQ(second.references, 14u);
    rig.navigator->ReleaseScriptHandlers();
    rig.navigator->ReleasePageHandlers();
    EXPECT_EQ(second.references, 0u);
}

TEST_F(WizardObjects, ShowNextTakesOnlyABool)
{
    rig.navigator->AddPage("p0");
    rig.navigator->SetCurrentPage(0);
    EXPECT_EQ(Call(wizard, "showNext", {I4(1)}), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Call(wizard, "showNext", {}), DISP_E_BADPARAMCOUNT);
    // The refused calls left the button as it was, so the change below comes from the valid call.
    EXPECT_EQ(rig.dialog->LastButtons().nextState, IHtmlWizardDialog::kNextDisabled);
    EXPECT_TRUE(True(wizard, "showNext", {Typed(VT_BOOL, 1)}));
    EXPECT_EQ(rig.dialog->LastButtons().nextState, IHtmlWizardDialog::kNextEnabled);
    EXPECT_TRUE(True(wizard, "showNext", {Typed(VT_BOOL, 0)}));
    EXPECT_EQ(rig.dialog->LastButtons().nextState, IHtmlWizardDialog::kNextDisabled);
}

TEST_F(WizardObjects, SessionVariablesAreNamedTextsThatCaseTellsApart)
{
    EXPECT_EQ(TextOf(wizard, "getSessionVarString", {Text("a")}), "(null)");
    EXPECT_TRUE(True(wizard, "setSessionVarString", {Text("a"), Text("first")}));
    EXPECT_TRUE(True(wizard, "setSessionVarString", {Text("A"), Text("second")}));
    EXPECT_EQ(TextOf(wizard, "getSessionVarString", {Text("a")}), "first");
    EXPECT_EQ(TextOf(wizard, "getSessionVarString", {Text("A")}), "second");
    // Setting a null text does not remove the variable: it reads back as empty, not as "(null)".
    EXPECT_TRUE(True(wizard, "setSessionVarString", {Text("a"), NullText()}));
    EXPECT_EQ(TextOf(wizard, "getSessionVarString", {Text("a")}), "");
    // A null name has the right type but no usable value, so its error differs from the type
    // mismatch a number gets.
    EXPECT_EQ(Call(wizard, "setSessionVarString", {NullText(), Text("x")}), DISP_E_BADVARTYPE);
    EXPECT_EQ(Call(wizard, "getSessionVarString", {NullText()}), DISP_E_BADVARTYPE);
    EXPECT_EQ(Call(wizard, "setSessionVarString", {Text("a")}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call(wizard, "setSessionVarString", {Text("a"), I4(1)}), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Call(wizard, "getSessionVarString", {I4(1)}), DISP_E_TYPEMISMATCH);
    // They outlive the wizard's pages and the wizard itself.
    rig.navigator->RemoveAllPages();
    rig.navigator->OnFinish();
    EXPECT_EQ(TextOf(wizard, "getSessionVarString", {Text("A")}), "second");
}

TEST_F(WizardObjects, ClosePostsTheCloseSoItsEventsComeAfterTheCall)
{
    RecordingHandler onClose(rig.log, "script close");
    rig.navigator->SetScriptHandler(Wizard_OnClose, &onClose);
    EXPECT_TRUE(True(wizard, "close"));
    // Only the posting is logged so far. The window hides and the handler runs when the message is
    // delivered, after the script's call has returned.
    EXPECT_EQ(Take(rig.log), Strings{"posted WM_CLOSE"});
    rig.dialog->DeliverPosted();
    EXPECT_EQ(Take(rig.log), (Strings{"WM_CLOSE", "script close"}));
    EXPECT_FALSE(rig.dialog->IsVisible());
    // The close also let go of the handler, which is a local object and must hold no references
    // when the test ends.
    EXPECT_EQ(onClose.references, 0u);
}

TEST(WizardObjectsAlone, ObjectsNeedTheirWindowAndNavigator)
{
    // Declared before the factory that is given its address, so it outlives it.
    QuietWindow window;
    CKxObjectModelFactory factory;
    EXPECT_EQ(factory.GetHtmlWizard(), nullptr);
    factory.SetMainWindow(&window);
    EXPECT_EQ(factory.GetHtmlWizard(), nullptr);
    // Called for its effect: the wizard object needs both a window and a navigator, and this makes
    // the navigator. The page's object needs one step more, the dialog requested below.
    factory.GetNavigator();
    EXPECT_NE(factory.GetHtmlWizard(), nullptr);
    EXPECT_EQ(factory.GetWizard(), nullptr);
    ASSERT_NE(factory.GetHtmlWizardDialog(), nullptr);
    EXPECT_NE(factory.GetWizard(), nullptr);
    factory.Shutdown();
    EXPECT_EQ(factory.GetHtmlWizard(), nullptr);
}

} // namespace
} // namespace kxtest
