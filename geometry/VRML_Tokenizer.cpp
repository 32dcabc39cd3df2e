/*
 * Turns the words of a text reader into coded tokens that a caller can look ahead in by position.
 * Get reads on until the wanted token is complete: ReadWord fetches a word, SplitWord cuts it at
 * the special characters, and Push stores each piece in window_. Texts go to texts_ and bracketed
 * runs of numbers to VRMLNumbers, so a token carries only an index to them. lastCode_ carries the
 * state across words: it decides whether a number continues a list and whether the newest list may
 * be handed out yet. Discard and Release give tokens up, after which DropTaken moves first_
 * forward.
 */
#include "geometry/VRML_Tokenizer.h"

#include "common/NumberText.h"
#include "geometry/GeometryTextReader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>
#include <unordered_map>

namespace kx {

namespace {

// One word and its token code. The codes must agree with the kVrml constants, because looked-up
// codes and constants meet in the same tokens and node tables.
struct Keyword {
    std::string_view name;
    std::int16_t code;
};

// Names holding blanks, brackets or commas never match a word; they only
// name their codes in messages.
constexpr Keyword kKeywords[] = {
    {"#VRML V1.0 ascii", 1}, {"#VRML V2.0 utf8", 2}, {"[", 6}, {"]", 7}, {"{", 8}, {"}", 9}, {",", 10},
    {"DEF", 20}, {"EXTERNPROTO", 21}, {"FALSE", 22}, {"IS", 23}, {"NULL", 24}, {"PROTO", 25}, {"ROUTE", 26},
    {"TO", 27}, {"TRUE", 28}, {"USE", 29}, {"eventIn", 30}, {"eventOut", 31}, {"exposedField", 32},
    {"field", 33},
    {"Anchor", 40}, {"Appearance", 41}, {"AudioClip", 42}, {"Background", 43}, {"Billboard", 44}, {"Box", 45},
    {"Collision", 46}, {"Color", 47}, {"ColorInterpolator", 48}, {"Cone", 49}, {"Coordinate", 50},
    {"CoordinateInterpolator", 51}, {"Cylinder", 52}, {"CylinderSensor", 53}, {"DirectionalLight", 54},
    {"ElevationGrid", 55}, {"Extrusion", 56}, {"Fog", 57}, {"FontStyle", 58}, {"Group", 59},
    {"ImageTexture", 60}, {"IndexedFaceSet", 61}, {"IndexedLineSet", 62}, {"Inline", 63}, {"LOD", 64},
    {"Material", 65}, {"MovieTexture", 66}, {"NavigationInfo", 67}, {"Normal", 68}, {"NormalInterpolator", 69},
    {"OrientationInterpolator", 70}, {"PixelTexture", 71}, {"PlaneSensor", 72}, {"PointLight", 73},
    {"PointSet", 74}, {"PositionInterpolator", 75}, {"ProximitySensor", 76}, {"ScalarInterpolator", 77},
    {"Script", 78}, {"Shape", 79}, {"Sound", 80}, {"Sphere", 81}, {"SphereSensor", 82}, {"SpotLight", 83},
    {"Switch", 84}, {"Text", 85}, {"TextureCoordinate", 86}, {"TextureTransform", 87}, {"TimeSensor", 88},
    {"TouchSensor", 89}, {"Transform", 90}, {"Viewpoint", 91}, {"VisibilitySensor", 92}, {"WorldInfo", 93},
    {"AsciiText", 94}, {"Coordinate3", 95}, {"Cube", 96}, {"Info", 97}, {"MaterialBinding", 98},
    {"MatrixTransform", 99}, {"NormalBinding", 100}, {"OrthographicCamera", 101}, {"PerspectiveCamera", 102},
    {"Separator", 103}, {"ShapeHints", 104}, {"Texture2", 105}, {"Texture2Transform", 106},
    {"TextureCoordinate2", 107}, {"TransformSeparator", 108}, {"Translation", 109}, {"Rotation", 110},
    {"Scale", 111}, {"WWWAnchor", 112}, {"WWWInline", 113},
    {"appearance", 120}, {"bboxCenter", 121}, {"bboxSize", 122}, {"bottom", 123}, {"bottomRadius", 124},
    {"ccw", 125}, {"center", 126}, {"convex", 127}, {"coord", 128}, {"coordIndex", 129}, {"children", 130},
    {"depth", 131}, {"geometry", 132}, {"height", 133}, {"matrix", 134}, {"normal", 135}, {"normalIndex", 136},
    {"normalperVertex", 137}, {"parts", 138}, {"point", 139}, {"radius", 140}, {"rotation", 141}, {"scale", 142},
    {"scaleFactor", 143}, {"scaleOrientation", 144}, {"side", 145}, {"size", 146}, {"solid", 147},
    {"string", 148}, {"title", 149}, {"top", 150}, {"translation", 151}, {"vector", 152}, {"width", 153},
    {"choice", 154}, {"whichChild", 155}, {"whichChoice", 156},
};

// Built once, on the first call. The keys are views of string literals, so they stay valid for the
// whole run. Should a name be listed twice, emplace keeps the first entry.
const std::unordered_map<std::string_view, std::int16_t>& KeywordMap()
{
    static const std::unordered_map<std::string_view, std::int16_t> map = [] {
        std::unordered_map<std::string_view, std::int16_t> m;
        for (const Keyword& k : kKeywords)
            m.emplace(k.name, k.code);
        return m;
    }();
    return map;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The characters that cut a word into tokens: " # , [ ] { }.
bool IsSpecial(char c)
{
    // Indexed by byte value, so the test made for each character of a word is a single load.
    static const auto table = [] {
        std::array<bool, 256> t{};
        for (const unsigned char s : std::string_view("\"#,[]{}"))
            t[s] = true;
        return t;
    }();
    // char may be signed; without the cast a byte from 128 up would give an index outside the
    // table.
    return table[static_cast<unsigned char>(c)];
}

// A word that starts a number: a digit, '-' or '.', or a '+' before a digit
// or a point (hand-written and exported files sign positive numbers too).
bool StartsNumber(std::string_view word)
{
    // The word must not be empty; pushWord in SplitWord returns before this for empty parts.
    const char first = word.front();
    if (first == '-' || first == '.' || IsDigit(first))
        return true;
    // A lone '+' or one before a letter is left to the keyword look-up, while a leading '-' makes
    // a number whatever follows.
    return first == '+' && word.size() > 1 && (word[1] == '.' || IsDigit(word[1]));
}

// The value of the longest decimal number at the start of the word, in any
// locale; 0 when there is none (a minus followed by letters).
double NumberValue(std::string_view word)
{
    // from_chars takes a minus but no plus, so "+2.5" would otherwise read as 0.
    if (word.front() == '+')
        word.remove_prefix(1);
    double value = 0.0;
    // Stops at the first character that does not fit: "1.5abc" gives 1.5.
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars leaves value unchanged here, so the matched characters, up to end, are read again
    // by ParseDouble.
    if (error == std::errc::result_out_of_range) {
        // Beyond the doubles: as the C library reads it, an infinity or 0.
        return ParseDouble(std::string_view(word.data(), static_cast<std::size_t>(end - word.data())));
    }
    return error == std::errc() ? value : 0.0;
}

} // namespace

// The match is exact, including case: "Group" is a keyword, "group" is an identifier.
std::int16_t LookUpVRMLKeyword(std::string_view word)
{
    const auto& map = KeywordMap();
    const auto found = map.find(word);
    return found == map.end() ? std::int16_t{kVrmlIdentifier} : found->second;
}

// Searches in table order, as it serves messages only. The view refers to a literal and outlives
// the call; an unknown code gives an empty view.
std::string_view VRMLKeywordText(std::int16_t code)
{
    for (const Keyword& k : kKeywords)
        if (k.code == code)
            return k.name;
    return {};
}

// The flags are indexed from the first node type, so each code must lie at or above
// kVrmlFirstNodeType and within the size of flags_.
VRMLNodeTable::VRMLNodeTable(std::initializer_list<std::int16_t> codes)
{
    for (const std::int16_t code : codes)
        flags_[code - kVrmlFirstNodeType] = true;
}

// Both version tables are made on first use and then shared. They differ in more than size:
// Coordinate3, Cube and Separator are set only here, Box, Coordinate and Shape only in Version2.
const VRMLNodeTable& VRMLNodeTable::Version1()
{
    static const VRMLNodeTable table({kVrmlCone, kVrmlCylinder, kVrmlGroup, kVrmlIndexedFaceSet, kVrmlSphere,
                                      kVrmlTransform, kVrmlCoordinate3, kVrmlCube, kVrmlInfo, kVrmlMatrixTransform,
                                      kVrmlSeparator, kVrmlSwitch, kVrmlTransformSeparator, kVrmlTranslation,
                                      kVrmlRotation, kVrmlScale});
    return table;
}

const VRMLNodeTable& VRMLNodeTable::Version2()
{
    static const VRMLNodeTable table({kVrmlBox, kVrmlCone, kVrmlCoordinate, kVrmlCylinder, kVrmlGroup,
                                      kVrmlIndexedFaceSet, kVrmlShape, kVrmlSphere, kVrmlSwitch, kVrmlTransform,
                                      kVrmlWorldInfo});
    return table;
}

void VRMLNumbers::Reserve(std::size_t count, std::size_t lineCount)
{
    // Only the room used is ever touched.
    wholes_.reserve(count);
    values_.reserve(count);
    lines_.reserve(lineCount);
}

// A new list begins as integers, empty, at the end of both stores. Only the newest list may grow,
// since Append works on lists_.back() and on the tails of the stores.
std::uint32_t VRMLNumbers::Open()
{
    lists_.push_back({true, wholes_.size(), wholes_.size(), lines_.size(), lines_.size()});
    return static_cast<std::uint32_t>(lists_.size() - 1);
}

void VRMLNumbers::Append(double value, std::int32_t line)
{
    List& list = lists_.back();
    // The index is relative to the list, so the line entries remain right when the list moves to
    // the other store.
    const std::size_t at = list.end - list.begin;
    // The first test keeps a new list from relying on the last line entry of the list before it.
    // One entry serves all numbers in a row from the same line.
    if (list.linesEnd == list.linesBegin || lines_.back().line != line) {
        lines_.push_back({static_cast<std::uint32_t>(at), line});
        list.linesEnd = lines_.size();
    }
    if (list.whole) {
        // -0 stays a double: it is not the integer 0 in every use.
        if (value >= -2147483648.0 && value <= 2147483647.0 && value == std::trunc(value) &&
            !(value == 0.0 && std::signbit(value))) {
            wholes_.push_back(static_cast<std::int32_t>(value));
            ++list.end;
            return;
        }
        // The list so far moves over to the doubles.
        const std::size_t begin = values_.size();
        // The list is the tail of wholes_, so copying to the end takes exactly its numbers, and
        // the resize below removes them.
        values_.insert(values_.end(), wholes_.begin() + static_cast<std::ptrdiff_t>(list.begin), wholes_.end());
        wholes_.resize(list.begin);
        list.whole = false;
        list.begin = begin;
        list.end = values_.size();
    }
    values_.push_back(value);
    ++list.end;
}

// Only the newest list can be given back, as the stores are cut at its beginning; an older one
// stays, since later lists lie behind it. The freed index is handed out again by the next Open.
void VRMLNumbers::Drop(std::uint32_t k)
{
    if (k + 1 != lists_.size())
        return;
    const List& list = lists_[k];
    if (list.whole)
        wholes_.resize(list.begin);
    else
        values_.resize(list.begin);
    lines_.resize(list.linesBegin);
    lists_.pop_back();
}

VRMLTokenStream::VRMLTokenStream(GeometryTextReader& reader, std::vector<std::string>& texts, VRMLNumbers& numbers)
    : reader_(reader), texts_(texts), numbers_(numbers)
{
}

// Null for a position already given up or past the end of the file. With first_ 5 and two tokens
// in the window, the second an unfinished list, Get(6) reads on because 6 >= 5 + 2 - 1. It loops
// because a word may yield no token at all, such as a lone comma.
VRMLITEM* VRMLTokenStream::Get(std::int64_t k)
{
    if (k < first_)
        return nullptr;
    // A number list is whole only once a token of another kind (or the end
    // of the file) follows it.
    while (k >= first_ + static_cast<std::int64_t>(window_.size()) - (lastCode_ == kVrmlNumberList && !ended_ ? 1 : 0))
        if (!ReadWord()) {
            // Nothing can extend the last list now, so the loop condition stops holding it back.
            ended_ = true;
            if (k >= first_ + static_cast<std::int64_t>(window_.size()))
                return nullptr;
        }
    Slot& slot = window_[static_cast<std::size_t>(k - first_)];
    return slot.taken ? nullptr : &slot.item;
}

// For a token nobody needs: its numbers are freed too where Drop can do so. Text in texts_ stays.
void VRMLTokenStream::Discard(std::int64_t k)
{
    if (const VRMLITEM* item = Get(k)) {
        if (item->code == kVrmlNumberList)
            numbers_.Drop(item->list);
        window_[static_cast<std::size_t>(k - first_)].taken = true;
        DropTaken();
    }
}

// Hands the token to the caller and leaves its number list stored, so item.list remains usable.
// Gives a default item when Get finds none.
VRMLITEM VRMLTokenStream::Release(std::int64_t k)
{
    VRMLITEM item;
    if (Get(k)) {
        Slot& slot = window_[static_cast<std::size_t>(k - first_)];
        item = std::move(slot.item);
        slot.taken = true;
        DropTaken();
    }
    return item;
}

// Only taken slots at the front are removed. One taken further back keeps its place, because a
// token is found at k - first_.
void VRMLTokenStream::DropTaken()
{
    while (!window_.empty() && window_.front().taken) {
        window_.pop_front();
        ++first_;
    }
}

void VRMLTokenStream::Push(std::int16_t code, std::int32_t line, double number, std::string_view text)
{
    // "[ 1 2 ]" becomes three tokens: the bracket, one list and the closing bracket. A number
    // after anything else, as in "size 1 2", becomes a token of its own.
    if (code == kVrmlNumber && (lastCode_ == kVrmlOpenBracket || lastCode_ == kVrmlNumberList)) {
        if (lastCode_ == kVrmlOpenBracket) {
            Slot& slot = window_.emplace_back();
            slot.item.code = kVrmlNumberList;
            // The list token has the line of its first number; those of later numbers are in
            // VRMLNumbers.
            slot.item.line = line;
            slot.item.list = numbers_.Open();
            lastCode_ = kVrmlNumberList;
        }
        numbers_.Append(number, line);
        return;
    }
    lastCode_ = code;
    Slot& slot = window_.emplace_back();
    slot.item.code = code;
    slot.item.line = line;
    if (slot.item.HasText()) {
        // The index is taken before the text is added, so it names the new entry.
        slot.item.text = static_cast<std::uint32_t>(texts_.size());
        texts_.emplace_back(text);
    } else {
        slot.item.number = number;
    }
}

bool VRMLTokenStream::ReadWord()
{
    // The word is read in place: SplitWord is done with it before it reads
    // on from the file itself.
    std::string_view word;
    if (!reader_.NextWordView(word, kMaxWord))
        return false;
    SplitWord(word, reader_.WordLine());
    return true;
}

// Pushes the tokens of one word in order: "point[1,2]" gives the keyword, the bracket, a list of
// two numbers and the closing bracket.
void VRMLTokenStream::SplitWord(std::string_view word, std::int32_t line)
{
    const auto pushWord = [&](std::string_view part) {
        if (part.empty())
            return;
        if (StartsNumber(part)) {
            Push(kVrmlNumber, line, NumberValue(part));
            return;
        }
        const std::int16_t code = LookUpVRMLKeyword(part);
        // Only identifiers pass their text on; for a keyword the code says it all.
        Push(code, line, 0.0, code == kVrmlIdentifier ? part : std::string_view());
    };

    std::size_t at = 0;
    while (at < word.size()) {
        std::size_t special = at;
        while (special < word.size() && !IsSpecial(word[special]))
            ++special;
        if (special == word.size())
            special = std::string_view::npos;
        if (special == std::string_view::npos) {
            pushWord(word.substr(at));
            return;
        }
        pushWord(word.substr(at, special - at));
        at = special + 1;
        switch (word[special]) {
        case '[':
            Push(kVrmlOpenBracket, line);
            break;
        case ']':
            Push(kVrmlCloseBracket, line);
            break;
        case '{':
            Push(kVrmlOpenBrace, line);
            break;
        case '}':
            Push(kVrmlCloseBrace, line);
            break;
        // Pushes no token, so lastCode_ stays as it is and "1, 2" remains one list.
        case ',':
            break;
        case '#':
            // A comment: the rest of the word and of its line.
            reader_.SkipToLineEnd();
            // The reader has moved on, so the view of the word must not be used again.
            return;
        case '"': {
            // A backslash puts the next character in as it is; the string
            // may run on past the word through the file's own characters.
            std::string text;
            bool inWord = true;
            // Gives the rest of the word first, then the reader's characters, which include the
            // blanks that parted the words. Once inWord is false the word is used up and its view
            // no longer valid.
            const auto next = [&]() -> int {
                if (inWord) {
                    if (at < word.size())
                        return static_cast<unsigned char>(word[at++]);
                    inWord = false;
                }
                return reader_.GetChar();
            };
            for (;;) {
                int c = next();
                // The end of the file ends the string as a quote does, and what was gathered is
                // still pushed.
                if (c < 0 || c == '"')
                    break;
                if (c == '\\') {
                    c = next();
                    if (c < 0)
                        break;
                }
                text += static_cast<char>(c);
            }
            Push(kVrmlString, line, 0.0, text);
            // The closing quote came from the reader, so no part of the word is left to split.
            if (!inWord)
                return;
            break;
        }
        default:
            break;
        }
    }
}

} // namespace kx
