/*
 * Keeps keys and typed values in text files, one for each root, with the trees cached in memory. A
 * RegKey holds a root and a list of names, so a call walks the tree afresh and gives NotFound when
 * the key has gone. Reads use the cached tree through RegistryAccess::Read. Changes go through
 * RegistryAccess::Change, which takes the folder lock, reads a replaced file again, edits a copy
 * and writes it whole. A RegistryBatch puts the writing off until the outermost batch ends. Import
 * and export translate between the tree and exchange files.
 */
#include "platform/Registry.h"

#include "platform/TemporaryFiles.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kx {
namespace {

// Hands out the lines of a text one at a time, without their CR LF or LF,
// counting them from 1.
class TextLines {
public:
    // Only a view is kept, and the lines handed out point into the same text, so the text has to
    // outlive both.
    explicit TextLines(std::string_view text) : text_(text) {}
    bool Next(std::string_view& line, std::size_t& number)
    {
        // A line break at the very end starts no further line: after "a\n" pos_ is 2, the size,
        // and the reading ends. Blank lines before that are handed out as empty ones.
        if (pos_ >= text_.size())
            return false;
        std::size_t end = text_.find('\n', pos_);
        if (end == std::string_view::npos)
            end = text_.size();
        line = text_.substr(pos_, end - pos_);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // For a last line without a break, end is the size; pos_ then lies one past it and the
        // next call returns false.
        pos_ = end + 1;
        ++number;
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

constexpr char kHeader[] = "Windows Registry Editor Version 5.00";
// Counted in bytes, so a name with characters outside ASCII holds fewer of them.
constexpr std::size_t kMaxKeyNameLength = 255;
// Keys below a root nest at most this deep, as in the desktop registry; it
// also bounds the recursion of every walk over the tree.
constexpr std::size_t kMaxKeyDepth = 512;
constexpr std::size_t kMaxValueNameLength = 16383;
// The store's own files break a hex list after a number of bytes; exchange files break it by line
// width in AppendExchangeHex.
constexpr std::size_t kHexBytesPerLine = 25;
// Settings take kilobytes; a store file is read whole.
constexpr off_t kMaxStoreFileBytes = off_t(64) << 20;

// Folds ASCII letters only and does not ask the locale, so the order of subkeys does not change
// with the user's language. Other letters have to match byte for byte.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The order used by the binary searches over subkeys. Bytes compare unsigned after folding, and a
// name that is the start of the other comes first: "ab" against "ABC" gives -1, since the first
// two bytes match and 2 is less than 3.
int CompareNoCase(std::string_view a, std::string_view b)
{
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(Lower(a[i]));
        const auto cb = static_cast<unsigned char>(Lower(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

// The data is raw bytes whatever the type: the setters below store texts with their closing zero
// and numbers with the lowest byte first. An empty name is the key's default value, written as
// '@'.
struct Value {
    std::string name;
    RegType type = RegType::None;
    std::vector<unsigned char> data;
};

// One node that owns everything below it. Copying a Key copies the whole subtree, and adding or
// erasing a subkey can move its siblings, so a pointer to a Key holds only until the next such
// change beside or above it.
struct Key {
    std::string name;
    std::vector<Key> subkeys; // sorted by name without regard to case
    std::vector<Value> values; // in the order they were first written

    Key* FindSubkey(std::string_view n)
    {
        // The search gives the first subkey that is not less than n, which may be a larger name;
        // the comparison after it decides whether it is the one.
        auto it = std::lower_bound(subkeys.begin(), subkeys.end(), n,
                                   [](const Key& k, std::string_view s) { return CompareNoCase(k.name, s) < 0; });
        return (it != subkeys.end() && EqualNoCase(it->name, n)) ? &*it : nullptr;
    }
    // Inserts at the sorted place and does not check for an existing key, so callers try
    // FindSubkey first. Two keys with the same name would leave one of them out of the search's
    // reach.
    Key& AddSubkey(std::string_view n)
    {
        auto it = std::lower_bound(subkeys.begin(), subkeys.end(), n,
                                   [](const Key& k, std::string_view s) { return CompareNoCase(k.name, s) < 0; });
        it = subkeys.insert(it, Key{});
        it->name = std::string(n);
        return *it;
    }
    Value* FindValue(std::string_view n)
    {
        // Values are not sorted, so this goes through them one by one.
        for (auto& v : values)
            if (EqualNoCase(v.name, n))
                return &v;
        return nullptr;
    }
};

// Enough of a file's state to tell that it was replaced since it was read. WriteRootFile renames a
// new file into place, so the inode usually differs even where size and time agree. The default
// stamp stands for a missing file.
struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// The cached tree of one root and the stamp of the file it came from. When the stamp no longer
// matches, Change reads the file again, except while the root is dirty, because the tree then
// holds changes that the file lacks.
struct RootState {
    bool loaded = false;
    bool blocked = false; // the file exists but cannot be read: never replace it
    bool dirty = false;   // changed in a batch, not written yet
    Key tree;
    FileStamp stamp;
};

class FolderLock;

// The state all calls share, guarded by mutex. roots is indexed by the numeric value of RegRoot,
// so the enumerators have to stay within 0 to 2.
struct Store {
    std::mutex mutex;
    int batchDepth = 0;
    // Taken by the first change in a batch and kept until the outermost batch ends, so that no
    // other holder of the lock writes between the batch's changes and their saving.
    std::unique_ptr<FolderLock> batchLock;
    std::optional<std::filesystem::path> folder;
    RootState roots[3];
    std::function<void(const std::string&)> notice;
};

// Never destroyed: the store may be used until the very end of the process,
// after static destructors of other units have run.
Store& TheStore()
{
    static Store* store = new Store;
    return *store;
}

const char* RootName(RegRoot root)
{
    switch (root) {
    case RegRoot::CurrentUser: return "HKEY_CURRENT_USER";
    case RegRoot::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case RegRoot::ClassesRoot: return "HKEY_CLASSES_ROOT";
    }
    return "HKEY_CURRENT_USER";
}

std::filesystem::path FindFolder()
{
    // This variable is taken as it stands, relative or not, while XDG_CONFIG_HOME counts only with
    // an absolute path. Variables that are set but empty are passed over.
    if (const char* dir = std::getenv("KX_REGISTRY_DIR"); dir && *dir)
        return dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return std::filesystem::path(xdg) / "morvelle" / "registry";
    return std::filesystem::path(UserHomeFolder()) / ".config" / "morvelle" / "registry";
}

const std::filesystem::path& Folder(Store& store)
{
    // The environment is looked at once; later changes of the variables have no effect until
    // ResetRegistryCache clears the folder. Callers hold the store's mutex, as this may write to
    // the store.
    if (!store.folder)
        store.folder = FindFolder();
    return *store.folder;
}

std::filesystem::path RootFile(Store& store, RegRoot root)
{
    return Folder(store) / (std::string(RootName(root)) + ".reg");
}

FileStamp Stamp(const std::filesystem::path& file)
{
    struct stat st {};
    FileStamp s;
    if (::stat(file.c_str(), &st) != 0)
        return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    // Seconds and nanoseconds go into one number, so that two writes within one second can still
    // be told apart: 5 s and 20 ns give 5000000020.
    s.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

// ---------------------------------------------------------------- text form

void AppendQuoted(std::string& out, std::string_view text)
{
    // Line breaks are escaped too, because the file is read line by line and a raw break would cut
    // the value in two. ParseQuoted undoes exactly these four escapes; the exchange form knows
    // only two of them.
    out += '"';
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    out += '"';
}

void AppendHex(std::string& out, std::size_t prefixLength, const std::vector<unsigned char>& data)
{
    static const char digits[] = "0123456789abcdef";
    std::size_t column = prefixLength;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (i > 0) {
            out += ',';
            // The break comes before byte 25, 50 and so on, so none follows the last byte. Parse
            // joins the lines again at the backslash, and ParseHexList skips the two blanks.
            if (i % kHexBytesPerLine == 0) {
                out += "\\\n  ";
                column = 2;
            }
        }
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
        column += 3;
    }
}

// True when the last byte is a zero and the only one. Just such data survives the quoted form,
// where the reader adds one zero at the end: 61 62 00 passes, while 61 00 62 00 and 61 62 do not.
bool IsPlainText(const std::vector<unsigned char>& data)
{
    if (data.empty() || data.back() != 0)
        return false;
    return std::find(data.begin(), data.end() - 1, 0) == data.end() - 1;
}

void AppendValue(std::string& out, const Value& v)
{
    const std::size_t lineStart = out.size();
    if (v.name.empty())
        out += '@';
    else
        AppendQuoted(out, v.name);
    out += '=';
    // The quoted and the dword form are used only where reading gives the same bytes back. Other
    // data, such as a Dword of 3 bytes or an Sz without its zero, is written as hex with the
    // number of its type and so comes back unchanged.
    if (v.type == RegType::Sz && IsPlainText(v.data)) {
        AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(v.data.data()), v.data.size() - 1));
    } else if (v.type == RegType::Dword && v.data.size() == 4) {
        char text[16];
        // The lowest byte comes first: 78 56 34 12 gives dword:12345678. The top byte is made
        // unsigned before its shift, as a shifted int could run into its sign bit.
        const std::uint32_t n = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (std::uint32_t(v.data[3]) << 24);
        std::snprintf(text, sizeof text, "dword:%08x", n);
        out += text;
    } else {
        if (v.type == RegType::Binary) {
            out += "hex:";
        } else {
            char text[24];
            std::snprintf(text, sizeof text, "hex(%x):", static_cast<unsigned>(v.type));
            out += text;
        }
        AppendHex(out, out.size() - lineStart, v.data);
    }
    out += '\n';
}

// path is the key's full path; it grows and shrinks again below, so that no
// key copies the path of its parent: the time is that of the text written.
// A key without values that has subkeys gets no line of its own: the lines
// of its subkeys name it, and reading them makes it. Deep keys then do not
// repeat the path of every ancestor, and the file grows with what it holds.
void AppendKey(std::string& out, const Key& key, std::string& path)
{
    // A key with neither values nor subkeys still gets its line, as nothing else in the file would
    // name it and it would be gone after the next reading.
    if (!key.values.empty() || key.subkeys.empty()) {
        out += '[';
        out += path;
        out += "]\n";
        for (const auto& v : key.values)
            AppendValue(out, v);
        out += '\n';
    }
    for (const auto& sub : key.subkeys) {
        const std::size_t length = path.size();
        path += '\\';
        path += sub.name;
        AppendKey(out, sub, path);
        path.resize(length);
    }
}

std::string Serialize(RegRoot root, const Key& tree)
{
    std::string out = kHeader;
    out += "\n\n";
    // The root is there without being named, so it gets a line only for values of its own. An
    // empty tree gives just the header, which Parse accepts.
    if (!tree.values.empty()) {
        out += '[';
        out += RootName(root);
        out += "]\n";
        for (const auto& v : tree.values)
            AppendValue(out, v);
        out += '\n';
    }
    std::string path = RootName(root);
    for (const auto& sub : tree.subkeys) {
        path.resize(std::string_view(RootName(root)).size());
        path += '\\';
        path += sub.name;
        AppendKey(out, sub, path);
    }
    return out;
}

struct ParseError {
    std::size_t line;
    std::string what;
};

// Reads a quoted text starting at text[pos] == '"'; pos ends after the
// closing quote.
bool ParseQuoted(std::string_view text, std::size_t& pos, std::string& out)
{
    // The caller has seen the opening quote, which is skipped here. out is appended to and may
    // hold part of the text when false is returned, for a missing closing quote or an unknown
    // escape.
    ++pos;
    while (pos < text.size()) {
        char c = text[pos++];
        if (c == '"')
            return true;
        if (c == '\\') {
            if (pos >= text.size())
                return false;
            c = text[pos++];
            switch (c) {
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            default: return false;
            }
        } else {
            out += c;
        }
    }
    return false;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Pairs of hex digits parted by commas, with blanks allowed around each pair. An empty or blank
// list is valid and gives no bytes. A comma has to be followed by another pair: "01, 02" gives two
// bytes, "01," fails.
bool ParseHexList(std::string_view text, std::vector<unsigned char>& data)
{
    std::size_t pos = 0;
    auto skipBlanks = [&] {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
    };
    skipBlanks();
    if (pos == text.size())
        return true;
    for (;;) {
        skipBlanks();
        if (pos + 2 > text.size())
            return false;
        const int hi = HexDigit(text[pos]);
        const int lo = HexDigit(text[pos + 1]);
        if (hi < 0 || lo < 0)
            return false;
        data.push_back(static_cast<unsigned char>(hi * 16 + lo));
        pos += 2;
        skipBlanks();
        if (pos == text.size())
            return true;
        if (text[pos] != ',')
            return false;
        ++pos;
    }
}

// The digits of a "dword:" value: eight hex digits as the store writes them,
// or with anyDigits one to eight, as hand-written exchange files may have
// them. Null, or what is wrong.
const char* ParseDword(std::string_view digits, bool anyDigits, std::vector<unsigned char>& data)
{
    if (!anyDigits && digits.size() != 8)
        return "a dword needs eight hex digits";
    if (digits.empty() || digits.size() > 8)
        return "a dword needs one to eight hex digits";
    // At most eight digits of four bits each come here, so n cannot overflow: "1f" gives 1 and
    // then 1 * 16 + 15 = 31.
    std::uint32_t n = 0;
    for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0)
            return "invalid hex digit in a dword";
        n = n * 16 + static_cast<std::uint32_t>(d);
    }
    // Lowest byte first, whatever the order of the machine, as QueryNumber expects it: 31 becomes
    // 1f 00 00 00.
    data = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n >> 16),
            static_cast<unsigned char>(n >> 24)};
    return nullptr;
}

// The type of a "hex:" or "hex(n):" value at the start of data; listStart
// is where its list begins. Null, or what is wrong.
const char* ParseHexType(std::string_view data, std::uint32_t& type, std::size_t& listStart)
{
    // The callers have checked that data starts with "hex", so reading goes on at 3. In
    // "hex(2):61,00" the bracket closes at 5, the type becomes 2, the colon stands at 6 and
    // listStart is 7. A plain "hex:" keeps the Binary type.
    std::size_t q = 3;
    type = static_cast<std::uint32_t>(RegType::Binary);
    if (q < data.size() && data[q] == '(') {
        const std::size_t close = data.find(')', q);
        // The distance includes the opening bracket, so 9 means eight digits, the most that fit
        // into the 32 bits of type. Empty brackets are refused as well.
        if (close == std::string_view::npos || close == q + 1 || close - q > 9)
            return "invalid hex type";
        type = 0;
        for (std::size_t i = q + 1; i < close; ++i) {
            const int d = HexDigit(data[i]);
            if (d < 0)
                return "invalid hex type";
            type = type * 16 + static_cast<std::uint32_t>(d);
        }
        q = close + 1;
    }
    if (q >= data.size() || data[q] != ':')
        return "':' expected after hex";
    listStart = q + 1;
    return nullptr;
}

// A backslash would split the name within a path, and a line break or other control character
// would spoil the line that names the key. A ']' is allowed, because both readers look for the
// closing bracket at the end of the line.
bool ValidKeyName(std::string_view name)
{
    if (name.empty() || name.size() > kMaxKeyNameLength)
        return false;
    for (char c : name)
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20)
            return false;
    return true;
}

// Empty parts are dropped, so a leading, doubled or closing backslash makes no name: "\a\\b\"
// gives a and b. An empty path gives no names, which means the parent itself. The views point into
// path and must not outlive it.
std::vector<std::string_view> SplitPath(std::string_view path)
{
    std::vector<std::string_view> names;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Builds the tree from the store's own text form. The first fault ends the reading and is returned
// with its line number; tree may then be half filled, so LoadRoot parses into a key of its own and
// keeps that only on success.
std::optional<ParseError> Parse(RegRoot root, std::string_view text, Key& tree)
{
    // Some editors put a UTF-8 byte order mark in front; with it the first line would not equal
    // the header.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::size_t lineNumber = 0;
    // The key that value lines go to; null until the first key line. It points into tree, where
    // AddSubkey can move keys, so each key line sets it anew from the root.
    Key* current = nullptr;
    bool sawHeader = false;
    const std::string rootName = RootName(root);

    TextLines lines(text);
    auto nextLine = [&](std::string_view& line) { return lines.Next(line, lineNumber); };

    std::string_view line;
    while (nextLine(line)) {
        if (!sawHeader) {
            if (line != kHeader)
                return ParseError{lineNumber, "the first line is not \"" + std::string(kHeader) + "\""};
            sawHeader = true;
            continue;
        }
        std::string_view trimmed = line;
        while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t'))
            trimmed.remove_prefix(1);
        if (trimmed.empty() || trimmed.front() == ';')
            continue;
        if (trimmed.front() == '[') {
            while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t'))
                trimmed.remove_suffix(1);
            if (trimmed.size() < 2 || trimmed.back() != ']')
                return ParseError{lineNumber, "a key line does not end with ']'"};
            const std::string_view path = trimmed.substr(1, trimmed.size() - 2);
            std::string_view first = path.substr(0, path.find('\\'));
            if (!EqualNoCase(first, rootName))
                return ParseError{lineNumber, "the key does not lie below " + rootName};
            // The walk starts at the root and makes what is missing on the way, which is why
            // AppendKey may leave out keys that have only subkeys. A key named a second time is
            // continued, not replaced.
            current = &tree;
            if (first.size() < path.size()) {
                const std::string_view rest = path.substr(first.size() + 1);
                std::size_t start = 0;
                std::size_t depth = 0;
                // The <= lets a closing backslash give one more, empty name, which ValidKeyName
                // then refuses: for "a\" the first name starts at 0 and the second at 2, which is
                // the size.
                while (start <= rest.size()) {
                    // Checked before the level is made, so that no file builds a tree deeper than
                    // the recursive walks are meant to go.
                    if (++depth > kMaxKeyDepth)
                        return ParseError{lineNumber, "the key lies more than " + std::to_string(kMaxKeyDepth) +
                                                          " levels deep"};
                    std::size_t end = rest.find('\\', start);
                    if (end == std::string_view::npos)
                        end = rest.size();
                    const std::string_view name = rest.substr(start, end - start);
                    if (!ValidKeyName(name))
                        return ParseError{lineNumber, "invalid key name \"" + std::string(name) + "\""};
                    Key* sub = current->FindSubkey(name);
                    current = sub ? sub : &current->AddSubkey(name);
                    start = end + 1;
                }
            }
            continue;
        }
        if (!current)
            return ParseError{lineNumber, "a value comes before any key"};
        Value value;
        std::size_t p = 0;
        if (trimmed.front() == '@') {
            p = 1;
        } else if (trimmed.front() == '"') {
            if (!ParseQuoted(trimmed, p, value.name))
                return ParseError{lineNumber, "unterminated value name"};
            // The default value has its own sign, '@', so an empty name in quotes is taken as a
            // damaged line. ParseExchange is less strict and accepts it.
            if (value.name.empty() || value.name.size() > kMaxValueNameLength)
                return ParseError{lineNumber, "invalid value name"};
        } else {
            return ParseError{lineNumber, "unrecognised line"};
        }
        if (p >= trimmed.size() || trimmed[p] != '=')
            return ParseError{lineNumber, "'=' expected after the value name"};
        ++p;
        std::string_view data = trimmed.substr(p);
        if (!data.empty() && data.front() == '"') {
            std::string textValue;
            std::size_t q = 0;
            if (!ParseQuoted(data, q, textValue))
                return ParseError{lineNumber, "unterminated text value"};
            if (data.substr(q).find_first_not_of(" \t") != std::string_view::npos)
                return ParseError{lineNumber, "characters after a text value"};
            value.type = RegType::Sz;
            value.data.assign(textValue.begin(), textValue.end());
            // The quoted form leaves out the closing zero that belongs to the data; AppendValue
            // drops it again when writing.
            value.data.push_back(0);
        } else if (data.substr(0, 6) == "dword:") {
            if (const char* error = ParseDword(data.substr(6), false, value.data))
                return ParseError{lineNumber, error};
            value.type = RegType::Dword;
        } else if (data.substr(0, 3) == "hex") {
            std::uint32_t type;
            std::size_t listStart;
            if (const char* error = ParseHexType(data, type, listStart))
                return ParseError{lineNumber, error};
            std::string list(data.substr(listStart));
            const std::size_t valueLine = lineNumber;
            // A backslash at the end means that the list goes on in the next line. The pieces are
            // joined into a copy, since the views into the text cannot be, and faults name the
            // line on which the value began.
            while (!list.empty() && list.back() == '\\') {
                list.pop_back();
                std::string_view more;
                if (!nextLine(more))
                    return ParseError{valueLine, "the hex list continues past the end of the file"};
                list += more;
            }
            if (!ParseHexList(list, value.data))
                return ParseError{valueLine, "invalid hex list"};
            value.type = static_cast<RegType>(type);
        } else {
            return ParseError{lineNumber, "unrecognised value data"};
        }
        // A name that comes twice under one key keeps its first place and takes the last type and
        // data.
        if (Value* existing = current->FindValue(value.name)) {
            existing->type = value.type;
            existing->data = std::move(value.data);
        } else {
            current->values.push_back(std::move(value));
        }
    }
    if (!sawHeader)
        return ParseError{1, "the file is empty"};
    return std::nullopt;
}

// ---------------------------------------------------------------- files

// Holds the folder's advisory lock while alive.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& folder)
    {
        // The lock file is made when needed and stays; what counts is the lock on it, not its
        // presence. O_CLOEXEC matters because a started program that inherited the descriptor
        // would keep the lock after this process had closed its own.
        fd_ = ::open((folder / "registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0)
            return;
        // Waits for as long as another holder has the lock. A signal only starts the wait again;
        // after any other error Held() is false, and Change then refuses to write.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // closing releases the lock
    }
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

bool ReadWhole(const std::filesystem::path& file, std::string& text)
{
    // A pipe or a device in the store's place would keep the read waiting
    // for ever, or never end.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    // Asked of the open descriptor and not of the path, so that the file tested is the file read,
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxStoreFileBytes) {
        ::close(fd);
        // Set after close, which may itself change errno; LoadRoot puts the text for it into the
        // notice. A folder gives EISDIR, a file above the limit EFBIG and the remaining cases
        // EINVAL.
        errno = S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? EFBIG : EINVAL;
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

// Local time to the second, for names a user can read. Two calls within one second give the same
// tag, so SetAside looks for a free name itself.
std::string TimeTag()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Renames an unreadable root file aside so that it is never overwritten;
// false when it could not be moved.
bool SetAside(const std::filesystem::path& file, const ParseError& error,
              std::vector<std::string>& notices)
{
    std::filesystem::path aside = file;
    aside += ".bad-" + TimeTag();
    // rename would replace an earlier file of the same name without a word, so names are tried
    // until one is free: first the tag alone, then the tag with -2, -3 and so on.
    for (int n = 2; std::filesystem::exists(aside); ++n) {
        aside = file;
        aside += ".bad-" + TimeTag() + "-" + std::to_string(n);
    }
    const std::string where = "The settings file " + file.string() + " could not be read (line " +
                              std::to_string(error.line) + ": " + error.what + ").";
    // The user gets a notice in both cases. When the move fails, the result makes LoadRoot block
    // the root, so that the file is still not overwritten.
    if (::rename(file.c_str(), aside.c_str()) == 0) {
        notices.push_back(where + " It was kept as " + aside.string() +
                          " and the default settings are used.");
        return true;
    }
    notices.push_back(where + " It could not be set aside (" + std::strerror(errno) +
                      "); the default settings are used and it will not be changed.");
    return false;
}

// Reads the root file into the state. An unreadable file is set aside when
// the folder lock is held; without the lock it is left alone and the root is
// marked so that the next change re-reads it under the lock first. A file that
// exists but cannot be opened blocks every change of the root.
void LoadRoot(Store& store, RegRoot root, bool locked, std::vector<std::string>& notices)
{
    RootState& state = store.roots[static_cast<int>(root)];
    const std::filesystem::path file = RootFile(store, root);
    state.tree = Key{};
    // Set before anything can fail: a bad file is then reported once and not again by each read
    // that follows.
    state.loaded = true;
    state.blocked = false;
    // Taken before the reading. If the file is replaced in between, the stamp is the older one,
    // and the next change sees the difference and reads again instead of losing what was written.
    state.stamp = Stamp(file);
    if (!state.stamp.exists)
        return;
    std::string text;
    if (!ReadWhole(file, text)) {
        if (errno == ENOENT) { // replaced by another process meanwhile
            state.stamp = FileStamp{};
            return;
        }
        notices.push_back("The settings file " + file.string() + " could not be opened (" +
                          std::strerror(errno) + "); the default settings are used and the file is not changed.");
        state.blocked = true;
        return;
    }
    // Parsed aside, so that a fault in the middle leaves the state with the empty tree set above
    // and not with half of the settings.
    Key tree;
    if (auto error = Parse(root, text, tree)) {
        if (locked) {
            state.blocked = !SetAside(file, *error, notices);
            // After the move there is usually no file any more, and the stamp has to say so for
            // the next change to find things as they are.
            state.stamp = Stamp(file);
        } else {
            notices.push_back("The settings file " + file.string() + " could not be read (line " +
                              std::to_string(error->line) + ": " + error->what +
                              "); the default settings are used.");
            // The stamp of a missing file cannot match the bad file that is still there; this is
            // the mark that makes Change read it again.
            state.stamp = FileStamp{};
        }
        return;
    }
    state.tree = std::move(tree);
}

// Loads the root for reading. A missing folder is an empty store; the lock is
// taken when the folder exists, so that a bad file can be set aside at once.
void EnsureLoaded(Store& store, RegRoot root, std::vector<std::string>& notices)
{
    RootState& state = store.roots[static_cast<int>(root)];
    // Once a root is loaded, reads do not look at its file again. What another process wrote shows
    // after a change here has read the file, or after ResetRegistryCache.
    if (state.loaded)
        return;
    std::error_code ec;
    if (!std::filesystem::is_directory(Folder(store), ec)) {
        // A read creates nothing on disk. The stamp stays that of a missing file, so a change
        // reads the file first if one has appeared by then.
        state = RootState{};
        state.loaded = true;
        return;
    }
    if (store.batchLock && store.batchLock->Held()) {
        // A second lock of our own would wait for the batch's forever.
        LoadRoot(store, root, true, notices);
        return;
    }
    FolderLock lock(Folder(store));
    // Without the lock the file is still read, but LoadRoot then does not move a bad one, as
    // another process could be about to replace it.
    LoadRoot(store, root, lock.Held(), notices);
}

// Replaces the root file through a temporary file; 0 or the system error.
int WriteRootFile(const std::filesystem::path& file, const std::string& text)
{
    // Under the folder lock no other write of the file runs: every temporary
    // file of it is left by a write that was killed.
    RemoveLeftoverTemporaryFiles(file, false, std::chrono::seconds(0));
    std::string temp = TemporaryFileTemplate(file, false);
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::fchmod(fd, 0644);
    int error = 0;
    std::size_t done = 0;
    // write may take only a part of the text, and done counts what is out. A result of 0 is turned
    // into EIO, as the loop could otherwise go on for ever.
    while (done < text.size() && !error) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            error = n < 0 ? errno : EIO;
        else
            done += static_cast<std::size_t>(n);
    }
    // The bytes have to be on the disk before the rename; after a crash the file's name could
    // otherwise stand for an empty or partial text.
    if (!error && ::fsync(fd) != 0)
        error = errno;
    // Closed after a failure too, but the earlier error is the one returned.
    if (::close(fd) != 0 && !error)
        error = errno;
    // The rename swaps the files in one step, so a reader that opens the name gets the whole old
    // text or the whole new one and needs no lock for that.
    if (!error && ::rename(temp.c_str(), file.c_str()) != 0)
        error = errno;
    if (error)
        ::unlink(temp.c_str());
    return error;
}

void Deliver(Store& store, std::vector<std::string>& notices)
{
    if (notices.empty())
        return;
    // The handler is copied under the mutex and called without it. It may use the registry itself,
    // and a std::mutex must not be locked again by the thread that holds it.
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard guard(store.mutex);
        handler = store.notice;
    }
    for (const auto& text : notices) {
        if (handler)
            handler(text);
        else
            std::cerr << text << '\n';
    }
}

// No names give the tree itself, which is the root key. A name that is missing on the way gives
// null; this is how a key deleted after it was opened is noticed.
Key* Walk(Key& tree, const std::vector<std::string>& names)
{
    Key* key = &tree;
    for (const auto& n : names) {
        key = key->FindSubkey(n);
        if (!key)
            return nullptr;
    }
    return key;
}

} // namespace

// RegistryAccess runs reads and changes of one root under the store's lock.
class RegistryAccess {
public:
    // fn(const Key& tree) -> RegError
    template <class Fn>
    static RegError Read(RegRoot root, Fn&& fn)
    {
        Store& store = TheStore();
        std::vector<std::string> notices;
        RegError result;
        {
            // fn runs with the mutex held, so it must not call the registry again, and it has to
            // copy what it wants to keep: pointers into the tree mean nothing once the mutex is
            // released.
            std::lock_guard guard(store.mutex);
            EnsureLoaded(store, root, notices);
            result = fn(store.roots[static_cast<int>(root)].tree);
        }
        Deliver(store, notices);
        return result;
    }

    // fn(Key& tree, bool& changed) -> RegError; the change is written only
    // when fn returns Ok and set changed.
    template <class Fn>
    static RegError Change(RegRoot root, Fn&& fn)
    {
        Store& store = TheStore();
        std::vector<std::string> notices;
        RegError result = RegError::Ok;
        {
            std::lock_guard guard(store.mutex);
            const std::filesystem::path folder = Folder(store);
            std::error_code ec;
            // The error is not looked at here: without the folder the lock file cannot be opened
            // either, and Held() then turns the change into WriteFailed.
            std::filesystem::create_directories(folder, ec);
            std::optional<FolderLock> local;
            FolderLock* lock;
            if (store.batchDepth > 0) {
                // The first change of a batch takes the lock and the later ones find it held. If
                // it could not be taken, the next change tries again.
                if (!store.batchLock || !store.batchLock->Held())
                    store.batchLock = std::make_unique<FolderLock>(folder);
                lock = store.batchLock.get();
            } else {
                // The optional lives in the same block as the mutex guard, so outside a batch the
                // folder lock is released at the end of this one change.
                lock = &local.emplace(folder);
            }
            if (!lock->Held()) {
                result = RegError::WriteFailed;
            } else {
                RootState& state = store.roots[static_cast<int>(root)];
                const std::filesystem::path file = RootFile(store, root);
                // Another process may have written since the last reading, and saving the old tree
                // would undo its changes. A dirty tree is kept, because its changes are not in the
                // file yet and reading would drop them.
                if (!state.loaded || (!state.dirty && Stamp(file) != state.stamp))
                    LoadRoot(store, root, true, notices);
                // fn edits a copy, so neither an error half way nor a failed write touches the
                // cached tree. This costs a copy of the whole root for each change, within a batch
                // too.
                Key copy = state.tree;
                bool changed = false;
                result = fn(copy, changed);
                if (result == RegError::Ok && changed) {
                    // The file is there but could neither be read nor moved away; writing would
                    // destroy what it holds.
                    if (state.blocked) {
                        result = RegError::WriteFailed;
                    } else if (store.batchDepth > 0) {
                        // Within a batch only the memory changes, and later reads see it at once.
                        // The file follows when the outermost batch ends.
                        state.tree = std::move(copy);
                        state.dirty = true;
                    } else if (WriteRootFile(file, Serialize(root, copy)) == 0) {
                        state.tree = std::move(copy);
                        // Without the new stamp the next change would take this write for another
                        // process's and read the file again.
                        state.stamp = Stamp(file);
                    } else {
                        result = RegError::WriteFailed;
                    }
                }
            }
        }
        Deliver(store, notices);
        return result;
    }

    static RegKey Make(RegRoot root, std::vector<std::string> names)
    {
        RegKey key;
        key.root_ = root;
        key.names_ = std::move(names);
        key.open_ = true;
        return key;
    }
};

// The names below the root, joined by backslashes. The root's own name is not part of it, so a
// root key gives an empty text.
std::string RegKey::Path() const
{
    std::string path;
    for (const auto& n : names_) {
        if (!path.empty())
            path += '\\';
        path += n;
    }
    return path;
}

// Compares root, state and names without regard to case; the store is not asked, so two keys can
// be the same and both be deleted. Closed keys of one root are equal, since Close clears the
// names.
bool RegKey::SameKey(const RegKey& other) const
{
    if (open_ != other.open_ || root_ != other.root_ || names_.size() != other.names_.size())
        return false;
    for (std::size_t i = 0; i < names_.size(); ++i)
        if (!EqualNoCase(names_[i], other.names_[i]))
            return false;
    return true;
}

// Nothing is held in the store for an open key, so closing only forgets the names.
void RegKey::Close()
{
    open_ = false;
    names_.clear();
}

RegError RegOpenKey(const RegKey& parent, std::string_view subPath, RegKey& result)
{
    if (!parent.IsOpen())
        return RegError::NotFound;
    const auto names = SplitPath(subPath);
    // The names are checked before the tree is looked at, so a bad one gives InvalidName even when
    // the keys above it are missing. RegCreateKey relies on this.
    for (auto n : names)
        if (!ValidKeyName(n))
            return RegError::InvalidName;
    std::vector<std::string> full;
    const RegError error = RegistryAccess::Read(parent.Root(), [&](Key& tree) {
        Key* key = Walk(tree, parent.Names());
        if (!key)
            return RegError::NotFound;
        full = parent.Names();
        for (auto n : names) {
            key = key->FindSubkey(n);
            if (!key)
                return RegError::NotFound;
            // The spelling is that of the tree and not of the caller: a key made as "Foo" and
            // opened as "FOO" is called "Foo" in the result.
            full.push_back(key->name);
        }
        return RegError::Ok;
    });
    // result is left alone on a failure and is set only after the walk, so the caller may pass the
    // same object as parent and result.
    if (error == RegError::Ok)
        result = RegistryAccess::Make(parent.Root(), std::move(full));
    return error;
}

RegError RegCreateKey(const RegKey& parent, std::string_view subPath, RegKey& result, bool* created)
{
    if (created)
        *created = false;
    // Opening first spares an existing key the folder lock and the copy of the tree. An error
    // other than NotFound ends the call here, so the names used below are known to be valid.
    RegError error = RegOpenKey(parent, subPath, result);
    if (error != RegError::NotFound)
        return error;
    if (!parent.IsOpen())
        return RegError::NotFound;
    const auto names = SplitPath(subPath);
    // Parse refuses a whole file for one key that lies too deep, so such a key must not get into
    // the tree. A parent at depth 510 may get two more levels but not three.
    if (parent.Names().size() + names.size() > kMaxKeyDepth)
        return RegError::TooDeep;
    std::vector<std::string> full;
    bool newKey = false;
    error = RegistryAccess::Change(parent.Root(), [&](Key& tree, bool& changed) {
        // The walk is done again under the folder lock, because Change may have read a newer file
        // than the one the open above saw.
        Key* key = Walk(tree, parent.Names());
        if (!key)
            return RegError::NotFound;
        full = parent.Names();
        for (auto n : names) {
            Key* sub = key->FindSubkey(n);
            // The last name decides. Once one name is new, those below it are new too; without any
            // names newKey stays false.
            newKey = !sub;
            if (!sub) {
                sub = &key->AddSubkey(n);
                changed = true;
            }
            key = sub;
            full.push_back(key->name);
        }
        return RegError::Ok;
    });
    if (error == RegError::Ok) {
        result = RegistryAccess::Make(parent.Root(), std::move(full));
        if (created)
            *created = newKey;
    }
    return error;
}

namespace {

// Runs read(k) on the open key's node; NotFound when the key is closed or has
// been deleted since it was opened.
template <class Read>
RegError ReadKey(const RegKey& key, Read read)
{
    if (!key.IsOpen())
        return RegError::NotFound;
    // The walk and read run in one go under the mutex, so no other thread can delete the key
    // between the two.
    return RegistryAccess::Read(key.Root(), [&](Key& tree) {
        Key* k = Walk(tree, key.Names());
        return k ? read(*k) : RegError::NotFound;
    });
}

// The same for a change: change(k, changed) sets changed when it altered the
// tree, so that only a real change is written.
template <class Change>
RegError ChangeKey(const RegKey& key, Change change)
{
    if (!key.IsOpen())
        return RegError::NotFound;
    return RegistryAccess::Change(key.Root(), [&](Key& tree, bool& changed) {
        Key* k = Walk(tree, key.Names());
        return k ? change(*k, changed) : RegError::NotFound;
    });
}

// The value's bytes when its type is one that accepts; TypeMismatch else.
template <class Accepts>
RegError QueryValueOfType(const RegKey& key, std::string_view name, Accepts accepts,
                          std::vector<unsigned char>& data)
{
    RegType type;
    const RegError error = RegQueryValue(key, name, type, data);
    if (error != RegError::Ok)
        return error;
    // data is filled even when the type is refused, so the callers pass a buffer of their own and
    // hand on its content only after Ok.
    return accepts(type) ? RegError::Ok : RegError::TypeMismatch;
}

} // namespace

RegError RegQueryValue(const RegKey& key, std::string_view name, RegType& type,
                       std::vector<unsigned char>& data)
{
    // type and data are copied out under the mutex and stay as they were when the value is
    // missing.
    return ReadKey(key, [&](Key& k) {
        const Value* v = k.FindValue(name);
        if (!v)
            return RegError::NotFound;
        type = v->type;
        data = v->data;
        return RegError::Ok;
    });
}

RegError RegSetValue(const RegKey& key, std::string_view name, RegType type,
                     std::span<const unsigned char> data)
{
    // Parse refuses a file with a longer name, so none may get in. An empty name is allowed and
    // sets the key's default value.
    if (name.size() > kMaxValueNameLength)
        return RegError::InvalidName;
    return ChangeKey(key, [&](Key& k, bool& changed) {
        Value* v = k.FindValue(name);
        if (!v) {
            k.values.push_back(Value{std::string(name), type, {}});
            v = &k.values.back();
        } else if (v->type == type && std::equal(v->data.begin(), v->data.end(), data.begin(), data.end())) {
            // The same type and bytes are there already: changed stays false and the file is not
            // written.
            return RegError::Ok;
        }
        v->type = type;
        v->data.assign(data.begin(), data.end());
        changed = true;
        return RegError::Ok;
    });
}

RegError RegQueryString(const RegKey& key, std::string_view name, std::string& text)
{
    std::vector<unsigned char> data;
    const RegError error = QueryValueOfType(
        key, name, [](RegType type) { return type == RegType::Sz || type == RegType::ExpandSz; }, data);
    if (error != RegError::Ok)
        return error;
    // The text ends at the first zero, or at the end of the data when there is none, so a value
    // stored without its zero is still read. Variables in an ExpandSz text are left as they stand.
    const auto end = std::find(data.begin(), data.end(), 0);
    text.assign(data.begin(), end);
    return RegError::Ok;
}

RegError RegSetString(const RegKey& key, std::string_view name, std::string_view text, RegType type)
{
    std::vector<unsigned char> data(text.begin(), text.end());
    // The zero is part of the stored data: "ab" becomes 61 62 00. A zero within the text is stored
    // as well, but RegQueryString would stop there.
    data.push_back(0);
    return RegSetValue(key, name, type, data);
}

RegError RegQueryMultiString(const RegKey& key, std::string_view name, std::vector<std::string>& texts)
{
    std::vector<unsigned char> data;
    const RegError error =
        QueryValueOfType(key, name, [](RegType type) { return type == RegType::MultiSz; }, data);
    if (error != RegError::Ok)
        return error;
    texts.clear();
    auto it = data.begin();
    // The texts stand one after another, each with its zero, and an empty one ends the list: 61 00
    // 62 63 00 00 gives "a" and "bc". If the closing zeros are missing, the last text is still
    // taken up to the end of the data.
    while (it != data.end() && *it != 0) {
        auto end = std::find(it, data.end(), 0);
        texts.emplace_back(it, end);
        it = end == data.end() ? end : end + 1;
    }
    return RegError::Ok;
}

RegError RegSetMultiString(const RegKey& key, std::string_view name, const std::vector<std::string>& texts)
{
    std::vector<unsigned char> data;
    for (const auto& t : texts) {
        if (t.empty() || t.find('\0') != std::string::npos)
            return RegError::InvalidName; // would end the list early
        data.insert(data.end(), t.begin(), t.end());
        data.push_back(0);
    }
    // The additional zero ends the list. A list without texts is this one byte, which
    // RegQueryMultiString reads as empty.
    data.push_back(0);
    return RegSetValue(key, name, RegType::MultiSz, data);
}

namespace {

template <class T>
RegError QueryNumber(const RegKey& key, std::string_view name, RegType wanted, T& value)
{
    std::vector<unsigned char> data;
    const RegError error = QueryValueOfType(key, name, [&](RegType type) { return type == wanted; }, data);
    if (error != RegError::Ok)
        return error;
    // RegSetValue accepts a number type with data of any length, so the size is checked here and a
    // wrong one is refused rather than read in part.
    if (data.size() != sizeof(T))
        return RegError::TypeMismatch;
    T n = 0;
    // Lowest byte first: 2c 01 00 00 gives 0x2c + (1 << 8) = 300. Each byte is widened to T before
    // its shift, since in a 64-bit number the shift goes up to 56.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        n |= static_cast<T>(data[i]) << (8 * i);
    value = n;
    return RegError::Ok;
}

template <class T>
RegError SetNumber(const RegKey& key, std::string_view name, RegType type, T value)
{
    unsigned char data[sizeof(T)];
    // The reverse of QueryNumber: 300 as 32 bits becomes 2c 01 00 00. Shifting instead of copying
    // memory gives the same bytes on every machine.
    for (std::size_t i = 0; i < sizeof(T); ++i)
        data[i] = static_cast<unsigned char>(value >> (8 * i));
    return RegSetValue(key, name, type, data);
}

} // namespace

RegError RegQueryDword(const RegKey& key, std::string_view name, std::uint32_t& value)
{
    return QueryNumber(key, name, RegType::Dword, value);
}

RegError RegSetDword(const RegKey& key, std::string_view name, std::uint32_t value)
{
    return SetNumber(key, name, RegType::Dword, value);
}

RegError RegQueryQword(const RegKey& key, std::string_view name, std::uint64_t& value)
{
    return QueryNumber(key, name, RegType::Qword, value);
}

RegError RegSetQword(const RegKey& key, std::string_view name, std::uint64_t value)
{
    return SetNumber(key, name, RegType::Qword, value);
}

RegError RegQueryBinary(const RegKey& key, std::string_view name, std::vector<unsigned char>& data)
{
    // Read aside, so that a failed query leaves the caller's data as it was.
    std::vector<unsigned char> bytes;
    const RegError error =
        QueryValueOfType(key, name, [](RegType type) { return type == RegType::Binary; }, bytes);
    if (error != RegError::Ok)
        return error;
    data = std::move(bytes);
    return RegError::Ok;
}

RegError RegSetBinary(const RegKey& key, std::string_view name, std::span<const unsigned char> data)
{
    return RegSetValue(key, name, RegType::Binary, data);
}

RegError RegEnumKey(const RegKey& key, std::size_t index, std::string& name)
{
    // The index refers to the tree as it is at this call, in sorted order. A key added or deleted
    // between two calls shifts the ones after it, so a loop that deletes key 0 finds the next one
    // at 0 again.
    return ReadKey(key, [&](Key& k) {
        if (index >= k.subkeys.size())
            return RegError::NoMoreItems;
        name = k.subkeys[index].name;
        return RegError::Ok;
    });
}

RegError RegEnumValue(const RegKey& key, std::size_t index, std::string& name, RegType* type,
                      std::vector<unsigned char>* data)
{
    // Values come in the order in which they were first set, and the default value has an empty
    // name. type and data may be null when they are not wanted.
    return ReadKey(key, [&](Key& k) {
        if (index >= k.values.size())
            return RegError::NoMoreItems;
        const Value& v = k.values[index];
        name = v.name;
        if (type)
            *type = v.type;
        if (data)
            *data = v.data;
        return RegError::Ok;
    });
}

RegError RegDeleteValue(const RegKey& key, std::string_view name)
{
    return ChangeKey(key, [&](Key& k, bool& changed) {
        auto it = std::find_if(k.values.begin(), k.values.end(),
                               [&](const Value& v) { return EqualNoCase(v.name, name); });
        // A missing value is an error for the caller but leaves changed false, so nothing is
        // written.
        if (it == k.values.end())
            return RegError::NotFound;
        k.values.erase(it);
        changed = true;
        return RegError::Ok;
    });
}

namespace {

RegError DeleteKey(const RegKey& parent, std::string_view subKey, bool whole)
{
    if (!parent.IsOpen())
        return RegError::NotFound;
    const auto names = SplitPath(subKey);
    // Without a name the parent itself would be meant. That is refused, so this call cannot delete
    // a root.
    if (names.empty())
        return RegError::InvalidName;
    for (auto n : names)
        if (!ValidKeyName(n))
            return RegError::InvalidName;
    return RegistryAccess::Change(parent.Root(), [&](Key& tree, bool& changed) {
        Key* k = Walk(tree, parent.Names());
        // Goes down to the key above the one to delete, because erasing needs the vector that
        // holds it: for "a\b\c" the loop takes a and b, and c is looked up in b.
        for (std::size_t i = 0; k && i + 1 < names.size(); ++i)
            k = k->FindSubkey(names[i]);
        if (!k)
            return RegError::NotFound;
        Key* victim = k->FindSubkey(names.back());
        if (!victim)
            return RegError::NotFound;
        // A plain delete spares a key with subkeys; its values alone do not protect it.
        if (!whole && !victim->subkeys.empty())
            return RegError::KeyHasSubkeys;
        // The distance from the start of the vector gives the place to erase. The subtree goes
        // with the key, and a RegKey still open on any part of it gives NotFound from then on.
        k->subkeys.erase(k->subkeys.begin() + (victim - k->subkeys.data()));
        changed = true;
        return RegError::Ok;
    });
}

} // namespace

RegError RegDeleteKey(const RegKey& parent, std::string_view subKey)
{
    return DeleteKey(parent, subKey, false);
}

RegError RegDeleteTree(const RegKey& parent, std::string_view subKey)
{
    return DeleteKey(parent, subKey, true);
}

RegistryBatch::RegistryBatch()
{
    Store& store = TheStore();
    std::lock_guard guard(store.mutex);
    // Only counts; the folder lock waits for the first change, so a batch that merely reads keeps
    // no other process out. The depth belongs to the whole process, so a change made by another
    // thread meanwhile joins the batch.
    ++store.batchDepth;
}

RegistryBatch::~RegistryBatch()
{
    Store& store = TheStore();
    std::vector<std::string> notices;
    {
        std::lock_guard guard(store.mutex);
        // Inner batches end without writing; the outermost one saves what all of them changed.
        if (--store.batchDepth > 0)
            return;
        // Each root has its own file and is saved by itself, so one may fail while the others are
        // written. Roots that were only read are skipped.
        for (int r = 0; r < 3; ++r) {
            RootState& state = store.roots[r];
            if (!state.dirty)
                continue;
            state.dirty = false;
            const RegRoot root = static_cast<RegRoot>(r);
            const std::filesystem::path file = RootFile(store, root);
            if (const int error = WriteRootFile(file, Serialize(root, state.tree)); error == 0) {
                state.stamp = Stamp(file);
            } else {
                // A destructor cannot return an error, so the notice is the only word of it. The
                // calls that made these changes have already returned Ok.
                notices.push_back("The settings could not be saved to " + file.string() + " (" +
                                  std::strerror(error) + ").");
                state.loaded = false; // read what the file holds again
            }
        }
        // Released after the last file is written, so that nobody gets in between, and before the
        // notices go out, so that a slow handler does not keep other processes waiting.
        store.batchLock.reset();
    }
    Deliver(store, notices);
}

// ---------------------------------------------------------------- exchange files

namespace {

constexpr char kHeader4[] = "REGEDIT4";

void AppendUtf16Unit(std::string& out, std::uint32_t unit)
{
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

// The length of the valid UTF-8 sequence at text[i], 0 when none starts
// there; cp takes its code point.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i, std::uint32_t& cp)
{
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    // The first byte gives the length. C0, C1 and F5 upwards could only begin forms that are too
    // long or numbers that are too large, and 80 to BF only continue a sequence, so these give 0.
    const std::size_t n = (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    if (!n || i + n > text.size())
        return 0;
    // The mask keeps 5, 4 or 3 bits of the first byte for the lengths 2, 3 and 4. For E2 82 AC
    // that is 2, then (2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC.
    std::uint32_t v = c & (0x7Fu >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto d = static_cast<unsigned char>(text[i + k]);
        if ((d & 0xC0) != 0x80)
            return 0;
        v = (v << 6) | (d & 0x3F);
    }
    // Refuses a number written with more bytes than it needs, such as E0 80 80 for 0, as well as
    // surrogates, which stand for no character by themselves.
    const std::uint32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    if (v < least || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    cp = v;
    return n;
}

// Gives the place and not just a yes or no, so that ParseExchange can count the line breaks before
// it and name the line.
std::size_t FirstInvalidUtf8(std::string_view text)
{
    std::uint32_t cp;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = Utf8SequenceAt(text, i, cp);
        if (!n)
            return i;
        i += n;
    }
    return std::string_view::npos;
}

// UTF-8 to UTF-16 little-endian bytes. A byte that starts no valid sequence
// becomes U+FFFD, so that any text the store holds can be written.
void AppendUtf16(std::string& out, std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        std::uint32_t cp = 0xFFFD;
        std::size_t length = Utf8SequenceAt(text, i, cp);
        if (!length) {
            cp = 0xFFFD;
            // Going on by one byte lets the reading find the next valid sequence, so one bad byte
            // costs one character.
            length = 1;
        }
        if (cp >= 0x10000) {
            // Characters above U+FFFF take two units with ten bits each. For U+1F600 the rest is
            // 0xF600: its upper bits 0x3D give D83D and its lower bits 0x200 give DE00.
            AppendUtf16Unit(out, 0xD800 + ((cp - 0x10000) >> 10));
            AppendUtf16Unit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            AppendUtf16Unit(out, cp);
        }
        i += length;
    }
}

void AppendUtf8(std::string& out, std::uint32_t cp)
{
    // The shortest form for each range, which is the one Utf8SequenceAt accepts: 0x20AC falls into
    // the third case and becomes E2 82 AC.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// UTF-16 little-endian bytes to UTF-8; a lone surrogate becomes U+FFFD.
// False for an odd number of bytes.
bool Utf16ToUtf8(std::string_view bytes, std::string& out)
{
    if (bytes.size() % 2 != 0)
        return false;
    auto unitAt = [&](std::size_t i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) |
               (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8);
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        std::uint32_t cp = unitAt(i);
        // A high unit counts only when all of the next unit is there and is a low one. D83D DE00
        // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the second unit is then skipped.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size() && unitAt(i + 2) >= 0xDC00 &&
            unitAt(i + 2) <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00);
            i += 2;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return true;
}

// Characters, not bytes, decide where a hex list wraps.
std::size_t CharacterCount(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The exchange form quotes only '\' and '"'; texts with line breaks or
// other control characters go as hex(1) instead.
void AppendExchangeQuoted(std::string& out, std::string_view text)
{
    out += '"';
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
}

bool HasControlCharacter(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// A line ends with ",\" before column 80 where the next byte would not fit;
// continued lines start with two blanks.
void AppendExchangeHex(std::string& out, std::size_t column, std::string_view data)
{
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < data.size(); ++i) {
        const bool last = i + 1 == data.size();
        // A byte within the list needs four columns for its digits, the comma and the backslash;
        // the last needs two. At column 75 it still fits, as 75 + 4 = 79, and at 76 the line is
        // broken first. After a long name the break can come before the first byte.
        if (column + (last ? 2 : 4) > 79) {
            out += "\\\r\n  ";
            column = 2;
        }
        const auto byte = static_cast<unsigned char>(data[i]);
        out += digits[byte >> 4];
        out += digits[byte & 15];
        column += 2;
        if (!last) {
            out += ',';
            ++column;
        }
    }
}

bool IsTextType(RegType type)
{
    return type == RegType::Sz || type == RegType::ExpandSz || type == RegType::MultiSz;
}

void AppendExchangeValue(std::string& out, const Value& v)
{
    std::string line;
    if (v.name.empty())
        line = "@";
    else
        AppendExchangeQuoted(line, v.name);
    line += '=';
    const std::string_view bytes(reinterpret_cast<const char*>(v.data.data()), v.data.size());
    // IsPlainText has made sure of a closing zero, so size() - 1 cannot wrap round and cuts off
    // just that zero.
    if (v.type == RegType::Sz && IsPlainText(v.data) && !HasControlCharacter(bytes.substr(0, bytes.size() - 1))) {
        AppendExchangeQuoted(line, bytes.substr(0, bytes.size() - 1));
    } else if (v.type == RegType::Dword && v.data.size() == 4) {
        char text[16];
        const std::uint32_t n = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (std::uint32_t(v.data[3]) << 24);
        std::snprintf(text, sizeof text, "dword:%08x", n);
        line += text;
    } else {
        if (v.type == RegType::Binary) {
            line += "hex:";
        } else {
            char text[24];
            std::snprintf(text, sizeof text, "hex(%x):", static_cast<unsigned>(v.type));
            line += text;
        }
        // The file carries texts in UTF-16, as every text of the format.
        std::string data;
        // The tree keeps texts as bytes that are taken for UTF-8, so they are widened here: "a"
        // with its zero, 61 00, becomes 61 00 00 00. Data of other types goes out as it is.
        if (IsTextType(v.type))
            AppendUtf16(data, bytes);
        else
            data.assign(bytes);
        // The list starts where the name and the type end, so the first line holds fewer bytes
        // than the ones after it.
        AppendExchangeHex(line, CharacterCount(line), data);
    }
    out += line;
    out += "\r\n";
}

// Unlike AppendKey this writes a line for every key, also for one that has only subkeys. path is
// shared down the recursion and cut back after each subkey.
bool AppendExchangeKey(std::string& out, const Key& key, std::string& path)
{
    out += '[';
    out += path;
    out += "]\r\n";
    for (const auto& v : key.values) {
        // A line break in a name cannot be written in this form. The whole export fails then, so
        // that no file comes out that silently lacks a value.
        if (v.name.find_first_of("\r\n") != std::string::npos)
            return false;
        AppendExchangeValue(out, v);
    }
    out += "\r\n";
    for (const auto& sub : key.subkeys) {
        const std::size_t length = path.size();
        path += '\\';
        path += sub.name;
        const bool ok = AppendExchangeKey(out, sub, path);
        path.resize(length);
        if (!ok)
            return false;
    }
    return true;
}

// One change an exchange file asks for, in the file's order. The values of a
// key follow the step that makes the key.
struct ImportStep {
    enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue } kind;
    std::vector<std::string> names; // the key below the root (CreateKey, DeleteKey)
    Value value;                    // SetValue; the name only for DeleteValue
};

// The exchange form's quoted text: '\' escapes '\' and '"' only.
bool ParseExchangeQuoted(std::string_view text, std::size_t& pos, std::string& out)
{
    // Begins at the opening quote, which the caller has seen. An escape of another character is a
    // fault, not taken literally.
    ++pos;
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c == '"')
            return true;
        if (c == '\\') {
            if (pos >= text.size() || (text[pos] != '\\' && text[pos] != '"'))
                return false;
            out += text[pos++];
        } else {
            out += c;
        }
    }
    return false;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::string JoinedPath(RegRoot root, const std::vector<std::string>& names)
{
    std::string path = RootName(root);
    for (const auto& n : names)
        path += '\\' + n;
    return path;
}

// Turns the file into steps and does not touch the tree. A fault anywhere thus stops the import
// before its first change, and RegCheckImportFile can run the same checks alone.
std::optional<ParseError> ParseExchange(std::string_view bytes, RegRoot root, const std::vector<std::string>& within,
                                        std::vector<ImportStep>& steps)
{
    std::string converted;
    std::string_view text = bytes;
    // FF FE marks UTF-16 with the low byte first, the form RegExportKey writes. It is turned into
    // UTF-8 so that the rest deals with one form; text then points into converted, which has to
    // live as long.
    if (bytes.substr(0, 2) == "\xFF\xFE") {
        if (!Utf16ToUtf8(bytes.substr(2), converted))
            return ParseError{1, "the file ends in the middle of a UTF-16 character"};
        text = converted;
    } else {
        if (text.substr(0, 3) == "\xEF\xBB\xBF")
            text.remove_prefix(3);
        // Names are kept as UTF-8; bytes of another code page would not
        // come back as they were written.
        if (const std::size_t bad = FirstInvalidUtf8(text); bad != std::string_view::npos)
            return ParseError{static_cast<std::size_t>(std::count(text.begin(), text.begin() + bad, '\n')) + 1,
                              "the text is neither UTF-8 nor UTF-16"};
    }
    std::size_t lineNumber = 0;
    TextLines lines(text);
    auto nextLine = [&](std::string_view& line) { return lines.Next(line, lineNumber); };

    std::string_view line;
    if (!nextLine(line))
        return ParseError{1, "the file is empty"};
    // Texts of the hex forms are UTF-16 in version 5 files, the bytes of the
    // text in REGEDIT4 files.
    bool unicode = false;
    line = TrimBlanks(line);
    if (line == kHeader)
        unicode = true;
    else if (line != kHeader4)
        return ParseError{1, "the first line is neither \"" + std::string(kHeader) + "\" nor \"" + kHeader4 + "\""};

    const std::string rootName = RootName(root);
    bool inKey = false;
    while (nextLine(line)) {
        // Continued lines move lineNumber on, so the number of the line where the entry begins is
        // kept for the messages.
        const std::size_t first = lineNumber;
        std::string_view trimmed = TrimBlanks(line);
        if (trimmed.empty() || trimmed.front() == ';')
            continue;
        if (trimmed.front() == '[') {
            if (trimmed.back() != ']' || trimmed.size() < 2)
                return ParseError{first, "a key line does not end with ']'"};
            std::string_view path = trimmed.substr(1, trimmed.size() - 2);
            // A '-' in front of the path asks for the key to be deleted. It is taken off first, so
            // that the path is checked like any other.
            const bool remove = !path.empty() && path.front() == '-';
            if (remove)
                path.remove_prefix(1);
            ImportStep step{remove ? ImportStep::DeleteKey : ImportStep::CreateKey, {}, {}};
            std::size_t start = 0;
            bool atRoot = true;
            while (start <= path.size()) {
                std::size_t end = path.find('\\', start);
                if (end == std::string_view::npos)
                    end = path.size();
                const std::string_view name = path.substr(start, end - start);
                if (atRoot) {
                    if (!EqualNoCase(name, rootName))
                        return ParseError{first, "the key \"" + std::string(path) + "\" lies outside " +
                                                     JoinedPath(root, within)};
                    atRoot = false;
                } else {
                    if (!ValidKeyName(name))
                        return ParseError{first, "invalid key name \"" + std::string(name) + "\""};
                    if (step.names.size() == kMaxKeyDepth)
                        return ParseError{first, "the key lies more than " + std::to_string(kMaxKeyDepth) +
                                                     " levels deep"};
                    step.names.emplace_back(name);
                }
                start = end + 1;
            }
            // The key has to be within itself or lie below it. If within is a\b, then a\b\c
            // passes, a is too short, and a\x\c differs at the second name.
            bool inside = step.names.size() >= within.size();
            for (std::size_t i = 0; inside && i < within.size(); ++i)
                inside = EqualNoCase(step.names[i], within[i]);
            if (!inside)
                return ParseError{first, "the key \"" + std::string(path) + "\" lies outside " +
                                             JoinedPath(root, within)};
            // Values may not follow a key that is to be deleted. RegImportFile relies on this, as
            // it has no current key after such a step.
            inKey = !remove;
            steps.push_back(std::move(step));
            continue;
        }
        // A value line may go on over lines that each end with '\'.
        std::string logical(trimmed);
        // The lines are joined before the entry is taken apart, without the backslashes and the
        // blanks at the breaks, so the checks below see one line.
        while (!logical.empty() && logical.back() == '\\') {
            logical.pop_back();
            std::string_view more;
            if (!nextLine(more))
                return ParseError{first, "the line continues past the end of the file"};
            logical += TrimBlanks(more);
        }
        if (!inKey)
            return ParseError{first, "a value stands outside a key"};
        ImportStep step{ImportStep::SetValue, {}, {}};
        Value& value = step.value;
        std::size_t p = 0;
        if (logical.front() == '@') {
            p = 1;
        } else if (logical.front() == '"') {
            if (!ParseExchangeQuoted(logical, p, value.name))
                return ParseError{first, "the value name is not a quoted text"};
            if (value.name.size() > kMaxValueNameLength)
                return ParseError{first, "the value name is too long"};
        } else {
            return ParseError{first, "unrecognised line"};
        }
        // Blanks around the '=' are accepted, as files written by hand may have them; the store's
        // own Parse allows none there.
        const std::string_view afterName = TrimBlanks(std::string_view(logical).substr(p));
        if (afterName.empty() || afterName.front() != '=')
            return ParseError{first, "'=' expected after the value name"};
        const std::string_view data = TrimBlanks(afterName.substr(1));
        // A bare minus is no data but asks for the value to be deleted, so the step keeps only the
        // name.
        if (data == "-") {
            step.kind = ImportStep::DeleteValue;
        } else if (!data.empty() && data.front() == '"') {
            std::string textValue;
            std::size_t q = 0;
            if (!ParseExchangeQuoted(data, q, textValue))
                return ParseError{first, "the text value is not a quoted text"};
            if (q != data.size())
                return ParseError{first, "characters after a text value"};
            value.type = RegType::Sz;
            value.data.assign(textValue.begin(), textValue.end());
            value.data.push_back(0);
        } else if (data.substr(0, 6) == "dword:") {
            if (const char* error = ParseDword(data.substr(6), true, value.data))
                return ParseError{first, error};
            value.type = RegType::Dword;
        } else if (data.substr(0, 3) == "hex") {
            std::uint32_t type;
            std::size_t listStart;
            if (const char* error = ParseHexType(data, type, listStart))
                return ParseError{first, error};
            if (!ParseHexList(data.substr(listStart), value.data))
                return ParseError{first, "invalid hex list"};
            value.type = static_cast<RegType>(type);
            // The tree keeps texts as UTF-8, so 61 00 00 00 becomes 61 00. In a REGEDIT4 file the
            // bytes are the text already and stay as they are.
            if (unicode && IsTextType(value.type)) {
                std::string utf8;
                if (!Utf16ToUtf8(std::string_view(reinterpret_cast<const char*>(value.data.data()), value.data.size()),
                                 utf8))
                    return ParseError{first, "a text in UTF-16 has an odd number of bytes"};
                value.data.assign(utf8.begin(), utf8.end());
            }
        } else {
            return ParseError{first, "unrecognised value data"};
        }
        steps.push_back(std::move(step));
    }
    return std::nullopt;
}

} // namespace

RegError RegExportKey(const RegKey& key, std::string& fileBytes)
{
    if (!key.IsOpen())
        return RegError::NotFound;
    // The whole text is put together as UTF-8 and widened to UTF-16 at the end, byte order mark
    // first.
    std::string text = kHeader;
    text += "\r\n\r\n";
    const RegError error = RegistryAccess::Read(key.Root(), [&](Key& tree) {
        // The path in the spelling the store keeps.
        std::string path = RootName(key.Root());
        Key* k = &tree;
        for (const auto& n : key.Names()) {
            k = k->FindSubkey(n);
            if (!k)
                return RegError::NotFound;
            path += '\\' + k->name;
        }
        return AppendExchangeKey(text, *k, path) ? RegError::Ok : RegError::InvalidName;
    });
    // fileBytes is not touched until the whole text is there, so a failed export leaves the
    // caller's content alone.
    if (error != RegError::Ok)
        return error;
    fileBytes = "\xFF\xFE";
    AppendUtf16(fileBytes, text);
    return RegError::Ok;
}

namespace {

RegImportResult ParseImport(std::string_view fileBytes, const RegKey& within, std::vector<ImportStep>& steps)
{
    RegImportResult result;
    // The key marks the part of the tree that the file may change, so a closed one is refused
    // before the file is looked at.
    if (!within.IsOpen()) {
        result.error = RegError::NotFound;
        return result;
    }
    if (auto error = ParseExchange(fileBytes, within.Root(), within.Names(), steps)) {
        result.error = RegError::BadFile;
        result.line = error->line;
        result.what = std::move(error->what);
    }
    return result;
}

} // namespace

RegImportResult RegCheckImportFile(std::string_view fileBytes, const RegKey& within)
{
    // The steps are thrown away; only the verdict, with the line and the reason, goes back to the
    // caller.
    std::vector<ImportStep> steps;
    return ParseImport(fileBytes, within, steps);
}

RegImportResult RegImportFile(std::string_view fileBytes, const RegKey& within)
{
    std::vector<ImportStep> steps;
    RegImportResult result = ParseImport(fileBytes, within, steps);
    if (result.error != RegError::Ok)
        return result;
    // All steps run within one Change on its copy of the tree: the file is written at most once,
    // and when that fails the tree is what it was before the import.
    result.error = RegistryAccess::Change(within.Root(), [&](Key& tree, bool& changed) {
        Key* current = nullptr;
        for (auto& step : steps) {
            switch (step.kind) {
            case ImportStep::CreateKey:
                // Each key step starts at the root again, because an earlier step may have moved
                // or erased the keys a pointer referred to. current then serves the value steps up
                // to the next key.
                current = &tree;
                for (const auto& n : step.names) {
                    Key* sub = current->FindSubkey(n);
                    if (!sub) {
                        sub = &current->AddSubkey(n);
                        changed = true;
                    }
                    current = sub;
                }
                break;
            case ImportStep::DeleteKey: {
                current = nullptr;
                Key* parent = &tree;
                for (std::size_t i = 0; parent && i + 1 < step.names.size(); ++i)
                    parent = parent->FindSubkey(step.names[i]);
                if (Key* victim = parent ? parent->FindSubkey(step.names.back()) : nullptr) {
                    parent->subkeys.erase(parent->subkeys.begin() + (victim - parent->subkeys.data()));
                    changed = true;
                }
                break;
            }
            case ImportStep::SetValue:
                // Equal type and data do not count as a change, so importing values that are all
                // there already writes nothing.
                if (Value* existing = current->FindValue(step.value.name)) {
                    if (existing->type != step.value.type || existing->data != step.value.data) {
                        existing->type = step.value.type;
                        existing->data = std::move(step.value.data);
                        changed = true;
                    }
                } else {
                    current->values.push_back(std::move(step.value));
                    changed = true;
                }
                break;
            case ImportStep::DeleteValue: {
                auto it = std::find_if(current->values.begin(), current->values.end(),
                                       [&](const Value& v) { return EqualNoCase(v.name, step.value.name); });
                // A value that is missing is already as the file wants it, so this is no error,
                // unlike in RegDeleteValue.
                if (it != current->values.end()) {
                    current->values.erase(it);
                    changed = true;
                }
                break;
            }
            }
        }
        return RegError::Ok;
    });
    if (result.error != RegError::Ok)
        result.what = "the settings could not be written";
    return result;
}

// Works out where the files belong; it neither makes the folder nor checks that it is there. A
// copy is returned, as the store's own path may be reset later.
std::filesystem::path RegistryFolder()
{
    Store& store = TheStore();
    std::lock_guard guard(store.mutex);
    return Folder(store);
}

std::filesystem::path RegistryUserFile()
{
    Store& store = TheStore();
    std::lock_guard guard(store.mutex);
    return RootFile(store, RegRoot::CurrentUser);
}

// Forgets the folder, the trees and the batch's lock, so the next use looks at the environment and
// the files again. Changes of a batch that are not written yet go with the trees, so this belongs
// outside a batch. The notice handler and the batch depth stay.
void ResetRegistryCache()
{
    Store& store = TheStore();
    std::lock_guard guard(store.mutex);
    store.folder.reset();
    for (auto& r : store.roots)
        r = RootState{};
    store.batchLock.reset();
}

// An empty function sends the notices to standard error again. The handler runs on the thread
// whose call raised the notice, after the store's mutex is released.
void SetRegistryNoticeHandler(std::function<void(const std::string&)> handler)
{
    Store& store = TheStore();
    std::lock_guard guard(store.mutex);
    store.notice = std::move(handler);
}

} // namespace kx
