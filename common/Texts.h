#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

// Texts by string id. The built-in English table is generated at build time
// from resources/kernel/strings/*.txt; a language module is a folder, such as
// <kernel folder>/lang/resourcekerneldeutsch/, whose strings/*.txt in the same
// format take precedence (the GUI keeps its dialog templates in the same
// folder under xrc/).
//
// String table format, one text per line: <decimal id><TAB><text>. The text
// may hold the escapes \n, \t and \\. Lines starting with '#' and empty lines
// are skipped.
namespace kx {

// The text of the id: from the current language module when it has a
// non-empty text there, else from the built-in table, else empty. The result
// is a slot of a ring of twelve per thread: it stays intact until the same
// thread has made twelve further calls, so copy it before that.
const std::string& LoadStr(unsigned id);

// One language module: its folder and its texts.
class LanguageModule {
public:
    // Reads every strings/*.txt below folder. On failure returns null and
    // puts a message naming the file and line into error.
    static std::shared_ptr<const LanguageModule> Load(const std::filesystem::path& folder,
                                                      std::string& error);

    const std::filesystem::path& Folder() const { return folder_; }
    // The module's text of the id, or null when it has none.
    const std::string* Find(unsigned id) const;

private:
    std::filesystem::path folder_;
    std::unordered_map<unsigned, std::string> texts_;
};

// Makes the module the one LoadStr asks first; null returns to the built-in
// texts alone.
void SetLanguageModule(std::shared_ptr<const LanguageModule> module);
// The module LoadStr asks first; null while none is set.
std::shared_ptr<const LanguageModule> CurrentLanguageModule();

// One argument of FormatText.
class FormatArg {
public:
    FormatArg(std::string_view text) : kind_(Kind::Text), text_(text) {}
    FormatArg(const std::string& text) : kind_(Kind::Text), text_(text) {}
    FormatArg(const char* text) : kind_(Kind::Text), text_(text ? text : "") {}
    FormatArg(int value) : kind_(Kind::Integer), integer_(value) {}
    FormatArg(unsigned value) : kind_(Kind::Integer), integer_(value) {}
    FormatArg(long value) : kind_(Kind::Integer), integer_(value) {}
    FormatArg(long long value) : kind_(Kind::Integer), integer_(value) {}
    FormatArg(unsigned long value) : kind_(Kind::Integer), integer_(static_cast<long long>(value)) {}
    FormatArg(double value) : kind_(Kind::Real), real_(value) {}

    enum class Kind { Text, Integer, Real };
    Kind kind() const { return kind_; }
    std::string_view text() const { return text_; }
    long long integer() const { return integer_; }
    double real() const { return real_; }

private:
    Kind kind_;
    std::string_view text_;
    long long integer_ = 0;
    double real_ = 0;
};

// Fills a printf-style text (usually a LoadStr text, which a language module
// may change) with typed arguments, so that a text never decides how its
// arguments are read: %s, %d, %i, %u, %x, %X, %c, %f, %e, %g with flags,
// width and precision, and %%. A conversion that does not match its
// argument's kind prints the argument as it is; a missing argument prints
// nothing. Numbers use the "C" locale.
std::string FormatText(std::string_view format, std::initializer_list<FormatArg> args);

} // namespace kx
