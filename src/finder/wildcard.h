#pragma once

#include <string>
#include <string_view>

namespace orvane {

// Folds ASCII capitals to small letters; every other byte, 128 and above too, stays.
void lowerAscii(std::string& text);

// Replaces every run of wildcard characters that holds a '*' by a single '*' (a run of
// '?' alone stays). Works on at most the first 255 characters of the mask.
std::string normaliseMask(std::string_view mask);

// True if the normalised `pattern` matches the whole of `name`.
bool wildcardMatch(std::string_view pattern, std::string_view name);

// The finder's test of one mask against one player name, both already folded: equal
// texts match, else the wildcard match of the normalised mask.
bool maskMatchesName(std::string_view mask, std::string_view name);

} // namespace orvane
