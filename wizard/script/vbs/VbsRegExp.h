#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/HugePages.h"

// The regular expressions of the language's RegExp: JScript's syntax
// (classes, groups, look-ahead, back-references, greedy and lazy
// quantifiers), matched by a backtracking machine that keeps its choices on
// its own stack. A subject of any length needs no more of the thread's stack
// than a short one, and the machine hands its work to a callback at a
// bounded rate, which may end the search by throwing.
namespace kx::KxScript::vbs {

class RegExpProgram {
public:
    // Unmatched group in a match's captures.
    static constexpr std::uint32_t kUnset = 0xFFFFFFFFu;
    // The callback hears of the work every this many steps.
    static constexpr std::uint64_t kTickSteps = 1024;

    // Raises 5017 for a pattern that is no regular expression, 28 for one
    // nested too deeply.
    RegExpProgram(std::u32string_view pattern, bool ignoreCase, bool multiline);

    // The capturing groups, the whole match not counted.
    std::uint32_t Groups() const { return groups_; }
    // The memory the compiled expression holds.
    std::size_t Bytes() const;

    // One instruction of the machine; what a and b hold depends on op.
    struct Inst {
        std::uint8_t op = 0;
        bool greedy = true;
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        std::uint32_t min = 0;
        std::uint32_t max = 0;
    };

private:
    friend class RegExpMatcher;
    std::vector<Inst> code_;
    std::vector<std::vector<std::pair<char32_t, char32_t>>> classes_;
    std::uint32_t groups_ = 0;
    std::uint32_t loops_ = 0;
    bool ignoreCase_ = false;
    bool multiline_ = false;
};

// Searches one subject, again and again; holds the machine's stacks so
// that a walk over every match allocates nothing per step.
class RegExpMatcher {
public:
    // tick is called every RegExpProgram::kTickSteps steps of work.
    RegExpMatcher(const RegExpProgram& program, std::u32string_view subject, std::function<void()> tick);

    // The first match at or after from: captures then holds the begin and
    // end of the match and of each group (kUnset where a group took no
    // part). Raises 28 when the machine's stack would outgrow its bound.
    bool Search(std::size_t from, std::vector<std::uint32_t>& captures);

private:
    // A choice to come back to, or a register's value to restore, when a
    // path fails.
    struct Entry {
        std::uint32_t kind;
        std::uint32_t a;
        std::uint32_t b;
        std::uint32_t c;
    };
    bool Run(std::uint32_t pc, std::uint32_t pos, std::uint32_t& end);
    bool Backtrack(std::size_t base, std::uint32_t& pc, std::uint32_t& pos);
    bool Atom(const RegExpProgram::Inst& inst, char32_t c) const;
    bool Same(char32_t a, char32_t b) const;
    bool IsWord(std::size_t at) const;
    void Push(std::uint32_t kind, std::uint32_t a, std::uint32_t b, std::uint32_t c = 0);
    void Work(std::uint64_t steps);
    // In a loop over characters, done of them so far: the callback hears
    // of the work within one tick's steps however long the loop.
    void Tick(std::uint32_t done);

    const RegExpProgram& program_;
    std::u32string_view subject_;
    std::function<void()> tick_;
    std::vector<std::uint32_t> captures_;
    std::vector<std::uint32_t> counts_;
    std::vector<std::uint32_t> starts_;
    std::vector<std::uint32_t> lookSaves_;
    // Millions of entries on a long subject: in large pages, whose first
    // touch costs one page fault per 2 MB.
    HugePageVector<Entry> stack_;
    std::uint64_t steps_ = 0;
    std::uint64_t nextTick_ = RegExpProgram::kTickSteps;
};

// A text of the language (UTF-8) as the matcher's characters, so that a
// quantifier applies to a whole character, and back.
std::u32string CodePoints(const std::string& text);
std::string Utf8Text(std::u32string_view points);

// The replacement of a match: $& the match, $` what precedes it, $' what
// follows, $1 to $99 a group, $$ a dollar sign; anything else as written.
std::u32string ExpandReplacement(std::u32string_view with, std::u32string_view subject,
                                 const std::vector<std::uint32_t>& captures);

} // namespace kx::KxScript::vbs
