/*
 * Turns script text into a syntax tree in two passes. Lex cuts the whole text into tokens first,
 * then Parser walks them by recursive descent: statements and blocks call down into expressions,
 * and each level of operator strength hands over to the next tighter one. Both passes count their
 * memory against the heap's limit through ParseCharge, and the finished tree carries its share
 * away with it. Names are compared by a lower-case copy kept beside the written form. The first
 * error leaves by exception with its number and line, so a caller gets a complete tree or none.
 */
#include "wizard/script/vbs/VbsSyntax.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>

#include "wizard/script/KxScriptEngine.h"
#include "wizard/script/vbs/VbsDate.h"

namespace kx::KxScript::vbs {

// Names are matched without regard to case by comparing this form everywhere. The cast to unsigned
// char is needed because std::tolower is undefined for negative values, which a plain char above
// 127 may be.
std::string LowerName(const std::string& name)
{
    std::string lower = name;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// Frees the tree with a list on the heap instead of recursion. The parser's nesting limit does not
// bound a tree's depth: 1 + 1 + 1 + ... is built by a loop, so 100,000 plus signs give a left side
// 100,000 nodes deep, and default destruction would use stack for every one of them.
Expr::~Expr()
{
    std::vector<ExprPtr> pending;
    // Empties a node of its children before it dies. Every way an Expr can own another Expr must
    // be listed here; a new owning member left out would bring the recursion back.
    auto detach = [&pending](Expr& node) {
        if (node.object)
            pending.push_back(std::move(node.object));
        if (node.right)
            pending.push_back(std::move(node.right));
        for (ExprPtr& arg : node.args)
            if (arg)
                pending.push_back(std::move(arg));
    };
    detach(*this);
    while (!pending.empty()) {
        // The node dies at the end of this turn with its children already moved to the list, so
        // its own destructor finds nothing to do and the calls never go more than one level
        // deeper.
        const ExprPtr node = std::move(pending.back());
        pending.pop_back();
        detach(*node);
    }
}

namespace {

// Compile error numbers of the language.
enum SyntaxNumber : std::int32_t {
    kSynSyntax = 1002,
    kSynExpectedParen = 1005,
    kSynExpectedIdentifier = 1010,
    kSynExpectedEquals = 1011,
    kSynExpectedIf = 1012,
    kSynExpectedTo = 1013,
    kSynExpectedEnd = 1014,
    kSynExpectedFunction = 1015,
    kSynExpectedSub = 1016,
    kSynExpectedThen = 1017,
    kSynExpectedWend = 1018,
    kSynExpectedLoop = 1019,
    kSynExpectedNext = 1020,
    kSynExpectedCase = 1021,
    kSynExpectedSelect = 1022,
    kSynExpectedExpression = 1023,
    kSynExpectedStatement = 1024,
    kSynExpectedEndOfStatement = 1025,
    kSynExpectedWith = 1029,
    kSynUnterminatedString = 1033,
    kSynInvalidExit = 1039,
    kSynNameRedefined = 1041,
    kSynParentheses = 1044,
    kSynExpectedIn = 1046,
    kSynExpectedClass = 1047,
    kSynMustDefineInClass = 1048,
    kSynExpectedLetSetGet = 1049,
    kSynExpectedProperty = 1050,
    kSynTooDeep = 28,
};

// Bounds the recursion of the parser, shared by blocks, brackets, Not and signs through one
// counter. The 100th open level is still accepted and the 101st raises 28. An expression on its
// own takes one level, so 99 brackets around a value fit.
constexpr int kMaxNesting = 100;

// Both a line break and a colon are kEol, so most of the parser need not tell them apart. A
// one-line If must, since a colon continues it and a line break ends it, and it looks at text for
// that.
struct Token {
    enum Kind { kEnd, kEol, kName, kLiteral, kOp };
    Kind kind = kEnd;
    std::string text;  // as written; ":" or "\n" for an end of line
    std::string lower; // names
    Value value;       // literals
    int line = 1;
    bool spaced = false; // blank before it
};

[[noreturn]] void Fail(std::int32_t number, const std::string& text, int line)
{
    throw SyntaxError(number, text, line);
}

// What the parse of one text holds, counted against the heap's limit as it
// grows; every so many pieces the user's Stop is asked for as well, so that
// a text of millions of tokens is neither read past the limit nor beyond
// Stop.
class ParseCharge {
public:
    // Adding is cheap on purpose: the bytes are just summed, and the heap charge and the Stop
    // request are looked at on every 1024th piece. Up to 1023 pieces may thus be uncounted for a
    // while, which is why the end of each pass calls Count or Take.
    void Add(std::size_t bytes)
    {
        bytes_ += bytes;
        if (++pieces_ % 1024 != 0)
            return;
        Count();
        if (ScriptInterrupt::Interrupted())
            Raise(kErrStopped);
    }
    // Counts all that was added; raises "Out of memory".
    void Count() { held_.Resize(bytes_); }
    // Settles the remainder first, then gives the charge away. Meant for the end of a parse, when
    // the result takes over responsibility for the memory.
    HeapCharge Take()
    {
        Count();
        return std::move(held_);
    }

private:
    HeapCharge held_;
    std::size_t bytes_ = 0;
    std::size_t pieces_ = 0;
};

bool IsNameStart(char c)
{
    return std::isalpha(static_cast<unsigned char>(c));
}
// The underscore may continue a name but not begin one, so a free-standing underscore is left for
// the line continuation test in Lex.
bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Reads the text once from left to right. The order of the branches matters: continuation, numbers
// and &H literals are tried before names and operators, which would otherwise take their first
// character. Comments and blanks leave no token, and the list is never empty because two closing
// tokens are always added.
std::vector<Token> Lex(const std::string& text, ParseCharge& charge)
{
    std::vector<Token> tokens;
    int line = 1;
    const std::size_t n = text.size();
    std::size_t i = 0;
    auto push = [&](Token::Kind kind, std::string word) {
        charge.Add(sizeof(Token) + word.size());
        Token token;
        token.kind = kind;
        token.text = std::move(word);
        token.line = line;
        // Looks at the character before i, so it is meaningful when i still stands on the token's
        // first character. Operators are pushed before i moves on for this reason; the parser
        // reads the flag for a dot alone.
        token.spaced = i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t');
        tokens.push_back(std::move(token));
    };
    auto atStatementStart = [&] { return tokens.empty() || tokens.back().kind == Token::kEol; };
    // Stops on the line break without consuming it. A comment therefore still ends its statement,
    // while a continued line steps over the break itself.
    auto skipToLineEnd = [&] {
        while (i < n && text[i] != '\n')
            ++i;
    };
    while (i < n) {
        const char c = text[i];
        // A carriage return followed by a line feed counts as a blank, so the pair gives one end
        // of line and one step of the line number. A carriage return standing alone is handled as
        // a line break by the next branch.
        if (c == ' ' || c == '\t' || (c == '\r' && i + 1 < n && text[i + 1] == '\n')) {
            ++i;
        } else if (c == '\n' || c == '\r') {
            push(Token::kEol, "\n");
            ++line;
            ++i;
        } else if (c == ':') {
            push(Token::kEol, ":");
            ++i;
        } else if (c == '\'') {
            skipToLineEnd();
        } else if (c == '_' && [&] {
                       // The underscore continues the line when nothing but blanks stands between
                       // it and the line's end. In "a_" the underscore belongs to the name, so a
                       // continuation after a name needs a blank before it.
                       std::size_t k = i + 1;
                       while (k < n && (text[k] == ' ' || text[k] == '\t' || text[k] == '\r'))
                           ++k;
                       return k >= n || text[k] == '\n';
                   }()) {
            // A line continued on the next.
            skipToLineEnd();
            // No kEol is pushed, which is what joins the two lines, but the line number still
            // advances so that later errors name the right line.
            if (i < n) {
                ++i;
                ++line;
            }
        } else if (c == '"') {
            std::string value;
            ++i;
            for (;;) {
                // A string cannot run over a line break, so a forgotten quote is reported on its
                // own line instead of swallowing the following ones.
                if (i >= n || text[i] == '\n' || text[i] == '\r')
                    Fail(kSynUnterminatedString, "Unterminated string constant", line);
                if (text[i] == '"') {
                    // Two quotes in a row stand for one quote and do not close the string: "a""b"
                    // becomes a"b, and "" alone is a string of no characters.
                    if (i + 1 < n && text[i + 1] == '"') {
                        value.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value.push_back(text[i++]);
            }
            // The token's text is a single quote mark and the content goes to value. Tests on
            // text, such as those for a closing bracket or for 0, can then never be fooled by what
            // a string contains.
            push(Token::kLiteral, "\"");
            tokens.back().value = Value::String(std::move(value));
        } else if (c == '#') {
            // The search stops at a line break as well as at the closing mark, so a lone # is an
            // error on its line and cannot pair with one further down. ParseDate gets just what
            // stands between the marks.
            const std::size_t end = text.find_first_of("#\r\n", i + 1);
            double date = 0;
            if (end == std::string::npos || text[end] != '#' || !ParseDate(text.substr(i + 1, end - i - 1), date))
                Fail(kSynSyntax, "Invalid date literal", line);
            push(Token::kLiteral, text.substr(i, end + 1 - i));
            tokens.back().value = Value::Date(date);
            i = end + 1;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
                    // A member's dot follows its object at once: "a.b", "f(1).b".
                    (tokens.empty() || (i > 0 && (text[i - 1] == ' ' || text[i - 1] == '\t')) ||
                     (tokens.back().kind != Token::kName && tokens.back().text != ")")))) {
            // Finds the end of the number first and converts afterwards, so that the conversion
            // can be checked to have used exactly these characters. A point or an exponent makes
            // the number real even when its value is whole: 10 is a whole number, 10.0 and 1e1 are
            // Doubles.
            std::size_t end = i;
            bool real = false;
            while (end < n && std::isdigit(static_cast<unsigned char>(text[end])))
                ++end;
            if (end < n && text[end] == '.') {
                real = true;
                ++end;
                while (end < n && std::isdigit(static_cast<unsigned char>(text[end])))
                    ++end;
            }
            if (end < n && (text[end] == 'e' || text[end] == 'E')) {
                // The exponent is taken only when a digit follows the e and its optional sign. In
                // "1e+" the number ends after the 1, and the e left behind is then refused by the
                // test for a name character below.
                std::size_t k = end + 1;
                if (k < n && (text[k] == '+' || text[k] == '-'))
                    ++k;
                if (k < n && std::isdigit(static_cast<unsigned char>(text[k]))) {
                    real = true;
                    end = k;
                    while (end < n && std::isdigit(static_cast<unsigned char>(text[end])))
                        ++end;
                }
            }
            double x = 0;
            // from_chars reads the same way under every locale, with a point as the decimal sign.
            // A value outside the range of a double, such as 1e999, comes back as an error and is
            // refused.
            const auto [stop, ec] = std::from_chars(text.data() + i, text.data() + end, x);
            if (ec != std::errc() || stop != text.data() + end)
                Fail(kSynSyntax, "Invalid number", line);
            push(Token::kLiteral, text.substr(i, end - i));
            tokens.back().value = real ? Value::Double(x) : NarrowestWhole(x, VT_I2);
            i = end;
            if (i < n && IsNameChar(text[i]))
                Fail(kSynExpectedEndOfStatement, "Expected end of statement", line);
        } else if (c == '&' && i + 2 < n && (text[i + 1] == 'h' || text[i + 1] == 'H' || text[i + 1] == 'o' ||
                                              text[i + 1] == 'O') &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // The branch needs a digit after the letter, since & also joins strings: in "x &hour"
            // the o is no hexadecimal digit, so the & remains an operator and hour a name.
            const bool hex = text[i + 1] == 'h' || text[i + 1] == 'H';
            std::size_t end = i + 2;
            while (end < n && (hex ? std::isxdigit(static_cast<unsigned char>(text[end]))
                                   : (text[end] >= '0' && text[end] <= '7')))
                ++end;
            if (end < n && text[end] == '&')
                ++end; // the Long type mark
            double x = 0;
            // The closing type mark is cut off before the conversion. Eleven characters hold the
            // prefix, eight hexadecimal digits and that mark, as in &HFFFFFFFF&.
            if (!ParseNumber(text.substr(i, end - i - (text[end - 1] == '&' ? 1 : 0)), x) ||
                (hex && end - i > 11))
                Fail(kSynSyntax, "Invalid number", line);
            push(Token::kLiteral, text.substr(i, end - i));
            // The type mark raises the narrowest type asked for: &HFF is converted from VT_I2
            // upwards, &HFF& from VT_I4.
            tokens.back().value = NarrowestWhole(x, text[end - 1] == '&' && end - i > 3 ? VT_I4 : VT_I2);
            i = end;
        } else if (IsNameStart(c)) {
            std::size_t end = i;
            while (end < n && IsNameChar(text[end]))
                ++end;
            std::string word = text.substr(i, end - i);
            std::string lower = LowerName(word);
            // Rem opens a comment just where a statement may begin, after a line break, a colon or
            // at the start of the text. Elsewhere it is a plain name, and a longer word such as
            // Remark is not affected because the whole word is compared.
            if (lower == "rem" && atStatementStart()) {
                skipToLineEnd();
                continue;
            }
            push(Token::kName, std::move(word));
            tokens.back().lower = std::move(lower);
            i = end;
        } else {
            // The first match wins, so the two-character operators must stay ahead of their first
            // characters. With "<" before "<=", the text a <= b would give two tokens and the
            // comparison would not parse.
            static const char* const kOps[] = {"<>", "<=", ">=", "<", ">", "=", "+", "-", "*", "/",
                                               "\\", "^", "&", "(", ")", ",", "."};
            bool found = false;
            for (const char* op : kOps) {
                const std::size_t length = std::char_traits<char>::length(op);
                if (text.compare(i, length, op) == 0) {
                    // "< >" and "> =" with blanks are the same operators.
                    push(Token::kOp, op);
                    i += length;
                    found = true;
                    break;
                }
            }
            if (!found)
                Fail(kSynSyntax, "Invalid character", line);
        }
    }
    // The last statement gets an end of line even when the text has none, and kEnd after it stops
    // the parser. Peek and Next rely on that final token being there.
    push(Token::kEol, "\n");
    push(Token::kEnd, "");
    return tokens;
}

// Words that cannot be names of variables, procedures or classes. Error, Resume, GoTo, Explicit
// and Default are absent: they mean something just after certain words and may be used as names
// elsewhere.
const std::set<std::string>& ReservedWords()
{
    static const std::set<std::string> words = {
        "and",    "byref",  "byval", "call",    "case",   "class",  "const",    "dim",      "do",
        "each",   "else",   "elseif", "empty",  "end",    "eqv",    "erase",    "exit",     "false",
        "for",    "function", "if",  "imp",     "in",     "is",     "loop",     "mod",      "new",
        "next",   "not",    "nothing", "null",  "on",     "option", "or",       "preserve", "private",
        "public", "redim",  "select", "set",    "step",   "sub",    "then",     "to",       "true",
        "until",  "wend",   "while", "with",    "xor",    "let",    "property", "randomize_",
    };
    return words;
}

class Parser {
public:
    // Lex fills tokensHeld_ while tokens_ is being initialised, so tokensHeld_ must stay declared
    // before tokens_. No token is added after this, which keeps references to tokens valid for the
    // parser's whole life.
    explicit Parser(const std::string& text) : tokens_(Lex(text, tokensHeld_)) { tokensHeld_.Count(); }

    // One expression and nothing after it.
    ExpressionText RunExpression()
    {
        // Reads one expression, allows line ends after it and insists on the end of the text. Thus
        // "1 + 2" passes, while in "1 2" the second number raises 1025.
        ExprPtr expr = ParseExpression();
        SkipEols();
        if (Peek().kind != Token::kEnd)
            Fail(kSynExpectedEndOfStatement, "Expected end of statement", Peek().line);
        return {treeHeld_.Take(), std::move(expr)};
    }

    // Sorts the file into classes, procedures and the remaining statements, which keep their order
    // in global. ParseClass and ParseProcedure consume the end of their last line themselves,
    // whereas ParseStatement and ParseDim leave it, hence the call to EndOfStatement after those.
    std::shared_ptr<Program> Run()
    {
        program_ = std::make_shared<Program>();
        for (;;) {
            SkipEols();
            if (Peek().kind == Token::kEnd)
                break;
            // This refers to the token itself, not to the current position. After Next has stepped
            // over Public or Private, word still holds that modifier, so the test for Sub and
            // Function looks at Peek again.
            const std::string& word = Peek().lower;
            if (word == "option") {
                Next();
                if (Peek().lower != "explicit")
                    Fail(kSynSyntax, "Syntax error", Peek().line);
                Next();
                program_->optionExplicit = true;
                EndOfStatement();
                continue;
            }
            if (word == "class" || ((word == "public" || word == "private") && PeekAt(1).lower == "class")) {
                if (word != "class")
                    Next();
                ParseClass();
                continue;
            }
            if ((word == "public" || word == "private") &&
                (PeekAt(1).lower == "sub" || PeekAt(1).lower == "function")) {
                Next();
            }
            if (Peek().lower == "sub" || Peek().lower == "function") {
                auto procedure = ParseProcedure();
                // Names are compared in lower case, so Sub Run and Function RUN in one text raise
                // 1041, reported at the second.
                for (const auto& other : program_->procedures)
                    if (other->lower == procedure->lower)
                        Fail(kSynNameRedefined, "Name redefined", procedure->line);
                program_->procedures.push_back(std::move(procedure));
                continue;
            }
            if (word == "property")
                Fail(kSynMustDefineInClass, "Must be defined inside a Class", Peek().line);
            if (word == "public" || word == "private") {
                // A file-level variable, as Dim.
                Token& at = Next();
                program_->global.push_back(ParseDim(at.line, false));
                EndOfStatement();
                continue;
            }
            program_->global.push_back(ParseStatement());
            EndOfStatement();
        }
        program_->held = treeHeld_.Take();
        return program_;
    }

private:
    // ------------------------------------------------------------ tokens

    const Token& Peek() const { return tokens_[position_]; }
    // Looks further ahead without moving. Past the end it answers with the closing kEnd token,
    // whose lower is empty and so equals no word.
    const Token& PeekAt(std::size_t ahead) const
    {
        return tokens_[std::min(position_ + ahead, tokens_.size() - 1)];
    }
    // Never steps past the last token, so Peek stays valid however often this is called at the end
    // of the text.
    Token& Next()
    {
        Token& token = tokens_[position_];
        if (position_ + 1 < tokens_.size())
            ++position_;
        return token;
    }
    bool IsOp(const char* op) const { return Peek().kind == Token::kOp && Peek().text == op; }
    bool IsWord(const char* word) const { return Peek().kind == Token::kName && Peek().lower == word; }
    bool AcceptOp(const char* op)
    {
        if (!IsOp(op))
            return false;
        Next();
        return true;
    }
    bool AcceptWord(const char* word)
    {
        if (!IsWord(word))
            return false;
        Next();
        return true;
    }
    void ExpectOp(const char* op, std::int32_t number, const char* text)
    {
        if (!AcceptOp(op))
            Fail(number, text, Peek().line);
    }
    void ExpectWord(const char* word, std::int32_t number, const char* text)
    {
        if (!AcceptWord(word))
            Fail(number, text, Peek().line);
    }
    void SkipEols()
    {
        while (Peek().kind == Token::kEol)
            Next();
    }
    // Else ends a statement just inside a one-line If, as in "If x Then f Else g", where f must be
    // seen as a call without arguments. Elsewhere Else is no end.
    bool AtStatementEnd() const
    {
        return Peek().kind == Token::kEol || Peek().kind == Token::kEnd || (singleLineIf_ > 0 && IsWord("else"));
    }
    // Consumes one line end or colon. The end of the text is accepted but left in place, so that
    // the loops above can still see it and stop.
    void EndOfStatement()
    {
        if (Peek().kind == Token::kEnd)
            return;
        if (Peek().kind != Token::kEol)
            Fail(kSynExpectedEndOfStatement, "Expected end of statement", Peek().line);
        Next();
    }
    // Returns the name as written; callers that compare or store it for lookup pass it through
    // LowerName. Reserved words are refused here, whereas a name after a dot is read without this
    // check.
    std::string ExpectName()
    {
        if (Peek().kind != Token::kName || ReservedWords().count(Peek().lower))
            Fail(kSynExpectedIdentifier, "Expected identifier", Peek().line);
        return Next().text;
    }

    // Holds one level of nesting for as long as it is in scope, so each return path gives the
    // level back. When the constructor throws, its destructor does not run and the count stays
    // raised, which does not matter because the error abandons the parse.
    class Deeper {
    public:
        Deeper(int& depth, int line) : depth_(depth)
        {
            if (++depth_ > kMaxNesting)
                Fail(kSynTooDeep, "Out of stack space", line);
        }
        ~Deeper() { --depth_; }

    private:
        int& depth_;
    };

    // -------------------------------------------------------- procedures

    // Sub, Function or Property with its body; the word that starts it
    // comes next.
    std::shared_ptr<Procedure> ParseProcedure()
    {
        const std::string word = Next().lower;
        auto procedure = std::make_shared<Procedure>();
        procedure->line = Peek().line;
        if (word == "property") {
            if (AcceptWord("get"))
                procedure->kind = Procedure::kPropertyGet;
            else if (AcceptWord("let"))
                procedure->kind = Procedure::kPropertyLet;
            else if (AcceptWord("set"))
                procedure->kind = Procedure::kPropertySet;
            else
                Fail(kSynExpectedLetSetGet, "Expected 'Let', 'Set' or 'Get' in property declaration", Peek().line);
        } else {
            procedure->kind = word == "function" ? Procedure::kFunction : Procedure::kSub;
        }
        procedure->isFunction = procedure->kind == Procedure::kFunction || procedure->kind == Procedure::kPropertyGet;
        procedure->name = ExpectName();
        procedure->lower = LowerName(procedure->name);
        if (AcceptOp("(")) {
            while (!IsOp(")")) {
                Parameter parameter;
                if (AcceptWord("byval"))
                    parameter.byVal = true;
                else
                    AcceptWord("byref");
                parameter.lower = LowerName(ExpectName());
                // Brackets after a parameter's name are read and leave no mark in the tree.
                if (AcceptOp("("))
                    ExpectOp(")", kSynExpectedParen, "Expected ')'");
                procedure->parameters.push_back(parameter);
                if (!AcceptOp(","))
                    break;
            }
            ExpectOp(")", kSynExpectedParen, "Expected ')'");
        }
        // A Let or Set takes the assigned value as its last parameter.
        if ((procedure->kind == Procedure::kPropertyLet || procedure->kind == Procedure::kPropertySet) &&
            procedure->parameters.empty())
            Fail(kSynSyntax, "Property Let and Set need a parameter for the value", procedure->line);
        EndOfStatement();
        // Tells Exit which procedure it stands in, for the length of the body. One number is
        // enough because procedures do not nest: ParseStatement refuses Sub, Function, Property
        // and Class inside a block.
        procedureKind_ = word == "property" ? 3 : word == "function" ? 2 : 1;
        procedure->body = ParseBlock();
        procedureKind_ = 0;
        ExpectWord("end", kSynExpectedEnd, "Expected 'End'");
        if (word == "property")
            ExpectWord("property", kSynExpectedProperty, "Expected 'Property'");
        else if (word == "function")
            ExpectWord("function", kSynExpectedFunction, "Expected 'Function'");
        else
            ExpectWord("sub", kSynExpectedSub, "Expected 'Sub'");
        EndOfStatement();
        return procedure;
    }

    // Reads the members until End Class and adds the class to the program last, when it is
    // complete. The name is checked against the earlier classes before the body is read.
    void ParseClass()
    {
        const int line = Next().line;
        auto definition = std::make_shared<ClassDef>();
        definition->line = line;
        definition->name = ExpectName();
        definition->lower = LowerName(definition->name);
        for (const auto& other : program_->classes)
            if (other->lower == definition->lower)
                Fail(kSynNameRedefined, "Name redefined", line);
        EndOfStatement();
        bool hasDefault = false;
        for (;;) {
            SkipEols();
            const int at = Peek().line;
            if (AcceptWord("end")) {
                ExpectWord("class", kSynExpectedClass, "Expected 'Class'");
                EndOfStatement();
                break;
            }
            if (Peek().kind == Token::kEnd)
                Fail(kSynExpectedEnd, "Expected 'End'", at);
            bool isPublic = true;
            bool isDefault = false;
            bool declared = false;
            if (AcceptWord("public")) {
                declared = true;
                isDefault = AcceptWord("default");
            } else if (AcceptWord("private")) {
                declared = true;
                isPublic = false;
            }
            if (IsWord("sub") || IsWord("function") || IsWord("property")) {
                auto procedure = ParseProcedure();
                procedure->isPublic = isPublic;
                procedure->isDefault = isDefault;
                // Default is accepted after Public alone, and one member per class may have it.
                // Let and Set are refused as default because the default member has to be a Sub, a
                // Function or a Property Get.
                if (isDefault) {
                    if (hasDefault || procedure->kind == Procedure::kPropertyLet ||
                        procedure->kind == Procedure::kPropertySet)
                        Fail(kSynSyntax, "Only one default Sub, Function or Property Get in a class", at);
                    hasDefault = true;
                }
                // Name and kind are compared together, since a property is made of several
                // procedures with one name. Property Get Size and Property Let Size stand side by
                // side, a second Property Get Size raises 1041.
                for (const auto& other : definition->members)
                    if (other->lower == procedure->lower && other->kind == procedure->kind)
                        Fail(kSynNameRedefined, "Name redefined", procedure->line);
                definition->members.push_back(std::move(procedure));
                continue;
            }
            if (isDefault)
                Fail(kSynSyntax, "Syntax error", at);
            if (AcceptWord("dim"))
                declared = true;
            // A field needs Public, Private or Dim in front of it. Any other line, an assignment
            // for example, is no part of a class body and raises 1024.
            if (!declared)
                Fail(kSynExpectedStatement, "Expected statement", at);
            do {
                Field field;
                field.isPublic = isPublic;
                field.lower = LowerName(ExpectName());
                field.isArray = ParseBounds(field.bounds, at);
                for (const Field& other : definition->fields)
                    if (other.lower == field.lower)
                        Fail(kSynNameRedefined, "Name redefined", at);
                definition->fields.push_back(std::move(field));
            } while (AcceptOp(","));
            EndOfStatement();
        }
        program_->classes.push_back(std::move(definition));
    }

    // ---------------------------------------------------------- blocks

    // Statements up to a word that ends the block (End, Else, Loop, ...),
    // which is left for the caller.
    Block ParseBlock()
    {
        Deeper deeper(depth_, Peek().line);
        Block block;
        for (;;) {
            SkipEols();
            const Token& token = Peek();
            // A text that ends inside a block is not reported here. The caller asks for its
            // closing word next and raises the error that names it.
            if (token.kind == Token::kEnd)
                return block;
            if (token.kind == Token::kName) {
                // Any of these words ends the block, whether or not it fits. The caller checks: a
                // For body that stops at Loop makes ParseFor fail with 1020, Expected 'Next'.
                static const std::set<std::string> kEnds = {"end", "else", "elseif", "loop", "next", "wend", "case"};
                if (kEnds.count(token.lower))
                    return block;
            }
            block.push_back(ParseStatement());
            EndOfStatement();
        }
    }

    StmtPtr NewStmt(Stmt::Kind kind, int line)
    {
        // Charged before the node is made, so a text too large for the limit is stopped while its
        // tree grows. NewExpr does the same for expressions.
        treeHeld_.Add(sizeof(Stmt));
        auto stmt = std::make_unique<Stmt>();
        stmt->kind = kind;
        stmt->line = line;
        return stmt;
    }

    StmtPtr ParseStatement()
    {
        const Token& token = Peek();
        const int line = token.line;
        // A statement begins with a word, or with a dot when it uses the object of a surrounding
        // With. A number, a string or an opening bracket cannot start one.
        if (token.kind != Token::kName && !(token.kind == Token::kOp && token.text == "."))
            Fail(kSynExpectedStatement, "Expected statement", line);
        const std::string word = token.lower;
        if (word == "dim") {
            Next();
            return ParseDim(line, false);
        }
        if (word == "redim") {
            Next();
            return ParseDim(line, true);
        }
        if (word == "const") {
            Next();
            auto stmt = NewStmt(Stmt::kConst, line);
            do {
                Declared declared;
                declared.lower = LowerName(ExpectName());
                ExpectOp("=", kSynExpectedEquals, "Expected '='");
                declared.value = ParseExpression();
                stmt->names.push_back(std::move(declared));
            } while (AcceptOp(","));
            return stmt;
        }
        if (word == "erase") {
            Next();
            auto stmt = NewStmt(Stmt::kErase, line);
            do {
                Declared declared;
                declared.lower = LowerName(ExpectName());
                stmt->names.push_back(std::move(declared));
            } while (AcceptOp(","));
            return stmt;
        }
        if (word == "if")
            return ParseIf();
        if (word == "select")
            return ParseSelect();
        if (word == "for")
            return ParseFor();
        if (word == "do" || word == "while")
            return ParseDo();
        if (word == "with") {
            Next();
            auto stmt = NewStmt(Stmt::kWith, line);
            stmt->target = ParseExpression();
            EndOfStatement();
            // With, For and Do loops all keep their body in otherwise, as Else and Case Else do;
            // blocks is used for the branches that have a condition or values.
            stmt->otherwise = ParseBlock();
            ExpectWord("end", kSynExpectedEnd, "Expected 'End'");
            ExpectWord("with", kSynExpectedWith, "Expected 'With'");
            return stmt;
        }
        if (word == "exit") {
            Next();
            auto stmt = NewStmt(Stmt::kExit, line);
            // Exit is valid only inside what it leaves. While ... Wend does not raise doDepth_, so
            // Exit Do within such a loop alone raises 1039, and the same holds for Exit For
            // outside a For.
            if (AcceptWord("do") && doDepth_ > 0)
                stmt->exit = Stmt::kExitDo;
            else if (AcceptWord("for") && forDepth_ > 0)
                stmt->exit = Stmt::kExitFor;
            else if (AcceptWord("sub") && procedureKind_ == 1)
                stmt->exit = Stmt::kExitSub;
            else if (AcceptWord("function") && procedureKind_ == 2)
                stmt->exit = Stmt::kExitFunction;
            else if (AcceptWord("property") && procedureKind_ == 3)
                stmt->exit = Stmt::kExitProperty;
            else
                Fail(kSynInvalidExit, "Invalid 'exit' statement", line);
            return stmt;
        }
        if (word == "on") {
            Next();
            if (!AcceptWord("error"))
                Fail(kSynSyntax, "Syntax error", line);
            if (AcceptWord("resume")) {
                ExpectWord("next", kSynSyntax, "Syntax error");
                return NewStmt(Stmt::kOnErrorResumeNext, line);
            }
            // The zero is compared as written, so GoTo 00 or GoTo &H0 is a syntax error.
            if (AcceptWord("goto") && Peek().kind == Token::kLiteral && Peek().text == "0") {
                Next();
                return NewStmt(Stmt::kOnErrorGoto0, line);
            }
            Fail(kSynSyntax, "Syntax error", line);
        }
        if (word == "set") {
            Next();
            auto stmt = NewStmt(Stmt::kSet, line);
            stmt->target = ParseChain();
            CheckTarget(*stmt->target, line);
            ExpectOp("=", kSynExpectedEquals, "Expected '='");
            stmt->value = ParseExpression();
            return stmt;
        }
        if (word == "call") {
            Next();
            auto stmt = NewStmt(Stmt::kCall, line);
            // Call keeps the argument list as it stands, so Call f(a, b) is valid and its
            // arguments are not wrapped in kParen. The same text without Call takes the other
            // path, in ParseAssignmentOrCall.
            stmt->target = ParseChain();
            CheckTarget(*stmt->target, line);
            return stmt;
        }
        if (word == "sub" || word == "function" || word == "class" || word == "property")
            Fail(kSynSyntax, "Syntax error", line);
        if (word == "let")
            Next();
        // Stray words such as Then or Next are caught here as no statement. ParseChain would
        // report them as a missing expression, and would even take True or Nothing as a value.
        if (Peek().kind == Token::kName && ReservedWords().count(Peek().lower))
            Fail(kSynExpectedStatement, "Expected statement", line);
        return ParseAssignmentOrCall(line);
    }

    // The bounds in parentheses after a declared name, if any: whether
    // there were parentheses (an array).
    bool ParseBounds(std::vector<ExprPtr>& bounds, int line)
    {
        if (!AcceptOp("("))
            return false;
        if (!IsOp(")")) {
            do
                bounds.push_back(ParseExpression());
            while (AcceptOp(","));
        }
        ExpectOp(")", kSynExpectedParen, "Expected ')'");
        // Empty brackets give true with no bounds, an array whose size is yet to be set: Dim a()
        // passes, while ParseDim refuses ReDim a(). Dim a(3, 4) gives two bounds.
        if (bounds.size() > kMaxDimensions)
            Fail(kSynSyntax, "Too many dimensions", line);
        return true;
    }

    // The introducing word is already consumed, which lets Dim, ReDim and a Public or Private
    // variable at file level share this. The list goes on as long as commas follow.
    StmtPtr ParseDim(int line, bool redim)
    {
        auto stmt = NewStmt(redim ? Stmt::kReDim : Stmt::kDim, line);
        if (redim)
            stmt->preserve = AcceptWord("preserve");
        do {
            Declared declared;
            declared.lower = LowerName(ExpectName());
            declared.isArray = ParseBounds(declared.bounds, line);
            if (redim && declared.bounds.empty())
                Fail(kSynExpectedParen, "Expected '('", line);
            stmt->names.push_back(std::move(declared));
        } while (AcceptOp(","));
        return stmt;
    }

    // What can be assigned to or called: a name, a member or an indexed value. Literals, bracketed
    // values, Nothing and New are refused, as in "(a) = 1".
    void CheckTarget(const Expr& target, int line)
    {
        if (target.kind != Expr::kName && target.kind != Expr::kMember && target.kind != Expr::kIndex)
            Fail(kSynSyntax, "Syntax error", line);
    }

    // Tells three forms apart that begin alike. The whole chain is read first: an equals sign
    // makes it an assignment, the end of the statement a call, and anything else means that
    // arguments follow without brackets, for which the start is read again. In "a(1) = 2" the
    // brackets are an index, not an argument list of a call.
    StmtPtr ParseAssignmentOrCall(int line)
    {
        const std::size_t start = position_;
        int postfixes = 0;
        bool lastWasParens = false;
        ExprPtr chain = ParseChain(&postfixes, &lastWasParens);
        if (AcceptOp("=")) {
            CheckTarget(*chain, line);
            auto stmt = NewStmt(Stmt::kAssign, line);
            stmt->target = std::move(chain);
            stmt->value = ParseExpression();
            return stmt;
        }
        CheckTarget(*chain, line);
        auto stmt = NewStmt(Stmt::kCall, line);
        if (AtStatementEnd()) {
            // The last brackets hold the arguments. More than one raises 1044, so f(a, b) needs
            // Call, while f() and f (a) pass.
            if (lastWasParens) {
                if (chain->args.size() > 1)
                    Fail(kSynParentheses, "Cannot use parentheses when calling a Sub", line);
                // f (a): the parentheses make the argument a value.
                for (ExprPtr& argument : chain->args) {
                    auto paren = NewExpr(Expr::kParen, argument->line);
                    paren->object = std::move(argument);
                    argument = std::move(paren);
                }
            }
            stmt->target = std::move(chain);
            return stmt;
        }
        // Arguments without parentheses; a group in parentheses right after
        // the name starts the first of them.
        position_ = start;
        chain = ParseChain(nullptr, nullptr, lastWasParens ? postfixes - 1 : postfixes);
        // The arguments need a node without a list of its own. For "f(1)(2), 3" the second reading
        // gives f(1), which already has arguments, so a kIndex node is put over it and receives
        // (2) and 3.
        if (chain->kind == Expr::kIndex || chain->hasArgs) {
            auto call = NewExpr(Expr::kIndex, line);
            call->object = std::move(chain);
            chain = std::move(call);
        }
        chain->hasArgs = true;
        do
            chain->args.push_back(ParseExpression());
        while (AcceptOp(","));
        stmt->target = std::move(chain);
        return stmt;
    }

    StmtPtr ParseIf()
    {
        const int line = Next().line;
        auto stmt = NewStmt(Stmt::kIf, line);
        stmt->conditions.push_back(ParseExpression());
        ExpectWord("then", kSynExpectedThen, "Expected 'Then'");
        // A line break right after Then opens the block form; anything else, a colon included,
        // makes it a one-line If. A comment after Then leaves no token, so it does not turn a
        // block into a single line.
        if (Peek().kind != Token::kEol || Peek().text == ":") {
            if (Peek().kind == Token::kEol)
                Next();
            // One line: statements up to the line's end, Else on the same line.
            ++singleLineIf_;
            stmt->blocks.push_back(ParseLineStatements());
            if (AcceptWord("else")) {
                stmt->hasOtherwise = true;
                stmt->otherwise = ParseLineStatements();
            }
            --singleLineIf_;
            // End If is optional on a one-line If. The line break itself is left for the caller's
            // EndOfStatement.
            if (AcceptWord("end"))
                ExpectWord("if", kSynExpectedIf, "Expected 'If'");
            return stmt;
        }
        stmt->blocks.push_back(ParseBlock());
        // Each ElseIf adds one condition and one block, so conditions and blocks stay equally long
        // and the same index belongs together. The Else part is kept apart, with hasOtherwise to
        // tell an empty Else from none.
        for (;;) {
            if (AcceptWord("elseif")) {
                stmt->conditions.push_back(ParseExpression());
                ExpectWord("then", kSynExpectedThen, "Expected 'Then'");
                stmt->blocks.push_back(ParseBlock());
            } else if (AcceptWord("else")) {
                stmt->hasOtherwise = true;
                stmt->otherwise = ParseBlock();
            } else {
                break;
            }
        }
        ExpectWord("end", kSynExpectedEnd, "Expected 'End'");
        ExpectWord("if", kSynExpectedIf, "Expected 'If'");
        return stmt;
    }

    // Stops without consuming a line break, Else, End If or the end of the text, so ParseIf can
    // decide what comes next. Colons between statements are skipped, several in a row too.
    Block ParseLineStatements()
    {
        Deeper deeper(depth_, Peek().line);
        Block block;
        while (!(Peek().kind == Token::kEol && Peek().text == "\n") && Peek().kind != Token::kEnd &&
               !IsWord("else")) {
            if (Peek().kind == Token::kEol) {
                Next();
                continue;
            }
            if (IsWord("end") && PeekAt(1).lower == "if")
                break;
            block.push_back(ParseStatement());
            if (!AtStatementEnd() && !(IsWord("end") && PeekAt(1).lower == "if"))
                Fail(kSynExpectedEndOfStatement, "Expected end of statement", Peek().line);
        }
        return block;
    }

    StmtPtr ParseSelect()
    {
        const int line = Next().line;
        ExpectWord("case", kSynExpectedCase, "Expected 'Case'");
        auto stmt = NewStmt(Stmt::kSelect, line);
        stmt->target = ParseExpression();
        EndOfStatement();
        SkipEols();
        // The values at one index of cases belong to the block at the same index. "Case 1, 2" adds
        // a list of two values and one block.
        while (AcceptWord("case")) {
            if (AcceptWord("else")) {
                stmt->hasOtherwise = true;
                stmt->otherwise = ParseBlock();
                // Case Else must come last. A further Case after it is not read as a branch, so it
                // raises 1014 because End is expected.
                break;
            }
            std::vector<ExprPtr> values;
            do
                values.push_back(ParseExpression());
            while (AcceptOp(","));
            stmt->cases.push_back(std::move(values));
            stmt->blocks.push_back(ParseBlock());
        }
        ExpectWord("end", kSynExpectedEnd, "Expected 'End'");
        ExpectWord("select", kSynExpectedSelect, "Expected 'Select'");
        return stmt;
    }

    StmtPtr ParseFor()
    {
        const int line = Next().line;
        const bool each = AcceptWord("each");
        auto stmt = NewStmt(each ? Stmt::kForEach : Stmt::kFor, line);
        stmt->variable = LowerName(ExpectName());
        if (each) {
            ExpectWord("in", kSynExpectedIn, "Expected 'In'");
            stmt->target = ParseExpression();
        } else {
            ExpectOp("=", kSynExpectedEquals, "Expected '='");
            stmt->target = ParseExpression();
            ExpectWord("to", kSynExpectedTo, "Expected 'To'");
            stmt->value = ParseExpression();
            if (AcceptWord("step"))
                stmt->step = ParseExpression();
        }
        EndOfStatement();
        // Raised after the header and lowered before Next, so that Exit For is valid in the body
        // alone. Nested loops add up, and leaving the inner one keeps the outer one valid.
        ++forDepth_;
        stmt->otherwise = ParseBlock();
        --forDepth_;
        ExpectWord("next", kSynExpectedNext, "Expected 'Next'");
        // The name after Next is optional and is not compared with the loop's variable. Else is
        // let through so that a loop can stand before the Else of a one-line If.
        if (Peek().kind == Token::kName && !IsWord("else"))
            ExpectName();
        return stmt;
    }

    StmtPtr ParseDo()
    {
        const Token& first = Next();
        const int line = first.line;
        auto stmt = NewStmt(Stmt::kDo, line);
        if (first.lower == "while") {
            stmt->wend = true;
            stmt->conditions.push_back(ParseExpression());
            EndOfStatement();
            stmt->otherwise = ParseBlock();
            ExpectWord("wend", kSynExpectedWend, "Expected 'Wend'");
            return stmt;
        }
        if (IsWord("while") || IsWord("until")) {
            stmt->until = Next().lower == "until";
            stmt->conditions.push_back(ParseExpression());
        }
        EndOfStatement();
        ++doDepth_;
        stmt->otherwise = ParseBlock();
        --doDepth_;
        ExpectWord("loop", kSynExpectedLoop, "Expected 'Loop'");
        // A condition may stand at the head or after Loop, not both. With one at the head, a While
        // after Loop is left unread and the caller reports it as 1025.
        if (stmt->conditions.empty() && (IsWord("while") || IsWord("until"))) {
            stmt->testFirst = false;
            stmt->until = Next().lower == "until";
            stmt->conditions.push_back(ParseExpression());
        }
        // A loop without a condition gets a null entry, so every kDo statement has exactly one
        // element in conditions. Code that walks the tree must test it for null, which means no
        // condition was written.
        if (stmt->conditions.empty())
            stmt->conditions.push_back(nullptr);
        return stmt;
    }

    // ------------------------------------------------------ expressions

    ExprPtr NewExpr(Expr::Kind kind, int line)
    {
        treeHeld_.Add(sizeof(Expr));
        auto expr = std::make_unique<Expr>();
        expr->kind = kind;
        expr->line = line;
        return expr;
    }

    // The left operand goes to object and the right one to right; a unary node uses object alone.
    // The destructor of Expr relies on these two and args being the only children.
    ExprPtr MakeBinary(Op op, ExprPtr left, ExprPtr right, int line)
    {
        auto expr = NewExpr(Expr::kBinary, line);
        expr->op = op;
        expr->object = std::move(left);
        expr->right = std::move(right);
        return expr;
    }

    ExprPtr MakeUnary(Op op, ExprPtr operand, int line)
    {
        auto expr = NewExpr(Expr::kUnary, line);
        expr->op = op;
        expr->object = std::move(operand);
        return expr;
    }

public:
    ExprPtr ParseExpression()
    {
        // Every bracket, argument and bound comes back through here, so this one level limits how
        // deep they nest. It matters because each pass goes down through all the levels of
        // ParseBinary.
        Deeper deeper(depth_, Peek().line);
        return ParseBinary(0);
    }

private:
    // The binary operators by precedence, loosest first; Not, a unary
    // operator, stands between And and the comparisons.
    struct Level {
        std::vector<std::pair<const char*, Op>> ops;
    };
    // The position in this list is the level number ParseBinary works with, so a row moved here
    // changes how expressions group. & stands above the comparisons and below the sums: "n" & 1 +
    // 2 joins "n" with 3, and a & b = c compares the joined text.
    static const std::vector<Level>& Levels()
    {
        static const std::vector<Level> levels = {
            {{{"imp", Op::Imp}}},
            {{{"eqv", Op::Eqv}}},
            {{{"xor", Op::Xor}}},
            {{{"or", Op::Or}}},
            {{{"and", Op::And}}},
            {{}}, // Not
            {{{"=", Op::Equal},
              {"<>", Op::NotEqual},
              {"<", Op::Less},
              {">", Op::Greater},
              {"<=", Op::LessEqual},
              {">=", Op::GreaterEqual},
              {"is", Op::Is}}},
            {{{"&", Op::Concat}}},
            {{{"+", Op::Add}, {"-", Op::Subtract}}},
            {{{"mod", Op::Mod}}},
            {{{"\\", Op::IntDivide}}},
            {{{"*", Op::Multiply}, {"/", Op::Divide}}},
        };
        return levels;
    }

    ExprPtr ParseBinary(std::size_t level)
    {
        const auto& levels = Levels();
        if (level == levels.size())
            return ParseNegation();
        // The row without operators marks the place of Not. Its operand is read at the same level,
        // so Not Not a works and Not a = b means Not (a = b), while Not a And b means (Not a) And
        // b.
        if (levels[level].ops.empty()) {
            if (!IsWord("not"))
                return ParseBinary(level + 1);
            const int line = Next().line;
            Deeper deeper(depth_, line);
            return MakeUnary(Op::Not, ParseBinary(level), line);
        }
        // The right side is read one level tighter and the loop makes the result the new left
        // side, so equal operators group from the left: 8 - 3 - 2 is (8 - 3) - 2 = 3. Reading the
        // right side at the same level would give 7.
        ExprPtr left = ParseBinary(level + 1);
        for (;;) {
            const auto& ops = levels[level].ops;
            const auto op = std::find_if(ops.begin(), ops.end(),
                                         [&](const auto& candidate) { return IsOp(candidate.first) || IsWord(candidate.first); });
            if (op == ops.end())
                return left;
            const int line = Next().line;
            left = MakeBinary(op->second, std::move(left), ParseBinary(level + 1), line);
        }
    }

    // A sign binds more loosely than ^ and more tightly than the other operators: -2 ^ 2 is -(2 ^
    // 2) = -4. A plus sign is dropped without a node. Each sign takes a nesting level, since a row
    // of them recurses.
    ExprPtr ParseNegation()
    {
        if (IsOp("-") || IsOp("+")) {
            const bool negate = Peek().text == "-";
            const int line = Next().line;
            Deeper deeper(depth_, line);
            ExprPtr operand = ParseNegation();
            return negate ? MakeUnary(Op::Negate, std::move(operand), line) : std::move(operand);
        }
        return ParsePower();
    }

    // Powers group from the left like the other operators: 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2 = 64, not 2 ^
    // 9.
    ExprPtr ParsePower()
    {
        ExprPtr left = ParseChain();
        while (IsOp("^")) {
            const int line = Next().line;
            left = MakeBinary(Op::Power, std::move(left), ParsePowerOperand(), line);
        }
        return left;
    }

    // The right side of ^ may carry its own sign: 2 ^ -1.
    ExprPtr ParsePowerOperand()
    {
        if (IsOp("-") || IsOp("+")) {
            const bool negate = Peek().text == "-";
            const int line = Next().line;
            Deeper deeper(depth_, line);
            ExprPtr operand = ParsePowerOperand();
            return negate ? MakeUnary(Op::Negate, std::move(operand), line) : std::move(operand);
        }
        return ParseChain();
    }

    // A primary value and its members and argument lists; at most
    // maxPostfixes of them (-1: all).
    ExprPtr ParseChain(int* postfixes = nullptr, bool* lastWasParens = nullptr, int maxPostfixes = -1)
    {
        const Token& token = Peek();
        const int line = token.line;
        ExprPtr expr;
        if (token.kind == Token::kLiteral) {
            expr = NewExpr(Expr::kLiteral, line);
            expr->value = Next().value;
        } else if (token.kind == Token::kOp && token.text == "(") {
            Next();
            expr = NewExpr(Expr::kParen, line);
            expr->object = ParseExpression();
            ExpectOp(")", kSynExpectedParen, "Expected ')'");
        } else if (token.kind == Token::kOp && token.text == ".") {
            Next();
            // A member that begins with a dot has no object; the null object marks it as belonging
            // to the surrounding With. This dot is part of the primary value and is not counted as
            // a postfix.
            expr = NewExpr(Expr::kMember, line);
            if (Peek().kind != Token::kName)
                Fail(kSynExpectedIdentifier, "Expected identifier", line);
            expr->name = Next().text;
            expr->lower = LowerName(expr->name);
        } else if (token.kind == Token::kName) {
            const std::string& word = token.lower;
            if (word == "true" || word == "false") {
                expr = NewExpr(Expr::kLiteral, line);
                expr->value = Value::Bool(word == "true");
                Next();
            } else if (word == "empty") {
                // No value is set, so the literal keeps the one a new node starts with.
                expr = NewExpr(Expr::kLiteral, line);
                Next();
            } else if (word == "null") {
                expr = NewExpr(Expr::kLiteral, line);
                expr->value = Value::Null();
                Next();
            } else if (word == "nothing") {
                expr = NewExpr(Expr::kNothing, line);
                Next();
            } else if (word == "new") {
                Next();
                expr = NewExpr(Expr::kNew, line);
                expr->name = ExpectName();
                // New keeps just the class name. Brackets after it are not taken as arguments,
                // which the kind test in the loop below sees to.
                expr->lower = LowerName(expr->name);
            } else if (ReservedWords().count(word)) {
                Fail(kSynExpectedExpression, "Expected expression", line);
            } else {
                expr = NewExpr(Expr::kName, line);
                expr->name = Next().text;
                expr->lower = LowerName(expr->name);
            }
        } else {
            Fail(kSynExpectedExpression, "Expected expression", line);
        }
        int count = 0;
        bool parens = false;
        for (;;) {
            if (maxPostfixes >= 0 && count >= maxPostfixes)
                break;
            // A dot after a blank starts a member of the With object.
            if (IsOp(".") && !Peek().spaced && expr->kind != Expr::kLiteral) {
                Next();
                // Any word may follow a dot, reserved ones too, so obj.Next or obj.End are valid
                // members. ExpectName would refuse them.
                if (Peek().kind != Token::kName)
                    Fail(kSynExpectedIdentifier, "Expected identifier", Peek().line);
                auto member = NewExpr(Expr::kMember, Peek().line);
                member->name = Next().text;
                member->lower = LowerName(member->name);
                member->object = std::move(expr);
                expr = std::move(member);
                parens = false;
            } else if (IsOp("(") && expr->kind != Expr::kLiteral && expr->kind != Expr::kNothing &&
                       expr->kind != Expr::kNew) {
                Next();
                std::vector<ExprPtr> args;
                if (!IsOp(")")) {
                    do
                        args.push_back(ParseExpression());
                    while (AcceptOp(","));
                }
                ExpectOp(")", kSynExpectedParen, "Expected ')'");
                // The first list after a name or member is stored in that node, and a further one
                // gets a kIndex node around it: f(1) is one node, f(1)(2) is two. hasArgs keeps
                // f() apart from f, since both have no arguments.
                if ((expr->kind == Expr::kName || expr->kind == Expr::kMember) && !expr->hasArgs) {
                    expr->hasArgs = true;
                    expr->args = std::move(args);
                } else {
                    auto index = NewExpr(Expr::kIndex, line);
                    index->object = std::move(expr);
                    index->args = std::move(args);
                    index->hasArgs = true;
                    expr = std::move(index);
                }
                parens = true;
            } else {
                break;
            }
            ++count;
        }
        if (postfixes)
            *postfixes = count;
        if (lastWasParens)
            *lastWasParens = parens;
        return expr;
    }

    // The tokens' charge lives as long as they do, the tree's goes with it.
    ParseCharge tokensHeld_;
    std::vector<Token> tokens_;
    ParseCharge treeHeld_;
    std::size_t position_ = 0;
    std::shared_ptr<Program> program_;
    int depth_ = 0;
    int singleLineIf_ = 0;
    // 0 stands for code outside a procedure and 3 for a Property.
    int procedureKind_ = 0; // 1 Sub, 2 Function
    int doDepth_ = 0;
    int forDepth_ = 0;
};

} // namespace

// The parser and its tokens are gone on return; the program owns its tree and the charge for it.
// An error in any line means no program at all, even if the lines before it were sound.
std::shared_ptr<Program> Parse(const std::string& text)
{
    Parser parser(text);
    return parser.Run();
}

// For a text that is an expression alone, with no statements around it. An empty text raises 1023,
// because a value is expected where the line ends.
ExpressionText ParseExpressionText(const std::string& text)
{
    Parser parser(text);
    return parser.RunExpression();
}

} // namespace kx::KxScript::vbs
