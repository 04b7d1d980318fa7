/*
 * Splits file bytes into lines the way the fgets reader described in the header does, and writes
 * text back with CR LF line ends. cText is the C-string cut that both the line reader and the list
 * writer apply.
 */
#include "textlines.h"

namespace orvane {

std::vector<std::string> readTextLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::string chunk;
    const auto finishChunk = [&] {
        lines.emplace_back(cText(chunk));
        chunk.clear();
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        // Only a CR directly before an LF is dropped; a lone CR, or a CR as the last byte, stays
        // in the line.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            continue;
        chunk.push_back(c);
        // A chunk is flushed at 259 bytes even without an LF, so a 300-byte line comes out as 259
        // bytes and then 41.
        if (c == '\n' || chunk.size() == LINE_READ_MAX)
            finishChunk();
    }
    // A last line without an LF is still returned.
    if (!chunk.empty())
        finishChunk();
    return lines;
}

std::string toTextModeBytes(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n')
            bytes.push_back('\r');
        bytes.push_back(c);
    }
    return bytes;
}

std::string_view cText(std::string_view text, std::size_t max) {
    // With no NUL, find gives npos, which is never below max; "ab\0c" cut to 255 gives "ab".
    if (const std::size_t nul = text.find('\0'); nul < max)
        max = nul;
    return text.substr(0, max);
}

} // namespace orvane
