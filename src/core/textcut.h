#pragma once

#include <cstddef>
#include <string>

namespace orvane {

// Cuts a text to at most `maxBytes`, stepping back rather than splitting a UTF-8 character
// that straddles the cut. Texts in other encodings are cut at the byte.
std::string cutText(std::string text, std::size_t maxBytes);

} // namespace orvane
