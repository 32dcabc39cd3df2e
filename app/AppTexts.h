#pragma once

#include <memory>
#include <string>

#include "common/Texts.h"

// The main program's own texts by string id. They come from a table of their
// own (resources/app/strings), since the program's ids name other texts in
// the kernel, and from the program's language module when one is in use
// (lang/resourceExe<language>/strings in the program folder).
namespace kx::app {

// The text of the id from the language module, else the built-in table,
// else empty. Like LoadStr, a slot of a ring of twelve per thread.
const std::string& AppStr(unsigned id);

// The module AppStr asks first; null for the built-in texts alone.
void SetAppLanguageModule(std::shared_ptr<const LanguageModule> module);
std::shared_ptr<const LanguageModule> AppLanguageModule();

// The parts of string 127, the document template's text: the frame title,
// the default document name, the filter name, the extension, the document
// type and its name.
enum class DocString { WindowTitle = 0, DocName = 1, FileNewName = 2, FilterName = 3, FilterExt = 4, RegFileTypeId = 5, RegFileTypeName = 6 };
std::string GetDocString(DocString which);

} // namespace kx::app
