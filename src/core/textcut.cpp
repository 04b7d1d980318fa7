#include "textcut.h"

namespace orvane {

namespace {

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length of the UTF-8 sequence a lead byte starts, 0 for any other byte.
std::size_t utf8SequenceLength(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 0;
}

} // namespace

std::string cutText(std::string text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    std::size_t cut = maxBytes;
    // Find the start of a sequence running over the cut: at most three continuation bytes
    // back from the first byte that is dropped.
    std::size_t lead = cut;
    while (lead > 0 && cut - lead < 3 && isContinuationByte(text[lead]))
        --lead;
    const std::size_t length = utf8SequenceLength(text[lead]);
    if (lead < cut && length > 0 && lead + length > cut && lead + length <= text.size()) {
        bool whole = true;
        for (std::size_t i = lead + 1; i < lead + length; ++i)
            whole = whole && isContinuationByte(text[i]);
        if (whole)
            cut = lead;
    }
    text.resize(cut);
    return text;
}

} // namespace orvane
