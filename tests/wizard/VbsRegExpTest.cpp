// The regular expressions of VBScript's RegExp: what a table of patterns
// finds in its subjects (the expected matches are those of JScript's
// syntax), the patterns it refuses, and the bounds that hold on
// catastrophic patterns and long subjects.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "wizard/script/vbs/VbsRegExp.h"
#include "wizard/script/vbs/VbsValue.h"

namespace kxtest {
namespace {

using kx::KxScript::vbs::CodePoints;
using kx::KxScript::vbs::RegExpMatcher;
using kx::KxScript::vbs::RegExpProgram;
using kx::KxScript::vbs::ScriptFault;
using kx::KxScript::vbs::Utf8Text;

// Every match as text@start{group|group}, "-" for a group that took no
// part; with global every match, else the first. A refused pattern gives
// "error <number>".
std::string Matches(const std::string& pattern, const std::string& flags, const std::string& text)
{
    try {
        const RegExpProgram program(CodePoints(pattern), flags.find('i') != std::string::npos,
                                    flags.find('m') != std::string::npos);
        const std::u32string subject = CodePoints(text);
        RegExpMatcher matcher(program, subject, {});
        std::string out;
        std::vector<std::uint32_t> captures;
        for (std::size_t from = 0; from <= subject.size() && matcher.Search(from, captures);) {
            EXPECT_EQ(captures.size(), 2u * (program.Groups() + 1));
            auto part = [&](std::size_t g) {
                return captures[2 * g] == RegExpProgram::kUnset
                           ? std::string("-")
                           : Utf8Text(std::u32string_view(subject).substr(captures[2 * g],
                                                                      captures[2 * g + 1] - captures[2 * g]));
            };
            out += (out.empty() ? "" : " ") + part(0) + "@" + std::to_string(captures[0]);
            for (std::size_t g = 1; g <= program.Groups(); ++g)
                out += (g == 1 ? "{" : "|") + part(g) + (g == program.Groups() ? "}" : "");
            if (flags.find('g') == std::string::npos)
                break;
            from = captures[1] == captures[0] ? captures[1] + 1 : captures[1];
        }
        return out;
    } catch (const ScriptFault& fault) {
        return "error " + std::to_string(fault.number);
    }
}

TEST(VbsRegExp, PatternsFindWhatTheirSyntaxMeans)
{
    const struct {
        const char* pattern;
        const char* flags;
        const char* subject;
        const char* found;
    } cases[] = {
        // Groups, alternatives and quantifiers, greedy and lazy.
        {R"((\w+)_(\d+))", "g", "a_1 b_22", "a_1@0{a|1} b_22@4{b|22}"},
        {"a|ab", "g", "abc", "a@0"},
        {"(a)|(b)", "g", "ab", "a@0{a|-} b@1{-|b}"},
        {"a*?b", "", "aaab", "aaab@0"},
        {"a+?", "g", "aaa", "a@0 a@1 a@2"},
        {"a{2,3}", "g", "aaaaaaa", "aaa@0 aaa@3"},
        {"a{2,3}?", "g", "aaaaa", "aa@0 aa@2"},
        {"(?:ab)+", "", "ababab", "ababab@0"},
        {"(ab)+", "", "ababx", "abab@0{ab}"},
        {"(a|ab)(c|bcd)(d*)", "", "abcd", "abcd@0{a|bcd|}"},
        {R"(\d{3}|[a-z]{4})", "g", "2048 codes", "204@0 code@5"},
        // Empty matches: a global search moves on by one; a loop whose body
        // matches nothing ends.
        {"x*", "g", "abc", "@0 @1 @2 @3"},
        {"(a*)*b", "", "aaab", "aaab@0{aaa}"},
        {"(a*)+", "", "b", "@0{}"},
        {"(a*?)*?b", "", "aab", "aab@0{a}"},
        {"(?:)*x", "", "x", "x@0"},
        // Each iteration of a loop starts with its groups unset.
        {"(z)((a+)?(b+)?(c))*", "", "zaacbbbcac", "zaacbbbcac@0{z|ac|a|-|c}"},
        // Anchors, lines and word edges.
        {R"(^\d+$)", "gm", "12\nab\n345", "12@0 345@6"},
        {R"(^\d+$)", "g", "12\nab\n345", ""},
        {R"(\bfoo\b)", "g", "foo food foo", "foo@0 foo@9"},
        {R"(\Boo)", "g", "foo oo", "oo@1"},
        {"a.c", "g", "a\nc abc", "abc@4"},
        // Back-references and look-ahead.
        {R"((\w)\1)", "g", "aabbcd", "aa@0{a} bb@2{b}"},
        {R"(\1(a))", "", "aa", "a@0{a}"},
        {R"((a)\2)", "", "a\x02", "a\x02@0{a}"}, // no group 2: an octal escape
        {"q(?=u)", "g", "qu qa", "q@0"},
        {"q(?!u)", "g", "qu qa", "q@3"},
        {R"((?=(a+))a*b\1)", "", "baaabac", "aba@3{a}"},
        {R"((.*?)a(?!(a+)b\2c)\2(.*))", "", "baaabaac", "baaabaac@0{ba|-|abaac}"},
        // Classes and escapes.
        {"[^a-c]+", "g", "abxyzc", "xyz@2"},
        {R"([\d.-]+)", "g", "x-1.5y", "-1.5@1"},
        {R"(\s+)", "g", "a \t b", " \t @1"},
        {R"([\s\S]+)", "", "a\nb", "a\nb@0"},
        {R"(\W\D\S)", "", "!x\t", ""},
        {R"([\W]+)", "", "ab!?c", "!?@2"},
        {"[a-]+", "", "a-a-b", "a-a-@0"},
        {"[]a]", "", "]a", ""},
        {"[^]", "", "x", "x@0"},
        {R"(\x41\u0042\t\101)", "", "AB\tA", "AB\tA@0"},
        {R"(\cJ)", "", "a\nb", "\n@1"},
        {"a{,2}", "", "a{,2}", "a{,2}@0"},
        // Case ignored, beyond ASCII too; a negated class stays negated.
        {"ROUGH", "gi", "rough Rough x", "rough@0 Rough@6"},
        {"[a-c]+", "i", "xABCy", "ABC@1"},
        {"[^a]", "i", "A", ""},
        {"é+", "i", "aÉé", "Éé@1"},
        // A quantifier repeats a whole character outside the first plane.
        {"😀+", "", "x😀😀", "😀😀@1"},
        // Patterns that are none.
        {"(unclosed", "", "x", "error 5017"},
        {"a)", "", "x", "error 5017"},
        {"*a", "", "x", "error 5017"},
        {"a**", "", "x", "error 5017"},
        {"^*", "", "x", "error 5017"},
        {"a{3,2}", "", "x", "error 5017"},
        {"[b-a]", "", "x", "error 5017"},
        {"[abc", "", "x", "error 5017"},
        {"ab\\", "", "x", "error 5017"},
        {"(?<name>a)", "", "x", "error 5017"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Matches(c.pattern, c.flags, c.subject), c.found) << "/" << c.pattern << "/" << c.flags;

    // Nesting deeper than the parser's bound is refused, not a crash.
    EXPECT_EQ(Matches(std::string(150, '(') + "a" + std::string(150, ')'), "", "a"), "error 28");
    EXPECT_EQ(Matches(std::string(90, '(') + "a" + std::string(90, ')'), "", "a").substr(0, 3), "a@0");
}

// The spans of the first match and its groups ("begin-end", "-" for a
// group unset), "none", or "error <number>".
std::string Spans(const std::string& pattern, const std::string& text)
{
    try {
        const RegExpProgram program(CodePoints(pattern), false, false);
        const std::u32string subject = CodePoints(text);
        std::vector<std::uint32_t> captures;
        if (!RegExpMatcher(program, subject, {}).Search(0, captures))
            return "none";
        std::string out;
        for (std::size_t i = 0; i < captures.size(); i += 2)
            out += (i ? " " : "") + (captures[i] == RegExpProgram::kUnset
                                         ? std::string("-")
                                         : std::to_string(captures[i]) + "-" + std::to_string(captures[i + 1]));
        return out;
    } catch (const ScriptFault& fault) {
        return "error " + std::to_string(fault.number);
    }
}

// A subject of a million characters needs no more of the thread's stack
// than a short one: every path keeps its choices on the machine's own
// stack, whose bound raises "Out of stack space" instead of taking all
// memory.
TEST(VbsRegExp, LongSubjectsMatchWithoutRunningOutOfStack)
{
    // A matcher that recursed per character ran out of stack at a few
    // thousand.
    const std::string many(1000000, 'a');
    const struct {
        const char* pattern;
        std::string subject;
        const char* spans;
    } cases[] = {
        {"a+b$", many + "b", "0-1000001"},
        {"a*?b", many + "b", "0-1000001"},
        {"(?=a)(a+)b", many + "b", "0-1000001 0-1000000"},
        {"(a|b)+$", many + "b", "0-1000001 1000000-1000001"},
        {"(?:a|b)*$", many + "b", "0-1000001"},
        {"(a)*b", many + "b", "0-1000001 999999-1000000"},
        {"((((((((a))))))))*", std::string(300000, 'a'), "error 28"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Spans(c.pattern, c.subject), c.spans) << c.pattern;
}

// Catastrophic backtracking reports its work at a bounded rate, so the
// caller's budget or Stop can end it.
TEST(VbsRegExp, ACatastrophicPatternHandsItsWorkToTheCallerWhoEndsIt)
{
    const RegExpProgram program(CodePoints("(a+)+$"), false, false);
    const std::u32string subject = CodePoints(std::string(40, 'a') + "b");
    int ticks = 0;
    RegExpMatcher matcher(program, subject, [&] {
        if (++ticks == 200)
            throw std::runtime_error("budget");
    });
    std::vector<std::uint32_t> captures;
    EXPECT_THROW(matcher.Search(0, captures), std::runtime_error);
    EXPECT_EQ(ticks, 200);
}

// A run over a long subject (a quantified character taking a million, a
// back-reference comparing half a million) hands its work on within every
// tick's steps, not once at its end: Stop answers while it runs.
TEST(VbsRegExp, ALongRunHandsItsWorkOnAsItGoes)
{
    const std::string half(500000, 'a');
    const struct {
        const char* pattern;
        std::string subject;
    } cases[] = {
        {"[^b]*", half + half},
        {"^(a*)b\\1$", half + "b" + half},
    };
    for (const auto& c : cases) {
        const RegExpProgram program(CodePoints(c.pattern), false, false);
        const std::u32string subject = CodePoints(c.subject);
        std::uint64_t ticks = 0;
        RegExpMatcher matcher(program, subject, [&] { ++ticks; });
        std::vector<std::uint32_t> captures;
        EXPECT_TRUE(matcher.Search(0, captures)) << c.pattern;
        EXPECT_GE(ticks, subject.size() / (2 * RegExpProgram::kTickSteps)) << c.pattern;
    }
}

} // namespace
} // namespace kxtest
