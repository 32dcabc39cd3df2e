// The INI store: what a file loads as is what the store saves, and the saved
// file loads as the same content again.

#include "FuzzSupport.h"

#include "files/CIniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    kx::CIniFile store;
    if (!store.Load(kxfuzz::PutInput("input.ini", data, size)))
        return 0;
    std::string text;
    store.ToString(text);
    const std::string written = kxfuzz::PathOf("written.ini");
    kxfuzz::Check(store.Save(written), "INI: the save failed");
    kxfuzz::Check(kxfuzz::ReadWhole(written) == text, "INI: the saved file differs from the store's text");

    kx::CIniFile again;
    kxfuzz::Check(again.Load(written), "INI: the saved file does not load");
    std::string textAgain;
    again.ToString(textAgain);
    kxfuzz::Check(textAgain == text, "INI: the saved file loads as other content");
    return 0;
}
