#pragma once

// Every value id of the automation accessors belongs to one group, which
// says what the id needs to find before its accessor may run. The model's
// lookup and the kernel's accessors share this one table.
#include <initializer_list>

namespace kx {

enum class ValueGroup { Unknown, Operation3DOrBitmap, AnyOperation, Operation2D, OperationBitmap, Part, Project };

ValueGroup ValueGroupOf(int id);

// Ids from first to last.
struct IdRange {
    int first;
    int last;
};

bool IdInRanges(int id, std::initializer_list<IdRange> ranges);

} // namespace kx
