#include "core/address.h"
#include "store/optionsfile.h"
#include "store/serverlistfile.h"
#include "store/textlines.h"

#include <array>
#include <cstdint>
#include <string_view>

using namespace orvane;

namespace {

// The keys the reader acts on besides the settings; a label equal to a key would be
// written as that key.
constexpr std::array<std::string_view, 4> OTHER_KEYS = {"FIND", "LOWTRAFFIC", "SHOWICONS",
                                                        "SERVER"};

bool isKey(std::string_view label) {
    for (const OptionKey& option : OPTION_KEYS)
        if (label == option.key)
            return true;
    for (const std::string_view key : OTHER_KEYS)
        if (label == key)
            return true;
    return false;
}

bool isCanonicalAddress(const std::string& address) {
    std::string copy = address;
    return makeNumericAddress(copy) && copy == address;
}

// The row as a reread of its written line gives it back, or nullopt when the line cannot
// come back as that row: a label the writer drops, a label that is a comment or a key or
// holds the '=' that ends it, or a line too short or too long to read in one piece.
std::optional<ServerListRow> rowAfterRoundTrip(const ServerListRow& row) {
    const std::string label(cText(row.label, LIST_TEXT_MAX));
    if (label.empty() || label == "Local" || label.find('=') != std::string::npos ||
        label.starts_with("//"))
        return std::nullopt;
    if (isKey(label))
        return std::nullopt;
    std::string canonical = label;
    const bool numeric = makeNumericAddress(canonical);
    const std::size_t lineLength =
        (numeric ? canonical.size() : label.size() + 1 + row.address.size()) + 1;
    if (lineLength < 5 || lineLength > LINE_READ_MAX)
        return std::nullopt;
    if (numeric)
        return ServerListRow{canonical, canonical};
    return ServerListRow{label, row.address};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Settings settings;
    std::vector<std::string> masks;
    const std::vector<ServerListRow> rows = readServerListFile(bytes, settings, masks);

    // Option lines here mean what they mean in the options file.
    Settings asOptions;
    const OptionsFileContent options = readOptionsFile(bytes, asOptions);
    if (!(asOptions == settings) || options.masks != masks)
        __builtin_trap();

    std::vector<ServerListRow> writable;
    std::vector<ServerListRow> expected;
    for (const ServerListRow& row : rows) {
        // A row's label is one line's text, its address numeric or empty.
        if (row.label.size() > LINE_READ_MAX || row.label.find('\n') != std::string::npos ||
            row.label.find('\0') != std::string::npos ||
            (!row.address.empty() && !isCanonicalAddress(row.address)))
            __builtin_trap();
        if (const auto back = rowAfterRoundTrip(row)) {
            writable.push_back(row);
            expected.push_back(*back);
        }
    }
    // Writing all rows never fails, whatever they hold.
    (void)formatServerListFile(rows);

    Settings untouched;
    std::vector<std::string> noMasks;
    if (readServerListFile(formatServerListFile(writable), untouched, noMasks) != expected ||
        !(untouched == Settings{}) || !noMasks.empty())
        __builtin_trap();
    return 0;
}
