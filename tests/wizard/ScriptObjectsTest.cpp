// The members of the root, project, collection, part and operation objects:
// what each changes, what it answers and what it tells the main window.
#include <filesystem>
#include <fstream>
#include <limits>

#include "ScriptModelFixture.h"
#include "model/Drawing.h"
#include "model/Drawing_Scene.h"
#include "model/KxProject.h"
#include "model/MillingMachine.h"
#include "model/Operation.h"
#include "model/Operation_Base.h"
#include "model/Part.h"
#include "support/ScriptedUserInterface.h"

namespace kxtest {
namespace {

using Messages = std::vector<std::string>;

// The tests act through IDispatch and check the outcome on the model behind it, so a member that
// merely answers S_OK does not pass. The base SetUp has already given the factory the recording
// window and the project by the time a test body runs.
class ScriptObjects : public ScriptModel {
protected:
    KxProject& Model() { return *Project().ModelProject(); }
    // The part is looked up by index on every call, so after a move or removal the same index can
    // mean another part. The result is dereferenced unchecked: i must be the index of an existing
    // part.
    Part& ModelPart(int i) { return *Model().GetPart(i); }
    // A part with three operations named A, B and C.
    IDispatch* PartWithThreeOperations()
    {
        // RampPart makes a new project and empties the window log. Its first part already has one
        // operation, which is why two calls of addOperation are enough for the indexes 0 to 2
        // named below.
        IDispatch* part = RampPart();
        EXPECT_TRUE(GetBool(part, "addOperation"));
        EXPECT_TRUE(GetBool(part, "addOperation"));
        const char* names[] = {"A", "B", "C"};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Put(Object(part, "operations", {I4(i)}), "name", Str(names[i])), S_OK);
        // Drops what the set-up sent, so that a test's first Take holds only the messages of its
        // own calls.
        window.Take();
        return part;
    }
};

TEST_F(ScriptObjects, TheRootsOfferWhatTheirSideNeeds)
{
    // Both roots come from the one factory, so they can be compared member by member: what a root
    // offers depends on its side, not on the project.
    IDispatch* page = factory->Dispatch(factory->GetPageRoot());
    EXPECT_FALSE(GetBool(root, "isKxHtmlWizard"));
    EXPECT_TRUE(GetBool(page, "isKxHtmlWizard"));
    // The name resolves on both; only the call fails on the wrong side.
    EXPECT_EQ(IdOf(root, "wizard"), 3);
    EXPECT_EQ(Code(root, "wizard"), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(Code(page, "htmlWizardDialog"), DISP_E_MEMBERNOTFOUND);
    // Object also expects VT_DISPATCH, so on its own side the member must succeed with a null
    // object. An empty VARIANT would fail here.
    EXPECT_EQ(Object(page, "wizard"), nullptr);
    EXPECT_EQ(Object(root, "htmlWizardDialog"), nullptr);
    // The same object every time, for the project and the kernel objects.
    NewProjectOnRamp();
    // Each member is asked twice through the script root and once through the page root. Comparing
    // bare pointers works because the factory holds its own reference, so an address cannot be
    // given to another object between the calls.
    for (const char* member : {"project", "libraryCutter", "preferenceSet", "libraryMillingMachine"}) {
        IDispatch* first = Object(root, member);
        ASSERT_NE(first, nullptr) << member;
        EXPECT_EQ(Object(root, member), first) << member;
        EXPECT_EQ(Object(page, member), first) << member;
    }
    // The kernel objects answer their own methods through the handle.
    EXPECT_EQ(IdOf(Object(root, "libraryCutter"), "GetNextCutterName"), 2);
}

TEST_F(ScriptObjects, ExitAsksForACloseWithoutWaitingForIt)
{
    EXPECT_TRUE(GetBool(root, "exit"));
    // Posted: the close must not shut the object model down under the
    // script that asked for it.
    EXPECT_EQ(window.Take(), (Messages{"posted WM_CLOSE"}));
}

TEST_F(ScriptObjects, SleepWaitsOnlyForOneNumberThatFits)
{
    struct Case {
        std::vector<VARIANT> args;
        HRESULT hr;
    };
    std::vector<Case> cases;
    cases.push_back({{}, S_OK});
    // A wrong number of arguments is no error for sleep: with none or with two the call succeeds
    // and simply does not wait.
    cases.push_back({{I4(1), I4(2)}, S_OK});
    cases.push_back({{Str("x")}, DISP_E_TYPEMISMATCH});
    // The wait is an unsigned 32-bit number, so -1 lies below its range and 1e12 lies above its
    // maximum of 4294967295. Both are refused rather than wrapped to some other length.
    cases.push_back({{I4(-1)}, DISP_E_OVERFLOW});
    cases.push_back({{R8(1e12)}, DISP_E_OVERFLOW});
    for (Case& c : cases)
        EXPECT_EQ(Code(root, "sleep", std::move(c.args)), c.hr);
    EXPECT_TRUE(ui.waits().empty());
    // A string is converted, blanks around the number included, and gives a wait of 25. So "x"
    // above fails for its content and not for being a string.
    EXPECT_EQ(Code(root, "sleep", {Str(" 25 ")}), S_OK);
    EXPECT_EQ(ui.waits(), (std::vector<std::uint32_t>{25}));
}

// ---------------------------------------------------------------- project

TEST_F(ScriptObjects, PartsAreFoundByIndexBeforeName)
{
    IDispatch* first = RampPart();
    IDispatch* project = ScriptProject();
    ASSERT_TRUE(GetBool(project, "addPart"));
    ASSERT_TRUE(GetBool(project, "addPart"));
    IDispatch* parts[3] = {first, Object(project, "parts", {I4(1)}), Object(project, "parts", {I4(2)})};
    // The names are chosen to collide: part 0 is called "2", which is also the index of the third
    // part, and parts 1 and 2 share a name.
    ASSERT_EQ(Put(parts[0], "name", Str("2")), S_OK);
    ASSERT_EQ(Put(parts[1], "name", Str("Twin")), S_OK);
    ASSERT_EQ(Put(parts[2], "name", Str("Twin")), S_OK);
    struct Case {
        VARIANT key;
        HRESULT hr;
        int index;
    };
    // "2" is read as an index first and finds parts[2], not the part named "2". "Twin" finds the
    // later of the two, index 2. 0.4 becomes index 0, and 3 is one past the end of three parts. An
    // index of -1 marks the cases that yield no part.
    const Case cases[] = {
        {Str("2"), S_OK, 2},   {Str("Twin"), S_OK, 2}, {Str("none"), DISP_E_UNKNOWNNAME, -1},
        {I4(3), DISP_E_BADINDEX, -1}, {R8(0.4), S_OK, 0}, {Null(), DISP_E_TYPEMISMATCH, -1},
    };
    for (const Case& c : cases) {
        VARIANT result;
        EXPECT_EQ(Invoke(project, "parts", {c.key}, &result), c.hr);
        if (c.index >= 0)
            EXPECT_EQ(result.pdispVal, parts[c.index]);
        VariantClear(&result);
    }
    EXPECT_EQ(Code(project, "parts", {I4(0), I4(1)}), DISP_E_BADPARAMCOUNT);
}

TEST_F(ScriptObjects, ValueMethodsPassErrorsOnAsTheyShould)
{
    IDispatch* part = RampPart();
    IDispatch* project = ScriptProject();
    // A set reports the project's error code as its value; a get fails.
    VARIANT result;
    // The unknown value id 99999 shows the two ways of reporting. The set succeeds as a call and
    // hands the project's error code back as a VT_I4; the get, given the same id, must fail with
    // the HRESULT made from that same code, so the code is kept in error.
    ASSERT_EQ(Invoke(project, "setProjectValueInt", {I4(0), I4(0), I4(99999), I4(1)}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_I4);
    const int error = result.lVal;
    EXPECT_NE(error, 0);
    EXPECT_EQ(Invoke(project, "getProjectValueInt", {I4(0), I4(0), I4(99999)}, &result),
              HResultFromValueError(error));
    // A 16-bit index must not wrap round to part 0.
    EXPECT_EQ(Code(project, "getProjectValueString", {I4(65536), I4(0), I4(1001)}), DISP_E_BADINDEX);
    // 32768 is one more than a signed 16-bit number holds and would turn into -32768, just as
    // 65536 above would turn into 0. The range has to be checked before the number is narrowed.
    EXPECT_EQ(Code(project, "getProjectValueInt", {I4(0), I4(32768), I4(120)}), DISP_E_BADINDEX);
    EXPECT_EQ(Code(project, "getProjectValueInt", {I4(-1), I4(0), I4(1006)}), DISP_E_BADINDEX);
    EXPECT_EQ(Code(project, "getProjectValueInt", {Str("x"), I4(0), I4(1006)}), DISP_E_TYPEMISMATCH);
    // The string "0" is accepted as index 0, while "x" in the same place is a type mismatch: index
    // arguments are converted before they are checked.
    EXPECT_EQ(GetLong(project, "getProjectValueInt", {Str("0"), I4(0), I4(1006)}), 1);
    EXPECT_EQ(GetString(project, "getProjectValueString", {I4(0), I4(0), I4(1001)}), GetString(part, "name"));
    // Writing through the value id and reading through the part's property must meet in the same
    // quantity: 2.5 set under 1010 comes back from xScale, and the string set under 1001 comes
    // back from name.
    EXPECT_EQ(GetLong(project, "setProjectValueDouble", {I4(0), I4(0), I4(1010), R8(2.5)}), 0);
    EXPECT_DOUBLE_EQ(GetDouble(part, "xScale"), 2.5);
    EXPECT_EQ(GetLong(project, "setProjectValueString", {I4(0), I4(0), I4(1001), Str("Named")}), 0);
    EXPECT_EQ(GetString(part, "name"), "Named");

    // The graphical segment member answers what the project object's own
    // method answers.
    DISPPARAMS none{};
    VARIANT direct;
    // The outcome of the direct call is not fixed here, it supplies the expected value. If it
    // fails, the script member must return the same code; if it succeeds, with whatever success
    // code, the member must return S_OK.
    const HRESULT own = object->Invoke(104, IID_NULL, 0, DISPATCH_METHOD, &none, &direct, nullptr, nullptr);
    VariantClear(&direct);
    EXPECT_EQ(Code(project, "partSetGraphicaly"), FAILED(own) ? own : S_OK);

    // The geometry window's page: 0 to 4 stored, others refused.
    EXPECT_EQ(Put(project, "activePageGeometryInfoDlg", I4(5)), DISP_E_BADINDEX);
    // The page number may come as a string. The refused 5 comes first and the read after this line
    // gives 4, the highest page taken.
    EXPECT_EQ(Put(project, "activePageGeometryInfoDlg", Str("4")), S_OK);
    EXPECT_EQ(GetLong(project, "activePageGeometryInfoDlg"), 4);
    // Setting the window to what it is, or with a BOOL that is neither
    // true nor false, does nothing.
    const bool visible = GetBool(project, "geometryInformationVisible");
    EXPECT_EQ(Put(project, "geometryInformationVisible", Bool(visible)), S_OK);
    VARIANT odd;
    odd.vt = VT_BOOL;
    // VARIANT_TRUE is -1 and VARIANT_FALSE is 0, so 1 is a VT_BOOL that equals neither. The put
    // still returns S_OK, and the window must stay as it was.
    odd.boolVal = 1;
    EXPECT_EQ(Put(project, "geometryInformationVisible", odd), S_OK);
    EXPECT_EQ(GetBool(project, "geometryInformationVisible"), visible);
}

TEST_F(ScriptObjects, PartListChangesRefillTheTreeAndRedraw)
{
    IDispatch* part = RampPart();
    IDispatch* project = ScriptProject();
    const std::string name = GetString(part, "name");
    // The steps build on one another, so their order matters: parts is the count after the step,
    // starting from the one part of the ramp project. Empty messages mean that a refused call must
    // not tell the window anything.
    struct Step {
        const char* member;
        std::vector<VARIANT> args;
        HRESULT hr;
        int parts;
        Messages messages;
    };
    std::vector<Step> steps;
    steps.push_back({"copyPart", {}, S_OK, 2, {"WM_APP+3", "WM_APP"}});
    steps.push_back({"addPart", {}, S_OK, 3, {"WM_APP+3", "WM_APP"}});
    // With three parts the indexes end at 2. The target has to be the index of an existing part,
    // so 3 does not stand for "append".
    steps.push_back({"movePart", {I4(0), I4(3)}, DISP_E_BADINDEX, 3, {}});
    steps.push_back({"movePart", {I4(2), I4(0)}, S_OK, 3, {"WM_APP+3", "WM_APP"}});
    steps.push_back({"removePart", {I4(3)}, DISP_E_BADINDEX, 3, {}});
    // Removes the part that movePart has just brought to the front. The two that remain are the
    // source at index 0 and its copy at index 1, which the checks after the loop rely on.
    steps.push_back({"removePart", {I4(0)}, S_OK, 2, {"WM_APP+3", "WM_APP"}});
    steps.push_back({"updateScreen", {}, S_OK, 2, {"WM_APP+3", "WM_APP"}});
    for (Step& s : steps) {
        EXPECT_EQ(Code(project, s.member, std::move(s.args)), s.hr) << s.member;
        EXPECT_EQ(GetLong(project, "numberOfParts"), s.parts) << s.member;
        // Take comes after numberOfParts has been read, so it also shows that reading the count
        // sends nothing. It empties the log for the next step as well.
        EXPECT_EQ(window.Take(), s.messages) << s.member;
    }
    // The copy is called after its source and was made active and marked
    // for selection.
    EXPECT_EQ(ModelPart(1).GetName(), name + " [#1]");
    EXPECT_TRUE(ModelPart(1).IsSelectWhenPlaced());

    EXPECT_EQ(Put(project, "activePartIndex", I4(0)), S_OK);
    EXPECT_EQ(window.Take(), (Messages{"WM_APP+3", "WM_APP"}));
    // An index past the end gives E_INVALIDARG here, unlike movePart and removePart, which answer
    // DISP_E_BADINDEX. Nothing is sent.
    EXPECT_EQ(Put(project, "activePartIndex", I4(7)), E_INVALIDARG);
    EXPECT_TRUE(window.Take().empty());
    // Raising the count from 2 to 3 adds a part but sends just WM_APP+3, without the WM_APP that
    // addPart sends after it.
    EXPECT_EQ(Put(project, "numberOfParts", I4(3)), S_OK);
    EXPECT_EQ(window.Take(), (Messages{"WM_APP+3"}));
    EXPECT_EQ(GetLong(project, "numberOfParts"), 3);
}

TEST_F(ScriptObjects, WriteNCProgramRefillsTheListEvenAfterAnArgumentError)
{
    RampPart();
    IDispatch* project = ScriptProject();
    // The message is expected although no program was written. Since Take empties the log, the
    // second bad call has to send its own WM_APP+3 and cannot pass on the first one's.
    EXPECT_EQ(Code(project, "writeNCProgram", {I4(1)}), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(window.Take(), (Messages{"WM_APP+3"}));
    EXPECT_EQ(Code(project, "writeNCProgram", {Str("a"), Str("b")}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(window.Take(), (Messages{"WM_APP+3"}));
    // A calculation that fails (no operation to calculate) writes nothing.
    ModelPart(0).DeleteOperation(0, true);
    const std::string file = (folders.dir / "none.nc").string();
    VARIANT result;
    // A failed calculation is no failed call: Invoke returns S_OK and the script learns of the
    // failure from the VARIANT_FALSE result. The missing file shows that nothing was opened for
    // writing before the calculation.
    ASSERT_EQ(Invoke(project, "writeNCProgram", {Str(file)}, &result), S_OK);
    EXPECT_EQ(result.boolVal, VARIANT_FALSE);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// ----------------------------------------------------------- collections

TEST_F(ScriptObjects, CollectionsMapIndexesAndNamesToElementIds)
{
    IDispatch* part = PartWithThreeOperations();
    IDispatch* operations = Object(part, "operations");
    struct Case {
        const char* name;
        HRESULT hr;
        DISPID id;
    };
    // An element's id is 5000 plus its index, so "2" gives 5002 and "B", at index 1, gives 5001.
    // Text that reads as a whole number is an index, hence "3" and "-1" are bad indexes and not
    // unknown names. Member names match in any case.
    const Case cases[] = {
        {"0", S_OK, 5000}, {"2", S_OK, 5002},  {"3", DISP_E_BADINDEX, 0}, {"-1", DISP_E_BADINDEX, 0},
        {"B", S_OK, 5001}, {"length", S_OK, 1}, {"LENGTH", S_OK, 1},      {"nosuch", DISP_E_UNKNOWNNAME, -1},
    };
    for (const Case& c : cases) {
        HRESULT hr = S_OK;
        const DISPID id = IdOf(operations, c.name, &hr);
        EXPECT_EQ(hr, c.hr) << c.name;
        // The id is compared unless the index was bad; what the lookup leaves in it then is not
        // laid down here. For an unknown name it must be -1.
        if (c.hr != DISP_E_BADINDEX)
            EXPECT_EQ(id, c.id) << c.name;
    }
    // Two of one name: the later one, by both roads.
    ASSERT_EQ(Put(Object(part, "operations", {I4(0)}), "name", Str("C")), S_OK);
    EXPECT_EQ(IdOf(operations, "C"), 5002);
    EXPECT_EQ(Object(operations, "namedItem", {Str("C")}), Object(part, "operations", {I4(2)}));
    // An element named like a member hides it, exactly as written only.
    ASSERT_EQ(Put(Object(part, "operations", {I4(1)}), "name", Str("Length")), S_OK);
    // The element is called "Length", the script asks for "length": element names match by exact
    // case, so the member with id 1 wins. Once the element is renamed to "length", the same lookup
    // gives 5001.
    EXPECT_EQ(IdOf(operations, "length"), 1);
    ASSERT_EQ(Put(Object(part, "operations", {I4(1)}), "name", Str("length")), S_OK);
    EXPECT_EQ(IdOf(operations, "length"), 5001);
    // item converts, namedItem takes a string only.
    EXPECT_EQ(Object(operations, "item", {Str("1")}), Object(part, "operations", {I4(1)}));
    EXPECT_EQ(Code(operations, "namedItem", {I4(1)}), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Code(operations, "item", {}), DISP_E_BADPARAMCOUNT);
    // An element id from before a removal: past the end, or what now has
    // that index.
    IDispatch* last = Object(part, "operations", {I4(2)});
    // Before the removal the names are C, length, C; afterwards length, C. So 5002 points past the
    // two that are left, and 5001, formerly "length", now means the operation that had index 2,
    // which is kept in last.
    ASSERT_TRUE(GetBool(part, "removeOperation", {I4(0)}));
    VARIANT result;
    EXPECT_EQ(InvokeId(operations, 5002, {}, &result), DISP_E_BADINDEX);
    // Even with the property-put flag and no value, the call on this element id answers the
    // element, as a get would.
    ASSERT_EQ(InvokeId(operations, 5001, {}, &result, DISPATCH_PROPERTYPUT), S_OK);
    EXPECT_EQ(result.pdispVal, last);
    VariantClear(&result);
    // "length" is an element's name now.
    EXPECT_EQ(Object(operations, "length"), Object(part, "operations", {I4(0)}));
}

TEST_F(ScriptObjects, AnOperationsCollectionEndsWithItsPart)
{
    RampPart();
    IDispatch* project = ScriptProject();
    ASSERT_TRUE(GetBool(project, "addPart"));
    IDispatch* second = Object(project, "parts", {I4(1)});
    IDispatch* operations = Object(second, "operations");
    ASSERT_TRUE(GetBool(project, "removePart", {I4(1)}));
    // The collection object itself is still alive, since the factory keeps a reference, but its
    // part is gone. Code resolves the name first, so it is already the lookup that fails here.
    EXPECT_EQ(Code(operations, "length"), DISP_E_BADCALLEE);
    HRESULT hr = S_OK;
    IdOf(operations, "length", &hr);
    EXPECT_EQ(hr, DISP_E_BADCALLEE);
    VARIANT result;
    // Calls by id directly, passing over the name lookup that fails above, to show that Invoke
    // makes the same check for itself. A script engine may have resolved the id before the part
    // was removed.
    EXPECT_EQ(InvokeId(operations, 5000, {}, &result), DISP_E_BADCALLEE);
}

// ------------------------------------------------------------------- part

TEST_F(ScriptObjects, PartPropertiesWriteThroughTheValueIds)
{
    IDispatch* part = RampPart();
    EXPECT_EQ(Put(part, "name", Str("Renamed")), S_OK);
    EXPECT_EQ(window.Take(), (Messages{"WM_APP+3"}));
    EXPECT_EQ(Put(part, "name", Str("Two\nlines")), E_INVALIDARG);
    EXPECT_EQ(GetString(part, "name"), "Renamed");
    EXPECT_EQ(Put(part, "name", I4(1)), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Code(part, "name", {Str("a"), Str("b")}, DISPATCH_PROPERTYPUT), DISP_E_BADPARAMCOUNT);
    // Covers the three refused puts above: none of them may have told the window about a change
    // that did not happen.
    EXPECT_TRUE(window.Take().empty());
    // A machine without the axis refuses quietly.
    if (!Project().HasRotationAxis()) {
        // S_FALSE is a success code, so the script gets no error. That the flag was not taken
        // shows only when the property is read back.
        EXPECT_EQ(Put(part, "checkRotationAxis", Bool(true)), S_FALSE);
        EXPECT_FALSE(GetBool(part, "checkRotationAxis"));
    }
    EXPECT_EQ(Put(part, "inverseMilling", Bool(true)), S_OK);
    EXPECT_EQ(window.Take(), (Messages{"WM_APP+3", "WM_APP"}));
    EXPECT_TRUE(GetBool(part, "inverseMilling"));
    EXPECT_EQ(Put(part, "centerAroundRotationAxis", Bool(true)), S_OK);
    EXPECT_TRUE(GetBool(part, "centerAroundRotationAxis"));
    // This property changes what the views show but not the list, so WM_APP comes alone, where
    // inverseMilling also sends WM_APP+3.
    EXPECT_EQ(window.Take(), (Messages{"WM_APP"}));
    EXPECT_EQ(GetString(part, "millingMachine"), ModelPart(0).GetMachine()->GetName());
}

// A script names its files as they lie beside it: a value that names a file
// takes a relative name from the script's folder, and a full name as it
// stands.
TEST_F(ScriptObjects, AFileNamedByValueIsTakenFromTheScriptsFolder)
{
    RampPart();
    IDispatch* project = ScriptProject();
    // Counts the outlines in the segment of the first operation, looking the operation up anew
    // each time. The static_cast is unchecked and needs that operation to be an Operation.
    const auto outlines = [&] {
        return static_cast<const Operation&>(*ModelPart(0).GetOperation(0)).GetSegment().GetNumPolygons();
    };
    const int before = outlines();
    factory->SetScriptFolder(KX_SOURCE_DIR "/tests/data/wizard");
    EXPECT_EQ(GetLong(project, "setProjectValueString", {I4(0), I4(0), I4(24), Str("square20.dxf")}), 0);
    // The file's one outline is added to those already there, not put in their place, so the
    // second load below is expected to reach before + 2.
    EXPECT_EQ(outlines(), before + 1);
    // With a folder that does not exist, the load can succeed only if the full name is used as it
    // stands and not joined to the folder.
    factory->SetScriptFolder("/nonexistent-folder");
    EXPECT_EQ(GetLong(project, "setProjectValueString",
                      {I4(0), I4(0), I4(24), Str(KX_SOURCE_DIR "/tests/data/wizard/square20.dxf")}),
              0);
    EXPECT_EQ(outlines(), before + 2);
}

TEST_F(ScriptObjects, PlacementMembersCheckCountTypeAndRange)
{
    IDispatch* part = RampPart();
    Part& p = ModelPart(0);
    // The factor of a value not above 0 stays.
    ASSERT_TRUE(GetBool(part, "setScale", {I4(2), I4(0), R8(-1)}));
    EXPECT_EQ(p.GetScaleX(), 2.0);
    EXPECT_EQ(p.GetScaleY(), 1.0);
    EXPECT_EQ(p.GetScaleZ(), 1.0);
    EXPECT_EQ(window.Take(), (Messages{"WM_APP"}));
    ASSERT_TRUE(GetBool(part, "setRotation", {I4(0), I4(0), R8(90)}));
    EXPECT_DOUBLE_EQ(GetDouble(part, "zRotation"), 90.0);
    // setRotation takes no string even if it reads as a number, and setMirror below takes VT_BOOL
    // but not the integer 1. These members are stricter than the index arguments elsewhere.
    EXPECT_EQ(Code(part, "setRotation", {I4(0), I4(0), Str("90")}), DISP_E_TYPEMISMATCH);
    ASSERT_TRUE(GetBool(part, "setMirror", {Bool(true), Bool(false), Bool(false)}));
    EXPECT_TRUE(GetBool(part, "mirrorX"));
    EXPECT_EQ(Code(part, "setMirror", {I4(1), Bool(false), Bool(false)}), DISP_E_TYPEMISMATCH);

    EXPECT_EQ(Code(part, "setTranslation", {I4(0), I4(0), I4(0), I4(1), I4(2)}), DISP_E_BADPARAMCOUNT);
    // Method 6 is out of range for X. In the next call 5 is refused for X and Y together, though 5
    // for X alone gets past this check in the test of refused numbers below.
    EXPECT_EQ(Code(part, "setTranslation", {I4(6), I4(0), I4(0)}), DISP_E_BADINDEX);
    EXPECT_EQ(Code(part, "setTranslation", {I4(5), I4(5), I4(0)}), DISP_E_BADINDEX);
    // Three methods may be followed by three custom amounts. The string in the X amount does not
    // fail the call, but it is not converted either: X reads 0.0 afterwards and not 7. The integer
    // 4 is taken as 4.0.
    ASSERT_TRUE(GetBool(part, "setTranslation", {I4(3), I4(3), I4(3), Str("7"), R8(2.5), I4(4)}));
    EXPECT_EQ(GetDouble(part, "xCustomTranslation"), 0.0);
    EXPECT_EQ(GetDouble(part, "yCustomTranslation"), 2.5);
    EXPECT_EQ(GetDouble(part, "zCustomTranslation"), 4.0);
    EXPECT_EQ(GetLong(part, "translationMethodX"), 3);

    // Method 3 passes the range check and leaves the segment alone.
    const double minX = GetDouble(part, "segmentMinX");
    // The order is method, minimum X, Y, Z, maximum X, Y, Z, then the two limits for A. The
    // successful call below bears it out: its third argument, 2, comes back as segmentMinY and its
    // fifth, 4, as segmentMaxX.
    std::vector<VARIANT> segment = {I4(3), R8(-50), R8(-50), R8(-50), R8(50), R8(50), R8(50), R8(0), R8(360)};
    EXPECT_EQ(Code(part, "setSegment", segment), S_OK);
    EXPECT_EQ(GetDouble(part, "segmentMinX"), minX);
    EXPECT_EQ(Code(part, "setSegment", {I4(5), R8(0), R8(0), R8(0), R8(1), R8(1), R8(1), R8(0), R8(360)}),
              DISP_E_BADINDEX);
    EXPECT_EQ(Code(part, "setSegment", {I4(1), R8(0), Str("0"), R8(0), R8(1), R8(1), R8(1), R8(0), R8(360)}),
              DISP_E_TYPEMISMATCH);
    ASSERT_TRUE(GetBool(part, "setSegment", {I4(1), R8(1), R8(2), R8(-3), R8(4), R8(5), R8(6), R8(0), R8(360)}));
    EXPECT_EQ(GetDouble(part, "segmentMinY"), 2.0);
    EXPECT_EQ(GetDouble(part, "segmentMaxX"), 4.0);
    EXPECT_EQ(GetLong(part, "segmentMethod"), 1);

    // Method 2 needs a level after it, so alone it is a wrong count. Method 3 with the same single
    // argument is a bad index, so the method's range is judged before a level is asked for.
    EXPECT_EQ(Code(part, "setAmbientlevel", {I4(2)}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Code(part, "setAmbientlevel", {I4(3)}), DISP_E_BADINDEX);
    ASSERT_TRUE(GetBool(part, "setAmbientlevel", {I4(2), R8(-1.5)}));
    EXPECT_EQ(GetLong(part, "ambientLevelMethod"), 2);
    EXPECT_DOUBLE_EQ(GetDouble(part, "ambientLevel"), -1.5);
}

// The members refuse a number no machine runs as the value id that sets the
// same quantity does: the call fails, the project names the value, and the
// project is as it was.
TEST_F(ScriptObjects, MembersRefuseNumbersNoMachineRunsNamingThem)
{
    constexpr double kFar = 1e300;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // named is a piece of the text the project's error message must contain, so a case fails if
    // the call is refused on account of another argument. In the first case X is a good 2 and only
    // Y is out of range, which also tests that X is not applied on its own.
    const struct {
        bool onOperation; // else on the part
        const char* member;
        std::vector<VARIANT> args;
        const char* named;
    } cases[] = {
        {false, "setScale", {R8(2), R8(1e7), R8(1)}, "scale Y"},
        {false, "setScale", {R8(1e-9), R8(1), R8(1)}, "scale X"},
        {false, "setScale", {R8(1), R8(1), R8(nan)}, "nan"},
        {false, "setRotation", {R8(0), R8(0), R8(-kFar)}, "rotation Z"},
        {false, "setTranslation", {I4(4), I4(4), I4(4), R8(0), R8(kFar), R8(0)}, "custom Y translation"},
        {false, "setTranslation", {I4(5), I4(0), I4(0), R8(0), R8(0), R8(0), R8(kFar)}, "distance to part segment"},
        {false, "setSegment", {I4(1), R8(0), R8(0), R8(0), R8(kFar), R8(1), R8(1), R8(0), R8(360)},
         "segment maximum X"},
        {false, "setSegment", {I4(0), R8(0), R8(0), R8(0), R8(1), R8(1), R8(1), R8(0), R8(kFar)}, "segment maximum A"},
        {false, "setAmbientlevel", {I4(2), R8(-kFar)}, "ambient level"},
        {false, "setCustomSupportBlock", {I4(1), Bool(true), R8(10), R8(10), R8(10), R8(kFar), R8(0), R8(0)},
         "support block centre X"},
        {true, "setToolpathStepsizeDistance", {R8(kFar), R8(1)}, "stepsize along toolpath"},
        {true, "setToolpathStepsizeDistance", {R8(1), R8(-kFar)}, "toolpath distance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.member) + " " + c.named);
        // Every case gets a new project, so neither a value nor an error message of an earlier
        // case can make a later one pass.
        IDispatch* part = RampPart();
        IDispatch* target = c.onOperation ? Object(part, "operations", {I4(0)}) : part;
        std::string before;
        // The qualified name is needed: ScriptModel's GetString, which reads a member through
        // IDispatch, hides the project object's one. The text read here is compared with the same
        // value after the refused call.
        ASSERT_EQ(ProjectObject::GetString(0, 0, 2031, before), 0);
        EXPECT_EQ(Code(target, c.member, c.args), E_INVALIDARG);
        std::string message;
        ASSERT_EQ(ProjectObject::GetString(0, 0, 3002, message), 0);
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        std::string after;
        ASSERT_EQ(ProjectObject::GetString(0, 0, 2031, after), 0);
        EXPECT_EQ(after, before);
        EXPECT_EQ(window.Take(), Messages{});
    }
    // A scale not above 0 keeps its factor and is no refusal; numbers a
    // machine runs are taken.
    IDispatch* part = RampPart();
    // Zero and -1e300 leave their factors alone and do not count as out of range, however large
    // the number. 1e6 is taken, while 1e7 was refused above.
    EXPECT_TRUE(GetBool(part, "setScale", {R8(0), R8(-1e300), R8(1e6)}));
    EXPECT_TRUE(GetBool(part, "setTranslation", {I4(4), I4(4), I4(4), R8(-20), R8(20), R8(1)}));
}

// Each placement member leaves the part where the saved and reopened
// project has it: its box moves at once, and the views are told.
TEST_F(ScriptObjects, PlacementMembersMoveThePartAtOnce)
{
    // The ramp's box runs from 0 to 10 in X. Mirroring X or turning it by 180 degrees about Z
    // gives -10 to 0, and doubling X gives 0 to 20.
    const struct {
        const char* member;
        bool mirror; // the arguments are flags, else numbers
        double x, y, z;
        double minX, maxX;
    } cases[] = {
        {"setMirror", true, 1, 0, 0, -10, 0},
        {"setScale", false, 2, 1, 1, 0, 20},
        {"setRotation", false, 0, 0, 180, -10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        IDispatch* part = RampPart();
        const Part& p = ModelPart(0);
        ASSERT_EQ(p.GetPartBox().minX, 0.0);
        // The one table serves both kinds of argument: for setMirror a number other than 0 becomes
        // true, for the others it is passed on as a double.
        const bool done = c.mirror ? GetBool(part, c.member, {Bool(c.x != 0), Bool(c.y != 0), Bool(c.z != 0)})
                                   : GetBool(part, c.member, {R8(c.x), R8(c.y), R8(c.z)});
        ASSERT_TRUE(done);
        // The tolerance allows for the rotation, where the sine of 180 degrees does not come out
        // as exactly 0 in floating point.
        EXPECT_NEAR(p.GetPartBox().minX, c.minX, 1e-9);
        EXPECT_NEAR(p.GetPartBox().maxX, c.maxX, 1e-9);
        EXPECT_EQ(window.Take(), (Messages{"WM_APP"}));
    }
}

TEST_F(ScriptObjects, SupportBlocksBySide)
{
    IDispatch* part = RampPart();
    // A copy, not a reference, so that the size read further down is compared with the state
    // before any of the calls.
    const SupportBlock before = ModelPart(0).GetSupportBlock();
    window.Take();
    // Side 0 is accepted and answers true, but no view is told. The size check below shows that
    // the left block, side 1, was not touched.
    ASSERT_TRUE(GetBool(part, "setCustomSupportBlock", {I4(0), Bool(true), R8(1), R8(2), R8(3), R8(4), R8(5), R8(6)}));
    EXPECT_TRUE(window.Take().empty());
    // With the flag true the sizes and centre must follow, and leaving them out is reported as a
    // type mismatch. With the flag false two arguments are the right number, so 5 fails for its
    // side and a third argument for the count.
    EXPECT_EQ(Code(part, "setCustomSupportBlock", {I4(1), Bool(true)}), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Code(part, "setCustomSupportBlock", {I4(5), Bool(false)}), DISP_E_BADINDEX);
    EXPECT_EQ(Code(part, "setCustomSupportBlock", {I4(1), Bool(false), I4(1)}), DISP_E_BADPARAMCOUNT);
    // There is no centre to ask for until a custom block has been set on this side; the same call
    // succeeds further down. The size can be read in both states.
    EXPECT_EQ(Code(part, "getSupportBlockCenterX", {I4(1)}), DISP_E_BADINDEX);
    EXPECT_EQ(GetDouble(part, "getSupportBlockSizeX", {I4(1)}), before.Leftbridge.size.x);
    EXPECT_EQ(Code(part, "getSupportBlockShape", {I4(5)}), DISP_E_BADINDEX);
    ASSERT_TRUE(GetBool(part, "setSupportBlockShape", {I4(2), I4(3)}));
    EXPECT_EQ(GetLong(part, "getSupportBlockShape", {I4(2)}), 3);
    EXPECT_EQ(Code(part, "setSupportBlockShape", {I4(2), I4(4)}), DISP_E_BADINDEX);
    // A custom block keeps where the script put it, in machine terms.
    ASSERT_TRUE(GetBool(part, "setCustomSupportBlock", {I4(1), Bool(true), R8(4), R8(6), R8(8), R8(-3), R8(5), R8(1)}));
    EXPECT_EQ(GetLong(part, "supportBlockMethod"), 2);
    EXPECT_NEAR(GetDouble(part, "getSupportBlockCenterX", {I4(1)}), -3.0, 1e-9);
    EXPECT_NEAR(GetDouble(part, "getSupportBlockCenterY", {I4(1)}), 5.0, 1e-9);
    EXPECT_NEAR(GetDouble(part, "getSupportBlockCenterZ", {I4(1)}), 1.0, 1e-9);
    EXPECT_EQ(GetDouble(part, "getSupportBlockSizeY", {I4(1)}), 6.0);
}

// ------------------------------------------------ part: operations, views

TEST_F(ScriptObjects, OperationListMembers)
{
    IDispatch* part = PartWithThreeOperations();
    Part& p = ModelPart(0);
    EXPECT_EQ(Object(part, "operations", {Str("0")}), Object(part, "operations", {I4(0)}));
    EXPECT_EQ(Code(part, "operations", {I4(0), I4(1)}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Code(part, "operations", {Str("Z")}), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(Code(part, "operations", {I4(3)}), DISP_E_BADINDEX);

    Operation_Base* a = p.GetOperation(0);
    Operation_Base* b = p.GetOperation(1);
    Operation_Base* c = p.GetOperation(2);
    // The two operations change places: A, B, C becomes C, B, A. Taking A out and closing the gap
    // would give B, C, A instead. The model pointers were fetched beforehand, so this compares the
    // objects themselves and not their names.
    ASSERT_TRUE(GetBool(part, "moveOperation", {I4(0), I4(2)}));
    EXPECT_EQ(p.GetOperation(0), c);
    EXPECT_EQ(p.GetOperation(1), b);
    EXPECT_EQ(p.GetOperation(2), a);
    EXPECT_EQ(window.Take(), (Messages{"WM_APP+3", "WM_APP"}));
    EXPECT_EQ(Code(part, "moveOperation", {I4(0), I4(3)}), DISP_E_BADINDEX);

    // A 2D copy bears its source's name and settings, at the end.
    ASSERT_TRUE(GetBool(part, "add2DOperation"));
    ASSERT_EQ(Put(Object(part, "operations", {I4(3)}), "name", Str("Contour")), S_OK);
    ASSERT_TRUE(GetBool(Object(part, "operations", {I4(3)}), "setSpeeds", {I4(321), I4(1234)}));
    window.Take();
    ASSERT_TRUE(GetBool(part, "copyOperation", {I4(3)}));
    EXPECT_EQ(window.Take(), (Messages{"WM_APP+3", "WM_APP"}));
    ASSERT_EQ(p.GetNumberOfOperations(), 5);
    EXPECT_EQ(p.GetOperation(4)->GetKind(), OperationKind_2D);
    EXPECT_EQ(p.GetOperation(4)->GetName(), "Contour");
    EXPECT_EQ(p.GetOperation(4)->GetFeedrate(), p.GetOperation(3)->GetFeedrate());
    EXPECT_EQ(Code(part, "copyOperation", {I4(5)}), DISP_E_BADINDEX);

    // Removing an operation takes it out of its chain: its predecessor
    // links to nothing after.
    IDispatch* first = Object(part, "operations", {I4(0)});
    ASSERT_EQ(Code(first, "setChaining", {I4(0), I4(1)}), S_OK);
    // Makes sure that the link exists first; otherwise the null after the removal would prove
    // nothing.
    ASSERT_NE(Object(first, "nextChainOperation"), nullptr);
    ASSERT_TRUE(GetBool(part, "removeOperation", {I4(1)}));
    EXPECT_EQ(Object(first, "nextChainOperation"), nullptr);
    EXPECT_EQ(Code(part, "removeOperation", {I4(9)}), DISP_E_BADINDEX);
}

TEST_F(ScriptObjects, ViewMembersReachTheScenesOfThePart)
{
    IDispatch* part = RampPart();
    Drawing_Scene& scene = *ModelPart(0).GetDrawingScene(0);
    scene.GetGeometryRenderedDrawing().SetVisible(false);
    scene.GetGeometryWireframeDrawing().SetVisible(false);
    scene.GetTitleDrawing().SetVisible(true);
    VARIANT result;
    // The second argument is a mask, so one call can switch several drawings: 0x18 shows the
    // rendered and the wireframe geometry and leaves the title as it was. The result is
    // VARIANT_FALSE although the call succeeds and the drawings change.
    ASSERT_EQ(Invoke(part, "showDrawingObject", {I4(0), I4(0x18), Bool(true)}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_FALSE);
    EXPECT_TRUE(scene.GetGeometryRenderedDrawing().IsVisible());
    EXPECT_TRUE(scene.GetGeometryWireframeDrawing().IsVisible());
    EXPECT_TRUE(scene.GetTitleDrawing().IsVisible());
    ASSERT_EQ(Code(part, "showDrawingObject", {I4(0), I4(0x21), Bool(false)}), S_OK);
    EXPECT_FALSE(scene.GetTitleDrawing().IsVisible());
    EXPECT_EQ(window.Take(), (Messages{"WM_APP", "WM_APP"}));

    struct Case {
        const char* member;
        std::vector<VARIANT> args;
        HRESULT hr;
    };
    std::vector<Case> cases;
    cases.push_back({"showDrawingObject", {I4(4), I4(1), Bool(true)}, DISP_E_BADINDEX});
    cases.push_back({"showDrawingObject", {I4(0), I4(1), I4(1)}, DISP_E_TYPEMISMATCH});
    cases.push_back({"setViewpoint", {I4(0), I4(10)}, DISP_E_TYPEMISMATCH});
    cases.push_back({"setViewpoint", {I4(5), I4(0)}, DISP_E_BADINDEX});
    cases.push_back({"setWindowLayout", {I4(6)}, DISP_E_BADINDEX});
    // Both the view and the first angle are bad here and the answer is the bad index, so the view
    // is checked first. The next case, with a good view, gets as far as the string.
    cases.push_back({"setViewpointRotation", {I4(4), Str("a"), R8(0), R8(0)}, DISP_E_BADINDEX});
    cases.push_back({"setViewpointRotation", {I4(0), Str("a"), R8(0), R8(0)}, DISP_E_TYPEMISMATCH});
    cases.push_back({"setViewpointZooming", {I4(0)}, DISP_E_BADPARAMCOUNT});
    for (Case& c : cases)
        EXPECT_EQ(Code(part, c.member, std::move(c.args)), c.hr) << c.member;
    EXPECT_TRUE(window.Take().empty());

    ASSERT_TRUE(GetBool(part, "setWindowLayout", {I4(2)}));
    EXPECT_EQ(ModelPart(0).GetWindowLayout(), 2);
    // The layout needs a message of its own after the redraw: WM_APP+4 carries the new layout
    // number as wParam, which the window logs in brackets.
    EXPECT_EQ(window.Take(), (Messages{"WM_APP", "WM_APP+4(2)"}));
    ASSERT_TRUE(GetBool(part, "setViewpointZooming", {I4(1), R8(150)}));
    ASSERT_TRUE(GetBool(part, "setViewpointRotation", {I4(1), R8(10), R8(20), R8(30)}));
    ASSERT_TRUE(GetBool(part, "setViewpoint", {I4(1), I4(1)}));
    EXPECT_EQ(window.Take(), (Messages{"WM_APP", "WM_APP", "WM_APP"}));
}

// -------------------------------------------------------------- operation

TEST_F(ScriptObjects, OperationMembers)
{
    IDispatch* part = PartWithThreeOperations();
    IDispatch* operation = Object(part, "operations", {I4(0)});
    // The cast to a reference throws if the operation is not an Operation, so the test stops here
    // rather than going on with the wrong kind.
    auto& model = dynamic_cast<Operation&>(*ModelPart(0).GetOperation(0));
    ASSERT_TRUE(GetBool(operation, "setToolpathStepsizeDistance", {R8(0.5), I4(1)}));
    EXPECT_EQ(GetDouble(operation, "toolpathStepsize"), 0.5);
    EXPECT_EQ(GetDouble(operation, "toolpathDistance"), 1.0);
    EXPECT_EQ(model.GetToolpathStepsize(false), 0.5);
    EXPECT_EQ(Code(operation, "setToolpathStepsizeDistance", {R8(0.5), R8(1), R8(1)}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Code(operation, "setToolpathStepsizeDistance", {R8(0.5), Str("1")}), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(GetLong(operation, "type"), OperationKind_3D);

    const std::string cutter = GetString(operation, "cutter");
    EXPECT_EQ(Put(operation, "cutter", Str("no such cutter")), E_INVALIDARG);
    EXPECT_EQ(GetString(operation, "cutter"), cutter);
    // The script's error names the name refused and those the library has.
    EXCEPINFO exception{};
    VARIANT ignored;
    VariantInit(&ignored);
    EXPECT_EQ(Invoke(operation, "cutter", {Str("Ball 99")}, &ignored, DISPATCH_PROPERTYPUT, &exception), E_INVALIDARG);
    // The text is copied into a std::string because ClearExcepInfo releases the description below.
    // The cutter in use stands for the library's names: it must be among those listed.
    const std::string told(BstrView(exception.bstrDescription));
    EXPECT_NE(told.find("\"Ball 99\""), std::string::npos) << told;
    EXPECT_NE(told.find("\"" + cutter + "\""), std::string::npos) << "the cutters there are: " << told;
    ClearExcepInfo(exception);
    ASSERT_EQ(Put(operation, "cutter", Str(cutter.c_str())), S_OK);

    // Chaining: exact integers only by index, any operation object by
    // reference.
    EXPECT_EQ(Code(operation, "setChaining", {R8(0), R8(1)}), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Code(operation, "setChaining", {I4(1), I4(0)}), DISP_E_BADINDEX);
    EXPECT_EQ(Code(operation, "setChaining", {I4(0), I4(3)}), DISP_E_BADINDEX);
    IDispatch* second = Object(part, "operations", {I4(1)});
    ASSERT_EQ(Put(operation, "nextChainOperation", Dispatch(second)), S_OK);
    EXPECT_EQ(Object(operation, "nextChainOperation"), second);
    // Anything but an operation object changes nothing.
    ASSERT_EQ(Put(operation, "nextChainOperation", Dispatch(part)), S_OK);
    EXPECT_EQ(Object(operation, "nextChainOperation"), second);
    EXPECT_EQ(Put(operation, "nextChainOperation", I4(1)), DISP_E_TYPEMISMATCH);
    VARIANT result;
    ASSERT_EQ(Invoke(operation, "unchainOperation", {}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_VOID);
    EXPECT_EQ(Object(operation, "nextChainOperation"), nullptr);

    ASSERT_TRUE(GetBool(part, "add2DOperation"));
    IDispatch* contour = Object(part, "operations", {I4(3)});
    // The member belongs to operation objects in general, but a 2D operation has no such value, so
    // reading and setting both fail with DISP_E_BADCALLEE.
    EXPECT_EQ(Code(contour, "toolpathDistance"), DISP_E_BADCALLEE);
    EXPECT_EQ(Code(contour, "setToolpathStepsizeDistance", {R8(1), R8(1)}), DISP_E_BADCALLEE);
}

TEST_F(ScriptObjects, OperationDrawingsOfAView)
{
    IDispatch* part = RampPart();
    IDispatch* operation = Object(part, "operations", {I4(0)});
    Drawing_Operation_Base* drawing = ModelPart(0).GetOperationDrawing(ModelPart(0).GetOperation(0), 1);
    ASSERT_NE(drawing, nullptr);
    auto* drawing3D = dynamic_cast<Drawing_Operation*>(drawing);
    ASSERT_NE(drawing3D, nullptr);
    drawing3D->GetToolpathDrawing().SetVisible(false);
    drawing3D->GetSegmentDrawing().SetVisible(false);
    VARIANT result;
    // The mask 0x50 shows toolpath and segment together. As with the part's member of this name,
    // the result is VARIANT_FALSE on success, so a script cannot tell from it whether anything was
    // shown.
    ASSERT_EQ(Invoke(operation, "showDrawingObject", {I4(1), I4(0x50), Bool(true)}, &result), S_OK);
    EXPECT_EQ(result.boolVal, VARIANT_FALSE);
    EXPECT_TRUE(drawing3D->GetToolpathDrawing().IsVisible());
    EXPECT_TRUE(drawing3D->GetSegmentDrawing().IsVisible());
    EXPECT_EQ(window.Take(), (Messages{"WM_APP"}));
    EXPECT_EQ(Code(operation, "showDrawingObject", {I4(4), I4(1), Bool(true)}), DISP_E_BADINDEX);
    // -1 is the very number VARIANT_TRUE stands for, but it comes as VT_I4. The type decides, not
    // the value, so it is refused.
    EXPECT_EQ(Code(operation, "showDrawingObject", {I4(0), I4(1), I4(-1)}), DISP_E_TYPEMISMATCH);
}

} // namespace
} // namespace kxtest
