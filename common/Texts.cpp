/*
 * Looks up user-visible texts by id and fills in their placeholders. LoadStr asks the current
 * language module first and the built-in table second. LanguageModule::Load builds a module from
 * the text files of a folder, and SetLanguageModule makes it current under a mutex; readers take a
 * shared pointer, so a module stays alive while a lookup uses it. FormatText follows printf
 * notation but goes by the kind each argument carries, with FormatInteger and FormatReal making
 * the digits and Pad bringing them to the width.
 */
#include "common/Texts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <vector>

#include "common/FileBase.h"
#include "common/StringTable.h"

namespace kx {

namespace {

// A language module's text file holds a few thousand lines.
constexpr std::uint64_t kMaxStringFileBytes = std::uint64_t(16) << 20;

std::mutex& ModuleMutex()
{
    // Never deleted, like the slot below, so texts can still be loaded while static objects are
    // being destroyed.
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

// The current module, null until one is set. It is read and replaced only with ModuleMutex held.
std::shared_ptr<const LanguageModule>& ModuleSlot()
{
    static auto* slot = new std::shared_ptr<const LanguageModule>;
    return *slot;
}

} // namespace

const BuiltinString* FindBuiltinString(unsigned id)
{
    const BuiltinString* begin = kBuiltinStrings;
    const BuiltinString* end = kBuiltinStrings + kBuiltinStringCount;
    // The binary search relies on the table being sorted by id. It stops at the first id not below
    // the wanted one, which may be a larger one, hence the comparison afterwards.
    const BuiltinString* it = std::lower_bound(begin, end, id,
                                               [](const BuiltinString& s, unsigned v) { return s.id < v; });
    return (it != end && it->id == id) ? it : nullptr;
}

// The result refers to one of 12 slots of the calling thread and is overwritten by the twelfth
// LoadStr call after it; copy a text that must last longer. An id found nowhere gives an empty
// string.
const std::string& LoadStr(unsigned id)
{
    // One ring per thread: a worker's texts can never overwrite the text the
    // UI thread is still reading, and no lock is needed around the slots.
    thread_local std::array<std::string, 12> ring;
    thread_local std::uint32_t counter = 0;
    std::string& slot = ring[counter % ring.size()];
    ++counter;

    const std::shared_ptr<const LanguageModule> module = CurrentLanguageModule();
    if (module) {
        // An empty text in the module counts as untranslated and falls through to the built-in
        // one. The text is copied into the slot because the module may be released once this call
        // returns.
        if (const std::string* text = module->Find(id); text && !text->empty()) {
            slot = *text;
            return slot;
        }
    }
    slot.clear();
    if (const BuiltinString* builtin = FindBuiltinString(id))
        slot.assign(builtin->text, builtin->size);
    return slot;
}

// Either every file loads or the result is null with error set. A folder without "strings" is
// still a valid module: it has no texts, so each lookup falls back to the built-in table.
std::shared_ptr<const LanguageModule> LanguageModule::Load(const std::filesystem::path& folder,
                                                           std::string& error)
{
    std::error_code ec;
    const std::filesystem::path strings = folder / "strings";
    if (!std::filesystem::is_directory(folder, ec)) {
        error = folder.string() + ": the language module does not exist";
        return nullptr;
    }
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(strings, ec)) {
        for (const auto& entry : std::filesystem::directory_iterator(strings, ec))
            if (entry.path().extension() == ".txt" && entry.is_regular_file(ec))
                files.push_back(entry.path());
    }
    // Directory order is unspecified. Sorting makes the files parse in the same order on each run,
    // so a clash of ids is reported at the same place.
    std::sort(files.begin(), files.end());

    std::vector<StringTableEntry> entries;
    for (const auto& file : files) {
        std::string content;
        if (int failure = 0; !FileBase::ReadWhole(file.string(), kMaxStringFileBytes, content, failure)) {
            error = file.string() + ": " + FileBase::ErrorText(failure);
            return nullptr;
        }
        if (!ParseStringTable(content, file.string(), entries, error))
            return nullptr;
    }
    auto module = std::make_shared<LanguageModule>();
    module->folder_ = folder;
    // The ids are already unique here, since ParseStringTable skips or refuses repeats across all
    // files.
    for (auto& e : entries)
        module->texts_.emplace(e.id, std::move(e.text));
    return module;
}

const std::string* LanguageModule::Find(unsigned id) const
{
    const auto it = texts_.find(id);
    return it == texts_.end() ? nullptr : &it->second;
}

void SetLanguageModule(std::shared_ptr<const LanguageModule> module)
{
    std::lock_guard guard(ModuleMutex());
    // Threads that fetched the former module keep it alive through their own pointers. Setting
    // null returns LoadStr to the built-in texts alone.
    ModuleSlot() = std::move(module);
}

std::shared_ptr<const LanguageModule> CurrentLanguageModule()
{
    std::lock_guard guard(ModuleMutex());
    return ModuleSlot();
}

// ------------------------------------------------------------------ FormatText

namespace {

// One parsed placeholder. A precision of -1 means none was given, which differs from the 0 that a
// bare "." stands for.
struct Spec {
    bool left = false, plus = false, space = false, zero = false, alternate = false;
    int width = 0;
    int precision = -1;
    char conversion = 0;
};

// Appends body to out, filled up to the width, which counts bytes and not characters. The left
// flag wins over zero, and zeros are used only for numeric bodies.
void Pad(std::string& out, std::string body, const Spec& spec, bool numeric)
{
    if (static_cast<int>(body.size()) >= spec.width) {
        out += body;
        return;
    }
    const std::size_t fill = static_cast<std::size_t>(spec.width) - body.size();
    if (spec.left) {
        out += body;
        out.append(fill, ' ');
    } else if (spec.zero && numeric) {
        // Zeros go between the sign or 0x prefix and the digits: at width 8, "-42" becomes
        // "-0000042" and "0x1f" becomes "0x00001f".
        std::size_t signs = (!body.empty() && (body[0] == '-' || body[0] == '+' || body[0] == ' ')) ? 1 : 0;
        if (body.size() > signs + 1 && body[signs] == '0' && (body[signs + 1] == 'x' || body[signs + 1] == 'X'))
            signs += 2;
        body.insert(signs, fill, '0');
        out += body;
    } else {
        out.append(fill, ' ');
        out += body;
    }
}

std::string Signed(std::string digits, bool negative, const Spec& spec)
{
    if (negative)
        return "-" + digits;
    if (spec.plus)
        return "+" + digits;
    if (spec.space)
        return " " + digits;
    return digits;
}

// Gives the fewest digits that read back as the same double, so 0.1 prints as "0.1". It serves
// conversions that do not ask for a real.
std::string Shortest(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string FormatReal(double value, const Spec& spec)
{
    // The sign is taken off here and put back by Signed, so that the plus and space flags work as
    // for integers. signbit also catches -0.0, which a comparison with 0 would miss; NaN gets no
    // minus.
    const bool negative = std::signbit(value) && !std::isnan(value);
    const double magnitude = negative ? -value : value;
    // The cap keeps the result inside the buffer: the largest double in fixed form needs 309
    // digits, a point and 100 decimals, 410 characters of the 512.
    const int precision = spec.precision < 0 ? 6 : std::min(spec.precision, 100);
    std::chars_format format = std::chars_format::fixed;
    switch (spec.conversion) {
    case 'e': case 'E': format = std::chars_format::scientific; break;
    case 'g': case 'G': format = std::chars_format::general; break;
    default: break;
    }
    char buffer[512];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, format,
                                      format == std::chars_format::general && precision == 0 ? 1 : precision);
    std::string digits(buffer, result.ptr);
    if (spec.conversion == 'E' || spec.conversion == 'G' || spec.conversion == 'F')
        std::transform(digits.begin(), digits.end(), digits.begin(),
                       [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return Signed(digits, negative, spec);
}

std::string FormatInteger(long long value, const Spec& spec)
{
    char buffer[32];
    const bool isUnsigned = spec.conversion == 'u' || spec.conversion == 'x' ||
                            spec.conversion == 'X' || spec.conversion == 'o';
    const int base = (spec.conversion == 'x' || spec.conversion == 'X') ? 16 : spec.conversion == 'o' ? 8 : 10;
    std::string digits;
    bool negative = false;
    if (isUnsigned) {
        // Negative numbers print as their two's complement of the int they
        // came from, as the C formatting does.
        const unsigned long long bits = (value < 0 && value >= INT32_MIN)
                                            ? static_cast<std::uint32_t>(value)
                                            : static_cast<unsigned long long>(value);
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, bits, base);
        digits.assign(buffer, result.ptr);
    } else {
        negative = value < 0;
        // Subtracting in unsigned arithmetic also works for the smallest long long, whose negation
        // would overflow as a signed number.
        const unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value)
                                                      : static_cast<unsigned long long>(value);
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude);
        digits.assign(buffer, result.ptr);
    }
    if (spec.conversion == 'X')
        std::transform(digits.begin(), digits.end(), digits.begin(),
                       [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    // Precision is a minimum number of digits, so it is applied before the prefix: 31 with "%#.4x"
    // becomes "001f" and then "0x001f". Zero gets no prefix, as in C.
    if (spec.precision >= 0 && static_cast<int>(digits.size()) < spec.precision)
        digits.insert(0, static_cast<std::size_t>(spec.precision) - digits.size(), '0');
    if (spec.alternate && base == 16 && value != 0)
        digits.insert(0, spec.conversion == 'X' ? "0X" : "0x");
    return isUnsigned ? digits : Signed(digits, negative, spec);
}

} // namespace

// Walks the format once and takes the arguments strictly in order. Each known conversion uses up
// one, whatever its kind; once they run out, further conversions print nothing. "%%" takes none.
std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args)
{
    std::string out;
    out.reserve(format.size() + 32);
    const FormatArg* next = args.begin();
    std::size_t i = 0;
    while (i < format.size()) {
        const char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        // Remembered so that a placeholder that turns out to be unknown can be copied out
        // unchanged.
        const std::size_t start = i++;
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        Spec spec;
        // Flags come before the width, so in "%08x" the 0 is a flag and the 8 is the width.
        for (; i < format.size(); ++i) {
            const char f = format[i];
            if (f == '-') spec.left = true;
            else if (f == '+') spec.plus = true;
            else if (f == ' ') spec.space = true;
            else if (f == '0') spec.zero = true;
            else if (f == '#') spec.alternate = true;
            else break;
        }
        // Stops taking digits once the width reaches 1000, which bounds it at 9999 and rules out
        // overflow. The precision below is limited the same way.
        while (i < format.size() && format[i] >= '0' && format[i] <= '9' && spec.width < 1000)
            spec.width = spec.width * 10 + (format[i++] - '0');
        if (i < format.size() && format[i] == '.') {
            spec.precision = 0;
            ++i;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9' && spec.precision < 1000)
                spec.precision = spec.precision * 10 + (format[i++] - '0');
        }
        // Length modifiers are skipped without effect, because the argument already knows its own
        // type.
        while (i < format.size() && (format[i] == 'l' || format[i] == 'h' || format[i] == 'z' ||
                                     format[i] == 'j' || format[i] == 't' || format[i] == 'L'))
            ++i;
        // The character that did not fit is left for the main loop, so in "%5%d" the "%5" is
        // copied out and "%d" is still formatted.
        if (i >= format.size() || std::string_view("sdiuxXocfFeEgG").find(format[i]) == std::string_view::npos) {
            // Not a conversion we know: the text stands as it is.
            out.append(format.substr(start, i - start));
            continue;
        }
        spec.conversion = format[i++];
        if (next == args.end())
            continue;
        const FormatArg& arg = *next++;
        // The conversion is only a wish: an argument of another kind is printed in a form natural
        // to it instead of having its bytes misread as in C.
        switch (spec.conversion) {
        case 's':
            if (arg.kind() == FormatArg::Kind::Text) {
                std::string_view text = arg.text();
                // The precision cuts by bytes, so it can split a UTF-8 sequence.
                if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision))
                    text = text.substr(0, static_cast<std::size_t>(spec.precision));
                Pad(out, std::string(text), spec, false);
            } else if (arg.kind() == FormatArg::Kind::Integer) {
                Pad(out, std::to_string(arg.integer()), spec, false);
            } else {
                Pad(out, Shortest(arg.real()), spec, false);
            }
            break;
        case 'c':
            if (arg.kind() == FormatArg::Kind::Integer)
                Pad(out, std::string(1, static_cast<char>(arg.integer())), spec, false);
            else if (arg.kind() == FormatArg::Kind::Text)
                Pad(out, std::string(arg.text().substr(0, 1)), spec, false);
            else
                Pad(out, Shortest(arg.real()), spec, false);
            break;
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
            if (arg.kind() == FormatArg::Kind::Integer)
                Pad(out, FormatInteger(arg.integer(), spec), spec, spec.precision < 0);
            else if (arg.kind() == FormatArg::Kind::Real)
                Pad(out, Shortest(arg.real()), spec, false);
            else
                Pad(out, std::string(arg.text()), spec, false);
            break;
        default: // f F e E g G
            if (arg.kind() == FormatArg::Kind::Text)
                Pad(out, std::string(arg.text()), spec, false);
            else
                Pad(out, FormatReal(arg.kind() == FormatArg::Kind::Real ? arg.real()
                                                                        : static_cast<double>(arg.integer()),
                                    spec),
                    spec, true);
            break;
        }
    }
    return out;
}

} // namespace kx
