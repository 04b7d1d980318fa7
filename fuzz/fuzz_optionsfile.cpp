#include "store/optionsfile.h"

#include <cstdint>
#include <string_view>

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Settings read;
    const OptionsFileContent content = readOptionsFile(bytes, read);

    // What is saved must read back as what was loaded. The only losses are by design:
    // empty masks are not written, and a DEFAULT outside -100..100 or 0 is written in a
    // form the reader refuses, so the reread keeps the default.
    Settings expected = read;
    if (expected.autoConnectDefault < -100 || expected.autoConnectDefault > 100 ||
        expected.autoConnectDefault == 0)
        expected.autoConnectDefault = Settings{}.autoConnectDefault;
    std::vector<std::string> expectedMasks;
    for (const std::string& mask : content.masks)
        if (!mask.empty())
            expectedMasks.push_back(mask);

    Settings reread;
    const OptionsFileContent again =
        readOptionsFile(formatOptionsFile(read, content.masks), reread);
    if (!(reread == expected) || again.masks != expectedMasks)
        __builtin_trap();

    // The saved file places the window exactly where its one WNDPOS line says.
    const bool sized = read.windowRect[2] != 0 || read.windowRect[3] != 0;
    if (sized != again.windowPlacement.has_value() ||
        (sized && *again.windowPlacement != read.windowRect))
        __builtin_trap();
    // Only a sized rectangle ever places the window.
    if (content.windowPlacement && (*content.windowPlacement)[2] == 0 &&
        (*content.windowPlacement)[3] == 0)
        __builtin_trap();
    return 0;
}
