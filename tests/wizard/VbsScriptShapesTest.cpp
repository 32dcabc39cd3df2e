// Scripts whose plain shape once took the program down: long chains of
// operators, members and argument lists, text handed to Eval and Execute,
// Class_Terminate making objects of its own class, long chains of objects
// and arrays let go of. Each runs on a thread with the program's stack and
// ends as stated. The heap's limit holds for objects, matches and inside
// one statement, and Stop ends a long match.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "support/ScriptedUserInterface.h"
#include "wizard/script/KxScriptEngine.h"
#include "wizard/script/vbs/VbsInterpreter.h"
#include "wizard/script/vbs/VbsValue.h"

namespace kxtest {
namespace {

using kx::KxScript::ScriptInterrupt;
using kx::KxScript::ScriptRunScope;
using kx::KxScript::vbs::Interpreter;

// Scripts run on the program's main thread, whose stack is the system's
// default of 8 MB.
constexpr std::size_t kProgramStack = std::size_t{8} << 20;

void OnProgramStack(const std::function<void()>& body)
{
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, kProgramStack), 0);
    pthread_t thread;
    const auto run = [](void* work) -> void* {
        (*static_cast<const std::function<void()>*>(work))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&body)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// The texts a script shows, each followed by ";", then "error <number>"
// when it fails.
std::string Outcome(const std::string& code)
{
    ScriptedUserInterface ui;
    std::string outcome;
    OnProgramStack([&] {
        auto interpreter = std::make_shared<Interpreter>();
        const bool ran = interpreter->AddCode(code, "shape.vbs");
        if (!ran)
            outcome = "error " + std::to_string(interpreter->LastError().number & 0xFFFF);
        interpreter->Shutdown();
    });
    std::string shown;
    for (const auto& box : ui.shown())
        shown += box.text + ";";
    return shown + outcome;
}

std::string Repeat(const std::string& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// The heap's limit for one test.
class HeapLimit {
public:
    explicit HeapLimit(std::size_t bytes) { kx::KxScript::vbs::SetHeapLimit(bytes); }
    ~HeapLimit() { kx::KxScript::vbs::SetHeapLimit(SIZE_MAX); }
    HeapLimit(const HeapLimit&) = delete;
    HeapLimit& operator=(const HeapLimit&) = delete;
};

const std::string kSelfClass = "Class C\n"
                               "    Public Default Function Item(i)\n        Set Item = Me\n    End Function\n"
                               "    Public Function A\n        Set A = Me\n    End Function\n"
                               "End Class\n"
                               "Set y = New C\n";

TEST(VbsScriptShapes, LongChainsRunAndDeepNestingIsAnErrorTheScriptCanTrap)
{
    // Whatever limit an engine made before has left.
    const HeapLimit none(SIZE_MAX);
    const struct {
        const char* shape;
        std::string code;
        const char* outcome;
    } cases[] = {
        {"sum", "x = 1" + Repeat("+1", 29999) + "\nMsgBox x", "30000;"},
        {"difference", "x = 1" + Repeat(" - 1", 29999) + "\nMsgBox x", "-29998;"},
        {"product", "x = 2" + Repeat("*1", 29999) + "\nMsgBox x", "2;"},
        {"concatenation", "x = \"a\"" + Repeat("&\"a\"", 29999) + "\nMsgBox Len(x)", "30000;"},
        {"power", "x = 1" + Repeat("^2", 29999) + "\nMsgBox x", "1;"},
        {"conjunction", "x = True" + Repeat(" And True", 29999) + "\nMsgBox x", "True;"},
        {"Eval of a built chain", "s = \"1\" & Replace(Space(400000), \" \", \"+1\")\nMsgBox Eval(s)", "400001;"},
        {"Execute of a built chain", "Execute \"x = 1\" & Replace(Space(400000), \" \", \"+1\")\nMsgBox x",
         "400001;"},
        {"argument lists", kSelfClass + "Set x = y" + Repeat("(0)", 30000) + "\nMsgBox TypeName(x)", "C;"},
        {"members", kSelfClass + "Set x = y" + Repeat(".A", 30000) + "\nMsgBox TypeName(x)", "C;"},
        {"argument lists of a value",
         "On Error Resume Next\ny = Array(0)\nx = y" + Repeat("(0)", 30000) + "\nMsgBox Err.Number", "13;"},
        {"parentheses", "x = " + Repeat("(", 30000) + "1" + Repeat(")", 30000), "error 28"},
        {"nested calls", "x = " + Repeat("Abs(", 30000) + "1" + Repeat(")", 30000), "error 28"},
        {"built nested calls",
         "On Error Resume Next\nx = Eval(Replace(Space(30000), \" \", \"Abs(\") & 1 & Replace(Space(30000), \" \", \")\"))\n"
         "MsgBox Err.Number",
         "28;"},
        {"recursion", "Function F(n)\n    F = F(n + 1)\nEnd Function\nOn Error Resume Next\nx = F(1)\nMsgBox Err.Number",
         "28;"},
        {"recursion through parentheses",
         "Function F(n)\n    F = " + Repeat("(", 95) + "F(n + 1)" + Repeat(")", 95) +
             "\nEnd Function\nOn Error Resume Next\nx = F(1)\nMsgBox Err.Number",
         "28;"},
        {"recursion through Eval", "Function F(n)\n    F = Eval(\"F(n + 1)\")\nEnd Function\n"
                                   "On Error Resume Next\nx = F(1)\nMsgBox Err.Number",
         "28;"},
        {"Class_Terminate making its own class",
         "Class R\n    Private Sub Class_Terminate\n        Dim again\n        Set again = New R\n    End Sub\n"
         "End Class\nSet x = New R\nSet x = Nothing\nMsgBox \"went on\"",
         "went on;"},
        {"a million linked objects let go of",
         "Class N\n    Public Nxt\nEnd Class\nSet head = Nothing\nFor i = 1 To 1000000\n    Set n = New N\n"
         "    Set n.Nxt = head\n    Set head = n\nNext\nSet n = Nothing\nSet head = Nothing\nMsgBox \"released\"",
         "released;"},
        {"a million arrays in arrays let go of",
         "a = Array()\nFor i = 1 To 1000000\n    a = Array(a)\nNext\na = Empty\nMsgBox \"released\"", "released;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        EXPECT_EQ(Outcome(c.code), c.outcome);
    }
}

TEST(VbsScriptShapes, TheHeapLimitCountsObjectsMatchesAndTheWorkOfOneStatement)
{
    const HeapLimit limit(std::size_t{16} << 20);
    const struct {
        const char* what;
        std::string code;
        const char* outcome;
    } cases[] = {
        {"objects", "Class Small\n    Public a, b, c\nEnd Class\nReDim items(99999)\nFor i = 0 To 99999\n"
                    "    Set items(i) = New Small\nNext\nMsgBox \"all made\"",
         "error 7"},
        {"matches", "Set r = New RegExp\nr.Global = True\nr.Pattern = \".\"\nSet m = r.Execute(Space(300000))\n"
                    "MsgBox m.Count",
         "error 7"},
        {"a text doubled in place", "s = String(1000000, \"x\")\nFor i = 1 To 10\n    s = s & s\nNext\nMsgBox Len(s)",
         "error 7"},
        {"within the limit", "s = String(1000000, \"x\")\ns = s & s & s\nMsgBox Len(s)", "3000000;"},
        {"trapped", "On Error Resume Next\ns = String(4000000, \"x\")\ns = s & s & s & s & s\n"
                    "MsgBox Err.Number & \" \" & Len(s)",
         "7 4000000;"},
        // Texts handed to Eval and Execute: their tokens and trees count while
        // they live, and an Execute that declares nothing is let go of once
        // its statements have run.
        {"Eval of a long built expression", "x = Eval(\"1\" & Replace(Space(100000), \" \", \"+1\"))\nMsgBox x",
         "error 7"},
        {"Executes one after another",
         "For i = 1 To 100\n    Execute \"x = \" & i & Replace(Space(2000), \" \", \"+1\")\nNext\nMsgBox x", "2100;"},
        {"procedures ExecuteGlobal keeps",
         "For i = 1 To 100\n    ExecuteGlobal \"Sub P\" & i & Chr(10) & \"x = 1\" & Replace(Space(2000), \" \", \"+1\") & "
         "Chr(10) & \"End Sub\"\nNext\nMsgBox \"all kept\"",
         "error 7"},
        {"variables Execute names", "For i = 1 To 200000\n    Execute \"v\" & i & \" = 1\"\nNext\nMsgBox \"all named\"",
         "error 7"},
        {"regular expressions",
         "ReDim r(99999)\nFor i = 0 To 99999\n    Set r(i) = New RegExp\n    r(i).Pattern = \"[a-z]+x\" & i\n"
         "    r(i).Test \"x\"\nNext\nMsgBox \"all compiled\"",
         "error 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Outcome(c.code), c.outcome);
    }
}

// The user's Stop, already asked for, ends a match that scans a long
// subject in one run, without a statement of the script in between.
TEST(VbsScriptShapes, StopEndsALongMatchWhileItRuns)
{
    ScriptedUserInterface ui;
    const ScriptRunScope scope;
    ScriptInterrupt::RequestStop();
    auto interpreter = std::make_shared<Interpreter>();
    EXPECT_FALSE(interpreter->AddCode("Set r = New RegExp\nr.Pattern = \"[^b]*\"\nx = r.Test(Space(2000000))\n"
                                      "MsgBox \"went on\"",
                                      "stop.vbs"));
    EXPECT_EQ(interpreter->LastError().description, ScriptInterrupt::kStoppedMessage);
    EXPECT_EQ(interpreter->LastError().line, 3);
    EXPECT_TRUE(ui.shown().empty());
    interpreter->Shutdown();
}

// The user's Stop, already asked for, ends the parse of a long text, be it
// the script's own or one handed to Eval or Execute, before it has run.
TEST(VbsScriptShapes, StopEndsTheParseOfALongText)
{
    const std::string built = "s = \"1\" & Replace(Space(400000), \" \", \"+1\")\n";
    const struct {
        const char* what;
        std::string code;
        int line;
    } cases[] = {
        {"the script", "x = 1" + Repeat("+1", 400000) + "\nMsgBox \"went on\"", 0},
        {"Eval", built + "x = Eval(s)\nMsgBox \"went on\"", 2},
        {"Execute", built + "Execute \"x = \" & s\nMsgBox \"went on\"", 2},
        {"trapped", built + "On Error Resume Next\nx = Eval(s)\nMsgBox \"went on\"", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedUserInterface ui;
        const ScriptRunScope scope;
        ScriptInterrupt::RequestStop();
        auto interpreter = std::make_shared<Interpreter>();
        EXPECT_FALSE(interpreter->AddCode(c.code, "stop.vbs"));
        EXPECT_EQ(interpreter->LastError().description, ScriptInterrupt::kStoppedMessage);
        EXPECT_EQ(interpreter->LastError().line, c.line);
        EXPECT_TRUE(ui.shown().empty());
        interpreter->Shutdown();
    }
}

} // namespace
} // namespace kxtest
