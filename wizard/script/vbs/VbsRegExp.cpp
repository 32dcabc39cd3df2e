/*
 * Compiles a regular expression into a small instruction list, matches it by backtracking and
 * expands replacement text. RegExpProgram's constructor has Parser turn the pattern into a Node
 * tree, storing character classes on the way, and Compiler flattens that tree into code ending in
 * kMatch. RegExpMatcher::Search tries Run from one start position after another; Run pushes
 * choices and undo records on one shared stack, and Backtrack pops them when a path fails.
 * Positions count 32-bit characters, so CodePoints prepares text for the matcher and Utf8Text
 * turns results back. ExpandReplacement reads the capture positions that Search fills in.
 */
#include "wizard/script/vbs/VbsRegExp.h"

#include <algorithm>
#include <utility>

#include "wizard/script/vbs/VbsBuiltins.h"
#include "wizard/script/vbs/VbsValue.h"

namespace kx::KxScript::vbs {

namespace {

using Ranges = std::vector<std::pair<char32_t, char32_t>>;

// Stands for "no upper limit" in a repeat's max. Number() stops one below it, so a count written
// in the pattern cannot be mistaken for it. GroupsIn also starts from it as a lowest group number
// not yet found.
constexpr std::uint32_t kInfinite = 0xFFFFFFFFu;
// Groups and look-aheads nested deeper than this are refused: the parser,
// the compiler and a look-ahead's own run recurse once per level.
constexpr int kMaxDepth = 100;
// The machine's stack of choices, in entries of 16 bytes (128 MB): a
// subject of a million characters that leaves a few choices per character
// fits.
constexpr std::size_t kMaxStack = std::size_t{1} << 23;

// Instructions of the matcher; jump targets are indexes into the code. The one-character tests,
// the assertions and kBackref also serve as the op of a leaf Node, so Compiler copies those across
// unchanged.
enum Op : std::uint8_t {
    kChar,        // a: the character (lower case when case is ignored)
    kAny,         // any character but a line end
    kClass,       // a: the class, b: 1 when negated
    kLineStart,
    kLineEnd,
    kWordEdge,
    kNotWordEdge,
    kSave,        // a: the capture slot
    kSplit,       // a: tried first, b: tried when a fails
    kJump,        // a
    kBackref,     // a: the group
    kLook,        // a: 1 when negative, b: after the body, which ends in kLookEnd
    kLookEnd,
    kRepStart,    // a: the loop's register; the count starts at 0
    kRepLoop,     // a: register, b: the exit; min, max, greedy
    kRepIter,     // a: register, min to max: the body's groups; an iteration starts here
    kRepEnd,      // a: register, b: the kRepLoop; min
    kRun,         // min, max, greedy of the one-character atom that follows
    kMatch,
};

// What Backtrack finds on the stack. kChoice, kRunBack and kLazyRun are places where matching can
// resume; kSlot, kCount and kStart only put an old value back on the way down to such a place.
enum EntryKind : std::uint32_t {
    kChoice,  // a: pc, b: position
    kSlot,    // a: capture slot, b: its old value
    kCount,   // a: register, b: its old count
    kStart,   // a: register, b: its old iteration start
    kRunBack, // a: pc after the run, b: the shortest run's end, c: the current end
    kLazyRun, // a: pc of the run, b: the current end, c: characters it may still take
};

// LowerUnit works on a single UTF-16 unit, so characters above 0xFFFF are compared as they are,
// without case folding.
char32_t Lower(char32_t c)
{
    return c < 0x10000 ? LowerUnit(static_cast<char16_t>(c)) : c;
}

char32_t Upper(char32_t c)
{
    return c < 0x10000 ? UpperUnit(static_cast<char16_t>(c)) : c;
}

// Shared by "." and the multiline anchors. Each character counts by itself, so in multiline mode
// "$" also matches between the two halves of "\r\n".
bool IsLineEnd(char32_t c)
{
    return c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029;
}

// The same characters as the \w set in ClassEscape; the two must stay in step, or \b would
// disagree with \w about where a word ends.
bool IsWordChar(char32_t c)
{
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9') || c == U'_';
}

// Needs ranges sorted and disjoint, as Merged leaves them. The search finds the first range that
// begins after c, so the range just before it is the single one that can hold c. An empty list
// holds nothing.
bool InRanges(const Ranges& ranges, char32_t c)
{
    const auto after = std::upper_bound(ranges.begin(), ranges.end(), c,
                                        [](char32_t x, const std::pair<char32_t, char32_t>& r) { return x < r.first; });
    return after != ranges.begin() && c <= std::prev(after)->second;
}

// Sorts the ranges and joins those that overlap or touch, which InRanges and Complement rely on.
Ranges Merged(Ranges ranges)
{
    std::sort(ranges.begin(), ranges.end());
    Ranges merged;
    for (const auto& range : ranges) {
        // The + 1 joins neighbours as well: a-c and d-f become a-f.
        if (!merged.empty() && range.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    return merged;
}

// Walks the gaps between the merged ranges, next being the first character not yet covered. For
// 0-9 it gives 0 to "/" and ":" to 0x10FFFF.
Ranges Complement(const Ranges& ranges)
{
    Ranges out;
    char32_t next = 0;
    for (const auto& range : Merged(ranges)) {
        if (range.first > next)
            out.emplace_back(next, range.first - 1);
        next = range.second + 1;
    }
    // A range that reaches 0x10FFFF leaves next one above it, and then there is no last gap to
    // add.
    if (next <= 0x10FFFF)
        out.emplace_back(next, 0x10FFFF);
    return out;
}

// \d, \w, \s and their complements.
bool ClassEscape(char32_t letter, Ranges& ranges)
{
    static const Ranges digits = {{U'0', U'9'}};
    static const Ranges word = {{U'0', U'9'}, {U'A', U'Z'}, {U'_', U'_'}, {U'a', U'z'}};
    static const Ranges space = {{9, 13},         {32, 32},         {0xA0, 0xA0},     {0x1680, 0x1680},
                                 {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F}, {0x205F, 0x205F},
                                 {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};
    const Ranges* set = nullptr;
    switch (Lower(letter)) {
    case U'd':
        set = &digits;
        break;
    case U'w':
        set = &word;
        break;
    case U's':
        set = &space;
        break;
    default:
        return false;
    }
    // The lookup above ignored case; here the case decides. Capitals sort before U'a', so \D, \W
    // and \S add the complement. The ranges are appended unsorted, and ClassNode merges them
    // later.
    const Ranges add = letter >= U'a' ? *set : Complement(*set);
    ranges.insert(ranges.end(), add.begin(), add.end());
    return true;
}

// A parsed pattern: a leaf is one instruction of the machine, a character
// or an assertion.
struct Node {
    // A non-capturing group has no kind of its own, as Atom returns its contents directly. An
    // empty alternative is a kSequence without children.
    enum Kind : std::uint8_t { kLeaf, kGroup, kLook, kSequence, kAlternatives, kRepeat };
    Kind kind = kSequence;
    std::uint8_t op = 0;     // of a leaf
    std::uint32_t value = 0; // a leaf's a, a group's number; 1 for a negative look-ahead
    std::uint32_t flag = 0;  // a leaf's b
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    bool greedy = true;
    std::vector<Node> children;
};

Node Leaf(std::uint8_t op, std::uint32_t value = 0, std::uint32_t flag = 0)
{
    Node node;
    node.kind = Node::kLeaf;
    node.op = op;
    node.value = value;
    node.flag = flag;
    return node;
}

Node Branch(Node::Kind kind, std::uint32_t value = 0)
{
    Node node;
    node.kind = kind;
    node.value = value;
    return node;
}

// Being noreturn matters to the callers: Atom's case for "*", "+" and "?" would otherwise run on
// into the one for "{".
[[noreturn]] void Bad()
{
    Raise(kErrRegExpSyntax);
}

// Recursive descent over the pattern with at_ as the one cursor. Disjunction calls Alternative,
// which calls Term, which calls Atom, which comes back to Disjunction for parentheses. Syntax
// errors leave by Bad(). Class ranges go straight into the program's own list, and leaves refer to
// them by index.
class Parser {
public:
    Parser(std::u32string_view pattern, bool ignoreCase, std::vector<Ranges>& classes)
        : p_(pattern), ignoreCase_(ignoreCase), classes_(classes)
    {
        // Back-references may name groups that open later.
        bool inClass = false;
        // Counts capturing groups ahead of the parse, skipping escaped characters and the insides
        // of classes. It has to agree with what Atom numbers: in "(a)[(]\((?:b)" the count is 1.
        for (std::size_t i = 0; i < p_.size(); ++i) {
            if (p_[i] == U'\\')
                ++i;
            else if (p_[i] == U'[')
                inClass = true;
            else if (p_[i] == U']')
                inClass = false;
            else if (!inClass && p_[i] == U'(' && (i + 1 == p_.size() || p_[i + 1] != U'?'))
                ++totalGroups_;
        }
    }

    Node Parse()
    {
        // Disjunction returns at the end of the pattern or at a ")" it did not open, so unread
        // text here means a stray parenthesis.
        Node node = Disjunction(0);
        // A ')' that opens nothing; a back-reference past the groups the
        // count ahead promised.
        if (at_ != p_.size() || lastBackref_ > groups_)
            Bad();
        return node;
    }
    // Final once Parse has returned, since groups are numbered as their parentheses open.
    std::uint32_t Groups() const { return groups_; }

private:
    bool More() const { return at_ < p_.size(); }
    bool Next(char32_t c) const { return More() && p_[at_] == c; }
    bool Eat(char32_t c)
    {
        if (!Next(c))
            return false;
        ++at_;
        return true;
    }

    // The depth grows by one for each enclosing parenthesis, look-aheads included. Depth 100 is
    // still accepted and 101 raises. A lone alternative comes back without a kAlternatives node
    // around it.
    Node Disjunction(int depth)
    {
        if (depth > kMaxDepth)
            Raise(kErrOutOfStack);
        Node first = Alternative(depth);
        if (!Next(U'|'))
            return first;
        Node node = Branch(Node::kAlternatives);
        node.children.push_back(std::move(first));
        while (Eat(U'|'))
            node.children.push_back(Alternative(depth));
        return node;
    }

    // Reads terms up to a "|" or ")" and leaves that character for the caller. An empty
    // alternative is valid and matches the empty string.
    Node Alternative(int depth)
    {
        Node node = Branch(Node::kSequence);
        while (More() && p_[at_] != U'|' && p_[at_] != U')')
            node.children.push_back(Term(depth));
        // Unwrapping a single term lets Compiler::Repeat see the bare character in "(?:a)*" and
        // use the cheaper kRun.
        if (node.children.size() == 1)
            return std::move(node.children.front());
        return node;
    }

    // Anchors and word edges return before Quantified, so in "^*" the star comes up as an atom of
    // its own and is a syntax error. A look-ahead goes through Atom and can be repeated.
    Node Term(int depth)
    {
        if (Eat(U'^'))
            return Leaf(kLineStart);
        if (Eat(U'$'))
            return Leaf(kLineEnd);
        if (Next(U'\\') && at_ + 1 < p_.size() && (p_[at_ + 1] == U'b' || p_[at_ + 1] == U'B')) {
            at_ += 2;
            return Leaf(p_[at_ - 1] == U'b' ? kWordEdge : kNotWordEdge);
        }
        return Quantified(Atom(depth));
    }

    // Needs at least one character left, which the loop in Alternative checks before calling Term.
    Node Atom(int depth)
    {
        const char32_t c = p_[at_++];
        switch (c) {
        case U'.':
            return Leaf(kAny);
        case U'(': {
            Node node;
            if (Eat(U'?')) {
                if (Eat(U':')) {
                    node = Disjunction(depth + 1);
                } else if (Next(U'=') || Next(U'!')) {
                    // The "=" or "!" is consumed here, and the node's value records which one it
                    // was.
                    node = Branch(Node::kLook, p_[at_++] == U'!' ? 1 : 0);
                    node.children.push_back(Disjunction(depth + 1));
                } else {
                    Bad();
                }
            } else {
                // The number is taken before the contents are parsed, so groups count by opening
                // parenthesis: in "((a)b)" the outer one is 1 and the inner one 2. Number 0 is
                // left for the whole match.
                node = Branch(Node::kGroup, ++groups_);
                node.children.push_back(Disjunction(depth + 1));
            }
            if (!Eat(U')'))
                Bad();
            return node;
        }
        case U'[':
            return Class();
        case U'\\':
            return AtomEscape();
        case U'*':
        case U'+':
        case U'?':
            Bad(); // nothing to repeat
        case U'{': {
            // A brace that reads as a count has nothing to repeat; any
            // other stands for itself.
            --at_;
            std::uint32_t min = 0, max = 0;
            if (Count(min, max))
                Bad();
            ++at_;
            return Char(c);
        }
        default:
            return Char(c);
        }
    }

    // Under ignoreCase the pattern's character is lowered once here, so the matcher has only the
    // subject's character to lower.
    Node Char(char32_t c) const { return Leaf(kChar, ignoreCase_ ? Lower(c) : c); }

    // Caps at kInfinite - 1 instead of wrapping round, so a very long digit string stays a large
    // finite count, or a group number too high to exist.
    std::uint32_t Number()
    {
        std::uint64_t n = 0;
        while (More() && p_[at_] >= U'0' && p_[at_] <= U'9')
            n = std::min<std::uint64_t>(n * 10 + (p_[at_++] - U'0'), kInfinite - 1);
        return static_cast<std::uint32_t>(n);
    }

    // {n}, {n,} or {n,m} at the brace; at_ moves past it only when it is one.
    bool Count(std::uint32_t& min, std::uint32_t& max)
    {
        const std::size_t start = at_;
        if (!Eat(U'{') || !More() || p_[at_] < U'0' || p_[at_] > U'9') {
            at_ = start;
            return false;
        }
        min = max = Number();
        // "{3}" leaves min and max at 3, "{3,}" lifts max to kInfinite, and "{3,5}" reads the
        // second number.
        if (Eat(U',')) {
            max = kInfinite;
            if (More() && p_[at_] >= U'0' && p_[at_] <= U'9')
                max = Number();
        }
        if (!Eat(U'}')) {
            at_ = start;
            return false;
        }
        return true;
    }

    // Wraps the atom in a repeat when a quantifier follows. A brace that is no count, as in "a{x",
    // leaves the atom alone, and the brace is read next as an ordinary character.
    Node Quantified(Node atom)
    {
        std::uint32_t min = 0, max = 0;
        if (Eat(U'*'))
            max = kInfinite;
        else if (Eat(U'+'))
            min = 1, max = kInfinite;
        else if (Eat(U'?'))
            max = 1;
        else if (!Count(min, max))
            return atom;
        // "{3,2}" is a syntax error; equal bounds are fine.
        if (max < min)
            Bad();
        Node node = Branch(Node::kRepeat);
        node.min = min;
        node.max = max;
        // A "?" straight after the quantifier makes it lazy: "a+?" takes as few characters as it
        // can.
        node.greedy = !Eat(U'?');
        node.children.push_back(std::move(atom));
        return node;
    }

    // Up to three octal digits, the value at most 0377.
    char32_t Octal()
    {
        char32_t value = 0;
        for (int i = 0; i < 3 && More() && p_[at_] >= U'0' && p_[at_] <= U'7'; ++i) {
            const char32_t next = value * 8 + (p_[at_] - U'0');
            // A digit that would lift the value above 255 stays in the pattern as a literal:
            // "\400" gives 040, which is 32, followed by the character "0".
            if (next > 0377)
                break;
            value = next;
            ++at_;
        }
        return value;
    }

    // Reads exactly this many hex digits or nothing. On failure neither at_ nor value changes, so
    // "\x4G" becomes the letter "x" followed by the text "4G".
    bool Hex(int digits, char32_t& value)
    {
        if (at_ + digits > p_.size())
            return false;
        char32_t v = 0;
        for (int i = 0; i < digits; ++i) {
            const char32_t h = p_[at_ + i];
            const int d = h >= U'0' && h <= U'9'   ? static_cast<int>(h - U'0')
                          : h >= U'a' && h <= U'f' ? static_cast<int>(h - U'a' + 10)
                          : h >= U'A' && h <= U'F' ? static_cast<int>(h - U'A' + 10)
                                                   : -1;
            if (d < 0)
                return false;
            v = v * 16 + static_cast<char32_t>(d);
        }
        at_ += digits;
        value = v;
        return true;
    }

    // The character an escape stands for, at the letter after the
    // backslash; digits are octal.
    char32_t CharacterEscape()
    {
        // Callers have already checked that a character follows the backslash.
        const char32_t c = p_[at_++];
        char32_t value = 0;
        switch (c) {
        case U'n':
            return U'\n';
        case U'r':
            return U'\r';
        case U't':
            return U'\t';
        case U'f':
            return U'\f';
        case U'v':
            return U'\v';
        case U'c':
            // The letter's case does not matter: "A" is 65 and "a" is 97, and both leave 1 after %
            // 32.
            if (More() && ((p_[at_] >= U'a' && p_[at_] <= U'z') || (p_[at_] >= U'A' && p_[at_] <= U'Z')))
                return p_[at_++] % 32;
            // Steps back so that "c" is read again as the next character, after the backslash
            // returned here.
            --at_; // a backslash followed by "c"
            return U'\\';
        case U'x':
            return Hex(2, value) ? value : U'x';
        case U'u':
            return Hex(4, value) ? value : U'u';
        default:
            if (c >= U'0' && c <= U'7') {
                --at_;
                return Octal();
            }
            return c;
        }
    }

    Node AtomEscape()
    {
        if (!More())
            Bad(); // a pattern that ends in a backslash
        const char32_t c = p_[at_];
        Ranges ranges;
        // Tried first, so \d, \w and \s become classes in their own right, not negated here
        // because the capital forms have already been complemented.
        if (ClassEscape(c, ranges)) {
            ++at_;
            return ClassNode(std::move(ranges), false);
        }
        if (c >= U'1' && c <= U'9') {
            const std::size_t start = at_;
            const std::uint32_t group = Number();
            // Compared with the groups of the whole pattern, so a reference may come before its
            // group. With one group in the pattern, "\1" refers back, while "\10" is no reference
            // and is read again as octal 010, the character 8.
            if (group <= totalGroups_) {
                lastBackref_ = std::max(lastBackref_, group);
                return Leaf(kBackref, group);
            }
            // Takes back the digits, since as octal they may end at a different place. 8 and 9 are
            // not octal digits, so "\8" stands for the character "8".
            at_ = start;
            if (c >= U'8') {
                ++at_;
                return Char(c);
            }
        }
        return Char(CharacterEscape());
    }

    // One member of a class: a character, or false and ranges grown by a
    // class escape.
    bool ClassAtom(char32_t& c, Ranges& ranges)
    {
        if (!More())
            Bad(); // a class never closed
        c = p_[at_++];
        if (c != U'\\')
            return true;
        if (!More())
            Bad();
        // After a class escape c still holds the backslash; the false result tells Class not to
        // use it.
        if (ClassEscape(p_[at_], ranges)) {
            ++at_;
            return false;
        }
        // Inside a class \b is a backspace; outside one, Term has already taken it as a word edge.
        if (p_[at_] == U'b') {
            ++at_;
            c = U'\b';
            return true;
        }
        c = CharacterEscape();
        return true;
    }

    // Reads members until the closing bracket. A "]" straight after the opening closes an empty
    // class: "[]" matches no character, and "[^]" matches every one, line ends included.
    Node Class()
    {
        const bool negated = Eat(U'^');
        Ranges ranges;
        while (!Eat(U']')) {
            char32_t first = 0;
            const bool single = ClassAtom(first, ranges);
            // A dash with no right-hand end is not a range. In "[a-]" the "a" is added alone and
            // the next round reads the dash as a member.
            if (!Next(U'-') || at_ + 1 >= p_.size() || p_[at_ + 1] == U']') {
                if (single)
                    ranges.emplace_back(first, first);
                continue;
            }
            ++at_;
            char32_t last = 0;
            const bool singleLast = ClassAtom(last, ranges);
            if (single && singleLast) {
                // A range written backwards, such as "[z-a]", is a syntax error; "[a-a]" is a
                // single character.
                if (last < first)
                    Bad();
                ranges.emplace_back(first, last);
            } else {
                // A class escape at either end: the dash stands for itself.
                ranges.emplace_back(U'-', U'-');
                if (single)
                    ranges.emplace_back(first, first);
                if (singleLast)
                    ranges.emplace_back(last, last);
            }
        }
        return ClassNode(std::move(ranges), negated);
    }

    // Merges the ranges before storing them, which InRanges depends on. Negation stays a flag on
    // the leaf, so it can be applied after any case-insensitive tests.
    Node ClassNode(Ranges ranges, bool negated)
    {
        classes_.push_back(Merged(std::move(ranges)));
        return Leaf(kClass, static_cast<std::uint32_t>(classes_.size() - 1), negated ? 1 : 0);
    }

    std::u32string_view p_;
    std::size_t at_ = 0;
    bool ignoreCase_;
    // Belongs to the program being built; a kClass leaf's value is an index into it, so entries
    // must not be moved or removed.
    std::vector<Ranges>& classes_;
    std::uint32_t groups_ = 0;
    std::uint32_t totalGroups_ = 0;
    // The highest group number referred to; Parse compares it with the groups actually opened.
    std::uint32_t lastBackref_ = 0;
};

// Appends instructions in the order they run. Forward targets are not known when a jump is
// written, so it is added first and patched through its index once the code behind it exists. An
// index stays good when the vector grows, where a reference would not.
class Compiler {
public:
    Compiler(std::vector<RegExpProgram::Inst>& code, std::uint32_t& loops) : code_(code), loops_(loops) {}

    void Emit(const Node& node)
    {
        switch (node.kind) {
        case Node::kLeaf:
            Add(node.op, node.value, node.flag);
            break;
        case Node::kGroup:
            // Group n keeps its start in slot 2n and its end in slot 2n + 1. Slots 0 and 1 get no
            // kSave; Search fills them itself.
            Add(kSave, 2 * node.value);
            Emit(node.children.front());
            Add(kSave, 2 * node.value + 1);
            break;
        case Node::kLook: {
            const std::size_t look = Add(kLook, node.value);
            Emit(node.children.front());
            Add(kLookEnd);
            code_[look].b = Here();
            break;
        }
        case Node::kSequence:
            for (const Node& child : node.children)
                Emit(child);
            break;
        case Node::kAlternatives: {
            std::vector<std::size_t> jumps;
            for (std::size_t i = 0; i + 1 < node.children.size(); ++i) {
                // Here() is read before the split is added, so + 1 names the instruction after it.
                // "a|b" becomes 0: split 1, 3; 1: a; 2: jump 4; 3: b; and the code goes on at 4.
                // Alternatives are thus tried from left to right.
                const std::size_t split = Add(kSplit, Here() + 1);
                Emit(node.children[i]);
                jumps.push_back(Add(kJump));
                code_[split].b = Here();
            }
            Emit(node.children.back());
            for (const std::size_t jump : jumps)
                code_[jump].a = Here();
            break;
        }
        case Node::kRepeat:
            Repeat(node);
            break;
        }
    }

private:
    std::uint32_t Here() const { return static_cast<std::uint32_t>(code_.size()); }

    std::size_t Add(std::uint8_t op, std::uint32_t a = 0, std::uint32_t b = 0)
    {
        RegExpProgram::Inst inst;
        inst.op = op;
        inst.a = a;
        inst.b = b;
        code_.push_back(inst);
        return code_.size() - 1;
    }

    void Repeat(const Node& node)
    {
        const Node& body = node.children.front();
        // Emits nothing for "{0}", so groups inside it stay unset, and a back-reference to one
        // matches the empty string.
        if (node.max == 0)
            return;
        if (node.min == 1 && node.max == 1) {
            Emit(body);
            return;
        }
        // These bodies match exactly one character and capture nothing, so the matcher can count a
        // run without going through the loop instructions. The atom must directly follow kRun,
        // which reads it at pc + 1 and continues at pc + 2.
        if (body.kind == Node::kLeaf && (body.op == kChar || body.op == kAny || body.op == kClass)) {
            // One character at a time: the run's length is one choice, not
            // one per character.
            const std::size_t run = Add(kRun);
            code_[run].min = node.min;
            code_[run].max = node.max;
            code_[run].greedy = node.greedy;
            Emit(body);
            return;
        }
        // Each loop has its own register, so nested loops do not disturb each other's count or
        // iteration start. "(ab)*" becomes 0: start; 1: loop, exit 8; 2: iteration; 3: save 2; 4:
        // a; 5: b; 6: save 3; 7: end, back to 1.
        const std::uint32_t reg = loops_++;
        Add(kRepStart, reg);
        const std::size_t loop = Add(kRepLoop, reg);
        code_[loop].min = node.min;
        code_[loop].max = node.max;
        code_[loop].greedy = node.greedy;
        // Each iteration starts with the body's groups unset.
        const std::size_t iter = Add(kRepIter, reg);
        // With no group in the body this stays at kInfinite, above any group number, and the
        // machine clears nothing.
        code_[iter].min = kInfinite;
        GroupsIn(body, code_[iter].min, code_[iter].max);
        Emit(body);
        code_[Add(kRepEnd, reg, static_cast<std::uint32_t>(loop))].min = node.min;
        code_[loop].b = Here();
    }

    // Groups are numbered in the order they open, so those inside a body are consecutive and the
    // lowest and highest describe them all.
    static void GroupsIn(const Node& node, std::uint32_t& first, std::uint32_t& last)
    {
        if (node.kind == Node::kGroup) {
            first = std::min(first, node.value);
            last = std::max(last, node.value);
        }
        for (const Node& child : node.children)
            GroupsIn(child, first, last);
    }

    std::vector<RegExpProgram::Inst>& code_;
    std::uint32_t& loops_;
};

} // namespace

// The parser must finish before the compiler starts, as one fills classes_ and the other code_
// from the finished tree. A bad pattern raises out of here.
RegExpProgram::RegExpProgram(std::u32string_view pattern, bool ignoreCase, bool multiline)
    : ignoreCase_(ignoreCase), multiline_(multiline)
{
    Parser parser(pattern, ignoreCase, classes_);
    const Node root = parser.Parse();
    groups_ = parser.Groups();
    Compiler(code_, loops_).Emit(root);
    Inst match;
    match.op = kMatch;
    code_.push_back(match);
}

// Counts reserved capacity, not just the elements in use, because that is the memory held.
std::size_t RegExpProgram::Bytes() const
{
    std::size_t bytes = sizeof(*this) + code_.capacity() * sizeof(Inst) + classes_.capacity() * sizeof(classes_[0]);
    for (const auto& ranges : classes_)
        bytes += ranges.capacity() * sizeof(ranges[0]);
    return bytes;
}

// Two capture slots per group and two more for the whole match; counts and starts have one entry
// per loop register.
RegExpMatcher::RegExpMatcher(const RegExpProgram& program, std::u32string_view subject, std::function<void()> tick)
    : program_(program), subject_(subject), tick_(std::move(tick)), captures_(2 * (program.groups_ + 1)),
      counts_(program.loops_), starts_(program.loops_)
{
}

// Adds to the step count and calls tick_ when the next mark is reached. The mark is moved before
// the call and measured from the present count, so one large amount of work causes a single call.
void RegExpMatcher::Work(std::uint64_t steps)
{
    steps_ += steps;
    if (steps_ >= nextTick_) {
        nextTick_ = steps_ + RegExpProgram::kTickSteps;
        if (tick_)
            tick_();
    }
}

// For loops over characters, called with an index that rises from 0. It passes work on once per
// kTickSteps characters, which keeps the inner loop cheap while a long run still reports.
void RegExpMatcher::Tick(std::uint32_t done)
{
    if (done % RegExpProgram::kTickSteps == RegExpProgram::kTickSteps - 1)
        Work(RegExpProgram::kTickSteps);
}

// The limit turns a pattern that leaves too many choices into a script error before the stack
// grows further.
void RegExpMatcher::Push(std::uint32_t kind, std::uint32_t a, std::uint32_t b, std::uint32_t c)
{
    if (stack_.size() >= kMaxStack)
        Raise(kErrOutOfStack);
    stack_.push_back({kind, a, b, c});
}

bool RegExpMatcher::Same(char32_t a, char32_t b) const
{
    return a == b || (program_.ignoreCase_ && Lower(a) == Lower(b));
}

// Tests one character against kChar, kAny or kClass; the default branch takes inst.a as a class
// index, so no other op may come here.
bool RegExpMatcher::Atom(const RegExpProgram::Inst& inst, char32_t c) const
{
    switch (inst.op) {
    case kChar:
        return c == inst.a || (program_.ignoreCase_ && Lower(c) == inst.a);
    case kAny:
        return !IsLineEnd(c);
    default: {
        const Ranges& ranges = program_.classes_[inst.a];
        // Stored ranges keep the case they were written in, so the character is tried as it is,
        // lowered and raised. Negation comes last: with case ignored, "[^a]" rejects "A" as well.
        const bool in = InRanges(ranges, c) ||
                        (program_.ignoreCase_ && (InRanges(ranges, Lower(c)) || InRanges(ranges, Upper(c))));
        return in != (inst.b != 0);
    }
    }
}

// Positions outside the subject count as non-word characters, which makes the start and end of the
// text possible word edges.
bool RegExpMatcher::IsWord(std::size_t at) const
{
    return at < subject_.size() && IsWordChar(subject_[at]);
}

bool RegExpMatcher::Search(std::size_t from, std::vector<std::uint32_t>& captures)
{
    // Runs up to and including the end of the subject, so a pattern that can match nothing finds
    // an empty match there. A from past the end finds nothing.
    for (std::size_t start = from; start <= subject_.size(); ++start) {
        // Each start begins with unset captures. The stack is cleared too, as a successful Run
        // leaves its unused choices behind. Loop registers need no reset, because kRepStart and
        // kRepIter write them before they are read.
        std::fill(captures_.begin(), captures_.end(), RegExpProgram::kUnset);
        stack_.clear();
        Work(1);
        std::uint32_t end = 0;
        if (Run(0, static_cast<std::uint32_t>(start), end)) {
            captures_[0] = static_cast<std::uint32_t>(start);
            captures_[1] = end;
            // The caller's vector is written only on success.
            captures = captures_;
            return true;
        }
    }
    return false;
}

// Pops entries down to the newest place where matching can resume and sets pc and pos from it.
// Undo records are applied newest first, so the oldest value is the one left in place. Entries at
// or below base belong to an outer Run and are not touched.
bool RegExpMatcher::Backtrack(std::size_t base, std::uint32_t& pc, std::uint32_t& pos)
{
    while (stack_.size() > base) {
        Work(1);
        Entry& top = stack_.back();
        // Copied because pop_back() ends the life of what top refers to; top itself serves for
        // changing an entry that stays on the stack.
        const Entry entry = top;
        switch (entry.kind) {
        case kChoice:
            stack_.pop_back();
            pc = entry.a;
            pos = entry.b;
            return true;
        case kSlot:
            captures_[entry.a] = entry.b;
            break;
        case kCount:
            counts_[entry.a] = entry.b;
            break;
        case kStart:
            starts_[entry.a] = entry.b;
            break;
        case kRunBack:
            // The greedy run gives back one character.
            pc = entry.a;
            pos = entry.c - 1;
            // At the shortest allowed end there is nothing more to give back, so the entry goes.
            // "a{1,3}" on "aaaa" first ends at 3, then at 2, then at 1, where it is dropped.
            if (pos == entry.b)
                stack_.pop_back();
            else
                top.c = pos;
            return true;
        case kLazyRun:
            // The lazy run takes one more character, if it can.
            if (entry.b < subject_.size() && Atom(program_.code_[entry.a + 1], subject_[entry.b])) {
                pc = entry.a + 2;
                pos = entry.b + 1;
                // This was the last character the run may take. Otherwise the entry stays, with a
                // longer end and one fewer to go.
                if (entry.c == 1)
                    stack_.pop_back();
                else
                    top.b = pos, top.c = entry.c - 1;
                return true;
            }
            break;
        }
        stack_.pop_back();
    }
    return false;
}

// Executes code from pc until kMatch or kLookEnd and puts the position reached in end. On failure
// its own entries have been popped and their changes undone; on success they stay on the stack for
// the caller to deal with.
bool RegExpMatcher::Run(std::uint32_t pc, std::uint32_t pos, std::uint32_t& end)
{
    const std::size_t base = stack_.size();
    const auto& code = program_.code_;
    const auto size = static_cast<std::uint32_t>(subject_.size());
    for (;;) {
        Work(1);
        const RegExpProgram::Inst& inst = code[pc];
        bool ok = true;
        switch (inst.op) {
        case kChar:
        case kAny:
        case kClass:
            // Both counters move even on a mismatch, which does no harm: Backtrack replaces them,
            // or Run returns false.
            ok = pos < size && Atom(inst, subject_[pos]);
            ++pos;
            ++pc;
            break;
        case kLineStart:
            // The test for position 0 comes first, so the character before is read only when there
            // is one; kLineEnd guards the end of the subject in the same way.
            ok = pos == 0 || (program_.multiline_ && IsLineEnd(subject_[pos - 1]));
            ++pc;
            break;
        case kLineEnd:
            ok = pos == size || (program_.multiline_ && IsLineEnd(subject_[pos]));
            ++pc;
            break;
        case kWordEdge:
        case kNotWordEdge:
            // At position 0, pos - 1 wraps to the largest 32-bit value, which IsWord sees as
            // outside the subject. An edge lies where the two sides differ.
            ok = (IsWord(pos - 1) != IsWord(pos)) == (inst.op == kWordEdge);
            ++pc;
            break;
        case kSave:
            // The old value is pushed before it is overwritten, so a failing path gets back the
            // capture it had.
            Push(kSlot, inst.a, captures_[inst.a]);
            captures_[inst.a] = pos;
            ++pc;
            break;
        case kSplit:
            Push(kChoice, inst.b, pos);
            pc = inst.a;
            break;
        case kJump:
            pc = inst.a;
            break;
        case kBackref: {
            const std::uint32_t from = captures_[2 * inst.a];
            const std::uint32_t to = captures_[2 * inst.a + 1];
            // A group that is unset, still open or empty matches the empty string, so the position
            // does not move.
            if (from != RegExpProgram::kUnset && to != RegExpProgram::kUnset && to > from) {
                const std::uint32_t length = to - from;
                // Checked before the loop so that it cannot read past the end. pos is at most size
                // here, so the subtraction does not wrap.
                ok = size - pos >= length;
                for (std::uint32_t i = 0; ok && i < length; ++i) {
                    ok = Same(subject_[pos + i], subject_[from + i]);
                    Tick(i);
                }
                pos += length;
            }
            ++pc;
            break;
        }
        case kLook: {
            // The body runs on its own; its choices go when it is done, as
            // nothing backtracks into a look-ahead.
            const std::size_t saved = lookSaves_.size();
            lookSaves_.insert(lookSaves_.end(), captures_.begin(), captures_.end());
            const std::size_t stackAt = stack_.size();
            std::uint32_t ignored = 0;
            const bool found = Run(pc + 1, pos, ignored);
            // Drops the body's undo records along with its choices, so its captures have to be
            // dealt with by hand below. Its loop registers need no such care: kRepStart sets a
            // loop's count afresh whenever the loop is entered.
            stack_.resize(stackAt);
            if (inst.a != 0) {
                // A negative look-ahead leaves no captures behind, even when its body matched.
                std::copy(lookSaves_.begin() + static_cast<std::ptrdiff_t>(saved), lookSaves_.end(),
                          captures_.begin());
                ok = !found;
            } else {
                ok = found;
                // What the body captured stays, undone when the path fails.
                for (std::size_t i = 0; found && i < captures_.size(); ++i)
                    if (captures_[i] != lookSaves_[saved + i])
                        Push(kSlot, static_cast<std::uint32_t>(i), lookSaves_[saved + i]);
            }
            lookSaves_.resize(saved);
            pc = inst.b;
            break;
        }
        case kLookEnd:
        case kMatch:
            end = pos;
            return true;
        case kRepStart:
            // An inner loop is entered again for each round of the outer one, so its old count
            // must come back if the path returns to an earlier round.
            Push(kCount, inst.a, counts_[inst.a]);
            counts_[inst.a] = 0;
            ++pc;
            break;
        case kRepLoop: {
            const std::uint32_t count = counts_[inst.a];
            // Required iterations go ahead without leaving a choice; the exit becomes possible
            // once min is reached.
            if (count < inst.min) {
                ++pc;
            } else if (count >= inst.max) {
                pc = inst.b;
            } else if (inst.greedy) {
                // Greedy tries the body and keeps the exit for later; lazy does the reverse. With
                // max at kInfinite the limit above does not end the loop.
                Push(kChoice, inst.b, pos);
                ++pc;
            } else {
                Push(kChoice, pc + 1, pos);
                pc = inst.b;
            }
            break;
        }
        case kRepIter:
            Push(kStart, inst.a, starts_[inst.a]);
            starts_[inst.a] = pos;
            // Unsets what the round before captured: "(?:(a)|b)*" on "ab" ends with group 1 unset.
            // Only slots that are set cost an undo record.
            for (std::uint32_t slot = 2 * inst.min; inst.min <= inst.max && slot <= 2 * inst.max + 1; ++slot) {
                if (captures_[slot] != RegExpProgram::kUnset) {
                    Push(kSlot, slot, captures_[slot]);
                    captures_[slot] = RegExpProgram::kUnset;
                }
            }
            ++pc;
            break;
        case kRepEnd:
            // An optional iteration that matched nothing ends the loop's
            // path: it would repeat for ever.
            if (counts_[inst.a] >= inst.min && pos == starts_[inst.a]) {
                ok = false;
                break;
            }
            Push(kCount, inst.a, counts_[inst.a]);
            ++counts_[inst.a];
            pc = inst.b;
            break;
        case kRun: {
            const RegExpProgram::Inst& atom = code[pc + 1];
            // A greedy run takes as much as it may at once and gives back later; a lazy one takes
            // the minimum and grows on demand.
            const std::uint32_t limit = inst.greedy ? inst.max : inst.min;
            std::uint32_t taken = 0;
            while (taken < limit && pos + taken < size && Atom(atom, subject_[pos + taken]))
                Tick(taken++);
            // Reports the characters left over after Tick's full batches.
            Work(taken % RegExpProgram::kTickSteps);
            if (taken < inst.min) {
                ok = false;
                break;
            }
            // An entry is pushed only when another length is possible. "a{1,3}?" takes one
            // character and records that two more may follow.
            if (inst.greedy && taken > inst.min)
                Push(kRunBack, pc + 2, pos + inst.min, pos + taken);
            else if (!inst.greedy && inst.max > inst.min)
                Push(kLazyRun, pc, pos + taken, inst.max == kInfinite ? kInfinite : inst.max - inst.min);
            pos += taken;
            pc += 2;
            break;
        }
        }
        // Every failed step ends here: either an older choice supplies a new pc and pos and the
        // loop goes on, or none is left above base.
        if (!ok && !Backtrack(base, pc, pos))
            return false;
    }
}

// Joins surrogate pairs so that "." and classes see one character: D83D DE00 becomes 0x1F600. A
// surrogate without its partner is kept as a character of its own. Positions in the result are
// therefore not UTF-16 offsets.
std::u32string CodePoints(const std::string& text)
{
    const std::u16string units = ToUtf16(text);
    std::u32string points;
    points.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t code = units[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
        points.push_back(code);
    }
    return points;
}

// The reverse of CodePoints, by way of UTF-16: 0x1F600 less 0x10000 is 0xF600, whose upper bits
// give D83D and lower ten bits DE00.
std::string Utf8Text(std::u32string_view points)
{
    std::u16string units;
    units.reserve(points.size());
    for (const char32_t code : points) {
        if (code >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code));
        }
    }
    return FromUtf16(units);
}

// Fills in "$$", "$&", "$`", "$'" and group references from one match. captures must have the
// layout Search produces, with the whole match in slots 0 and 1.
std::u32string ExpandReplacement(std::u32string_view with, std::u32string_view subject,
                                 const std::vector<std::uint32_t>& captures)
{
    const std::size_t groups = captures.size() / 2 - 1;
    // A group that took no part in the match yields empty text.
    auto part = [&](std::size_t from, std::size_t to) {
        return from == RegExpProgram::kUnset || to == RegExpProgram::kUnset ? std::u32string_view()
                                                                           : subject.substr(from, to - from);
    };
    auto digit = [&](std::size_t at) { return at < with.size() && with[at] >= U'0' && with[at] <= U'9'; };
    std::u32string out;
    for (std::size_t i = 0; i < with.size(); ++i) {
        // A dollar at the very end has nothing to introduce and is copied as it is.
        if (with[i] != U'$' || i + 1 == with.size()) {
            out.push_back(with[i]);
            continue;
        }
        const char32_t next = with[i + 1];
        std::size_t group = 0;
        if (next == U'$') {
            out.push_back(U'$');
        } else if (next == U'&') {
            out += part(captures[0], captures[1]);
        } else if (next == U'`') {
            out += part(0, captures[0]);
        } else if (next == U'\'') {
            out += part(captures[1], subject.size());
        } else if (digit(i + 1) && digit(i + 2) && (group = (next - U'0') * 10 + (with[i + 2] - U'0')) >= 1 &&
                   group <= groups) {
            out += part(captures[2 * group], captures[2 * group + 1]);
            // Skips the second digit; the increment at the end of the loop body skips the first.
            ++i;
        } else if (digit(i + 1) && (group = next - U'0') >= 1 && group <= groups) {
            out += part(captures[2 * group], captures[2 * group + 1]);
        } else {
            // Not a reference, such as "$0" or a group number that does not exist: the dollar is
            // kept, and the next round copies what follows it.
            out.push_back(U'$');
            continue;
        }
        ++i;
    }
    return out;
}

} // namespace kx::KxScript::vbs
