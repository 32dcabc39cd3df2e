// The JSON reader of the wizard pages' bridge messages: whatever the text, it
// is read whole or refused with the place; what it reads, written and read
// again, gives the same text.

#include "FuzzSupport.h"

#include "common/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<kx::JsonValue> value = kx::ParseJson(text, error);
    if (!value) {
        kxfuzz::Check(error.rfind("at byte ", 0) == 0, "json: a refusal without its place");
        return 0;
    }
    const std::string written = kx::WriteJson(*value);
    const std::optional<kx::JsonValue> again = kx::ParseJson(written, error);
    kxfuzz::Check(again.has_value(), "json: its own text is refused: " + error);
    kxfuzz::Check(kx::WriteJson(*again) == written, "json: written and read again, the text changes");
    return 0;
}
