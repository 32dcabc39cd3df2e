#pragma once

#include <cstddef>
#include <string_view>

namespace kx {

// How deeply the elements of an HTML text nest, counting as an HTML reader
// that pairs tags does: an element counts when a closing tag of its name
// follows it, and such a closing tag closes the elements opened since
// without one (<li>, <p> and <td> need none). Comments, declarations and
// tags without a name count for nothing. Readers that take each nested
// element in a call of its own run out of stack on a text nested hundreds
// of thousands deep; this walk keeps its own lists, so any text can be
// measured before it is handed to such a reader.
std::size_t HtmlNestingDepth(std::string_view html);

} // namespace kx
