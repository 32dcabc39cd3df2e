// The resolution a picture file declares: never read past the bytes given
// (the sanitizer sees the input as a block of exactly its size), and never a
// negative density. The same bytes always give the same answer.

#include "FuzzSupport.h"

#include "common/Picture.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const kx::PictureResolution first = kx::ParsePictureResolution(data, size);
    kxfuzz::Check(first.x >= 0 && first.y >= 0, "picture: a negative resolution");
    // A copy on the heap of exactly the input's size, so that a read one byte
    // beyond is caught even where the fuzzer's own buffer has slack.
    const std::vector<std::uint8_t> copy(data, data + size);
    const kx::PictureResolution again = kx::ParsePictureResolution(copy.data(), copy.size());
    kxfuzz::Check(again.x == first.x && again.y == first.y, "picture: the same bytes give another resolution");
    return 0;
}
