#pragma once

// The first stage of reading VRML: the file cut into numbers, words, quoted
// strings and brackets, each word looked up in the keyword table.

#include "common/HugePages.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

class GeometryTextReader;

// Token codes.
enum VRMLTokenCode : std::int16_t {
    kVrmlEmptied = 0,  // a number whose value a geometry node took over
    kVrmlNumber = 3,
    kVrmlIdentifier = 4,
    kVrmlString = 5,
    kVrmlOpenBracket = 6,   // [
    kVrmlCloseBracket = 7,  // ]
    kVrmlOpenBrace = 8,     // {
    kVrmlCloseBrace = 9,    // }
    kVrmlNumberList = 11,   // the numbers that follow a "[", as one token
    // Stands where the collecting pass dropped a node (of a type the
    // reader does not take, or a USE of one): a Switch counts its children
    // by place.
    kVrmlDroppedNode = 12,
    kVrmlDEF = 20,          // after collecting: a name a DEF gave
    kVrmlEXTERNPROTO = 21,
    kVrmlFALSE = 22,
    kVrmlIS = 23,
    kVrmlNULL = 24,
    kVrmlPROTO = 25,
    kVrmlROUTE = 26,
    kVrmlTO = 27,
    kVrmlTRUE = 28,
    kVrmlUSE = 29,          // after collecting: a name a USE refers to

    kVrmlFirstNodeType = 40,
    kVrmlBox = 45,
    kVrmlCone = 49,
    kVrmlCoordinate = 50,
    kVrmlCylinder = 52,
    kVrmlGroup = 59,
    kVrmlIndexedFaceSet = 61,
    kVrmlShape = 79,
    kVrmlSphere = 81,
    kVrmlSwitch = 84,
    kVrmlTransform = 90,
    kVrmlWorldInfo = 93,
    kVrmlCoordinate3 = 95,
    kVrmlCube = 96,
    kVrmlInfo = 97,
    kVrmlMatrixTransform = 99,
    kVrmlSeparator = 103,
    kVrmlTransformSeparator = 108,
    kVrmlTranslation = 109,
    kVrmlRotation = 110,
    kVrmlScale = 111,
    kVrmlLastNodeType = 113,

    kVrmlFirstFieldName = 120,
    kVrmlCenter = 126,
    kVrmlCoord = 128,
    kVrmlCoordIndex = 129,
    kVrmlChildren = 130,
    kVrmlDepth = 131,
    kVrmlGeometry = 132,
    kVrmlHeight = 133,
    kVrmlMatrix = 134,
    kVrmlNormalIndex = 136,
    kVrmlRotationField = 141,
    kVrmlScaleField = 142,
    kVrmlScaleFactor = 143,
    kVrmlScaleOrientation = 144,
    kVrmlSize = 146,
    kVrmlStringField = 148,
    kVrmlTitle = 149,
    kVrmlTranslationField = 151,
    kVrmlWidth = 153,
    kVrmlChoice = 154,
    kVrmlWhichChild = 155,
    kVrmlWhichChoice = 156,
    kVrmlLastFieldName = 156,
};

// One token, 16 bytes: numbers carry their value; identifiers, quoted
// strings and DEF and USE names the index of their text in the reader's
// text list, a number list its index in the reader's lists. line is where
// the token's word began.
struct VRMLITEM {
    union {
        double number = 0.0;
        std::uint32_t text;
        std::uint32_t list;
    };
    std::int32_t line = 0;
    std::int16_t code = kVrmlEmptied;

    bool HasText() const
    {
        return code == kVrmlIdentifier || code == kVrmlString || code == kVrmlDEF || code == kVrmlUSE;
    }
    bool IsNodeType() const { return code >= kVrmlFirstNodeType && code <= kVrmlLastNodeType; }
};

// The code of a word of the keyword table (exact, case-sensitive), or
// kVrmlIdentifier for any other word.
std::int16_t LookUpVRMLKeyword(std::string_view word);
// The keyword table's text of a code ("Separator", "coordIndex", "{"), for
// messages; empty for codes without one.
std::string_view VRMLKeywordText(std::int16_t code);

// The numbers of every number list of a file, one after the other, so that
// a list of a million numbers costs one array and no token per number. A
// list of whole numbers in the integer range (index lists) is kept in half
// the room, until a number of another kind comes.
class VRMLNumbers {
public:
    // Room for about count numbers, lineCount line starts.
    void Reserve(std::size_t count, std::size_t lineCount);
    // Starts a new list; its index.
    std::uint32_t Open();
    // Appends to the newest list a number read on line.
    void Append(double value, std::int32_t line);
    // Gives back the room of list k when it is the newest: the lists of
    // skipped fields do not stay.
    void Drop(std::uint32_t k);

    // Calls take(value, line) for each number of list k in order, until
    // take returns false (the result then).
    template <typename Take>
    bool ForEach(std::uint32_t k, Take take) const
    {
        const List& list = lists_[k];
        std::size_t nextLine = list.linesBegin;
        std::int32_t line = 0;
        for (std::size_t i = 0; i < list.end - list.begin; ++i) {
            while (nextLine < list.linesEnd && lines_[nextLine].value == i)
                line = lines_[nextLine++].line;
            const double value = list.whole ? static_cast<double>(wholes_[list.begin + i]) : values_[list.begin + i];
            if (!take(value, line))
                return false;
        }
        return true;
    }
    std::size_t Size(std::uint32_t k) const { return lists_[k].end - lists_[k].begin; }
    std::size_t LineCount(std::uint32_t k) const { return lists_[k].linesEnd - lists_[k].linesBegin; }

private:
    struct List {
        bool whole = true;      // the numbers are in wholes_, else in values_
        std::size_t begin = 0;  // of the numbers, then of the line starts
        std::size_t end = 0;
        std::size_t linesBegin = 0;
        std::size_t linesEnd = 0;
    };
    // A file below the size limit holds fewer than 2^31 numbers.
    struct LineStart {
        std::uint32_t value;  // the first number on the line, from the list's start
        std::int32_t line;
    };
    HugePageVector<std::int32_t> wholes_;
    HugePageVector<double> values_;
    HugePageVector<LineStart> lines_;
    std::vector<List> lists_;
};

// Which node types a version's reader understands, one flag per node type
// code.
class VRMLNodeTable {
public:
    static const VRMLNodeTable& Version1();
    static const VRMLNodeTable& Version2();
    bool Has(std::int16_t code) const
    {
        return code >= kVrmlFirstNodeType && code <= kVrmlLastNodeType && flags_[code - kVrmlFirstNodeType];
    }

private:
    explicit VRMLNodeTable(std::initializer_list<std::int16_t> codes);
    bool flags_[kVrmlLastNodeType - kVrmlFirstNodeType + 1] = {};
};

// Tokens numbered 1, 2, 3, ... over the whole file, read on demand. Only the
// tokens from the oldest not yet taken to the newest read are held, so the
// memory stays bounded however large the file.
class VRMLTokenStream {
public:
    // Words of at most this many characters; a longer word goes on as the
    // next word.
    static constexpr std::size_t kMaxWord = 2047;

    // texts receives the texts of the tokens that have one; numbers the
    // numbers that follow a "[" (up to the next token of another kind),
    // which make one kVrmlNumberList token.
    VRMLTokenStream(GeometryTextReader& reader, std::vector<std::string>& texts, VRMLNumbers& numbers);

    // Token k, reading on as far as needed; null after the end of the file
    // or for a token already taken.
    VRMLITEM* Get(std::int64_t k);
    // Frees token k.
    void Discard(std::int64_t k);
    // Hands token k to the caller.
    VRMLITEM Release(std::int64_t k);

private:
    bool ReadWord();
    void SplitWord(std::string_view word, std::int32_t line);
    void Push(std::int16_t code, std::int32_t line, double number = 0.0, std::string_view text = {});
    void DropTaken();

    GeometryTextReader& reader_;
    std::vector<std::string>& texts_;
    VRMLNumbers& numbers_;
    std::int16_t lastCode_ = kVrmlEmptied;  // of the token pushed last
    bool ended_ = false;
    struct Slot {
        VRMLITEM item;
        bool taken = false;
    };
    std::deque<Slot> window_;
    std::int64_t first_ = 1;  // number of the token in window_.front()
};

} // namespace kx
