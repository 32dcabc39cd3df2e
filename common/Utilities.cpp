/*
 * Supplies version strings, the current folder, language-dependent file names and a way to start
 * background programs. Language names are checked against a plain character set before they enter
 * a path, so a name with a slash or a point falls back to the English file. A program start splits
 * the command line, spawns the first word in a session of its own and leaves a detached thread to
 * collect the exit status.
 */
#include "common/Utilities.h"

#include <cerrno>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "common/AsciiCase.h"

extern char** environ;

namespace kx {

std::string GetVersionShort()
{
    // Takes the first three characters, so "5.0000" gives "5.0"; a major version of two digits
    // would need a longer count.
    return std::string(kProgramVersion, 3);
}

std::string GetVersionLong()
{
    return std::string(kProgramVersion, 6);
}

std::string GetCurrentDir()
{
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::current_path(ec);
    return ec ? std::string() : dir.string();
}

bool IsPlainLanguageName(std::string_view language)
{
    if (language.empty())
        return false;
    for (char c : language) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == ' ' || c == '-' || c == '_';
        if (!plain)
            return false;
    }
    return true;
}

namespace {

bool IsEnglish(std::string_view language)
{
    return EqualsIgnoringCase(language, "english");
}

} // namespace

std::string GetLanguageFileName(std::string_view language, std::string_view name, std::string_view extension)
{
    std::string result;
    if (language.empty() || IsEnglish(language) || !IsPlainLanguageName(language)) {
        result = name;
    } else {
        // With name "resourcekernel", language "deutsch" and no extension the result is
        // "lang/resourcekerneldeutsch".
        result = "lang/";
        result += name;
        result += language;
    }
    if (!extension.empty()) {
        result += '.';
        result += extension;
    }
    return result;
}

namespace {

std::vector<std::string> SplitCommandLine(std::string_view commandLine)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (char c : commandLine) {
        if (c == '"') {
            quoted = !quoted;
            // Quotes alone start a word, so "" yields an empty one, and they may open mid-word:
            // a"b c"d becomes ab cd.
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                words.push_back(std::move(word));
            // The move above leaves word in an unspecified state until it is cleared.
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

} // namespace

pid_t RunProgram(std::string_view commandLine)
{
    std::vector<std::string> words = SplitCommandLine(commandLine);
    if (words.empty() || words.front().empty())
        return 0;
    std::vector<char*> argv;
    // The pointers lead into words, which must stay unchanged until the spawn call has returned.
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    // Its own session, so the program neither shares our terminal nor gets
    // the signals meant for us.
    posix_spawnattr_t attributes;
    if (::posix_spawnattr_init(&attributes) != 0)
        return 0;
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return 0;
    // Nobody waits for the program; reap it when it ends so it leaves no
    // zombie behind.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return pid;
}

} // namespace kx
