#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

// Identity, version and small process helpers shared by the kernel and the
// main program.
namespace kx {

// The product name with its major version; also the application name.
inline constexpr char kProductNameWithVersion[] = "Korvantix 5.0";
inline constexpr char kCompanyKey[] = "Morvelle";
// The program version; its short form is written into cutter, machine and
// project files, its long form is compared with a language module's.
inline constexpr char kProgramVersion[] = "5.0000";

std::string GetVersionShort(); // "5.0"
std::string GetVersionLong();  // "5.0000"

// The process's current folder; empty when it cannot be found.
std::string GetCurrentDir();

// True for a language name that may become part of a file name: letters,
// digits, blanks, '-' and '_' only, and not empty.
bool IsPlainLanguageName(std::string_view language);

// The file name of a language-dependent file: "name.extension" for English
// (any case) or an empty language, else "lang/" + name + language +
// ".extension". An empty extension adds no point (language modules are
// folders). A language name that is not plain counts as English.
std::string GetLanguageFileName(std::string_view language, std::string_view name,
                                std::string_view extension);

// Starts a program without a shell: the command line is split into words at
// blanks and tabs, double quotes group a word that holds blanks (and are
// removed); the first word is the program, found on PATH when it has no '/'.
// The program runs on in the background in the caller's folder and
// environment; it is reaped when it ends. Returns its process id, or 0 when
// it could not be started.
pid_t RunProgram(std::string_view commandLine);

} // namespace kx
