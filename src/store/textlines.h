#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Both files were written by a program that read them with fgets into a 260-byte buffer
// on a text-mode stream. Reading them the same way keeps every existing file meaning
// what it meant there, down to how overlong lines split.
constexpr std::size_t LINE_READ_MAX = 259;

// Splits file bytes into the lines that reader sees: a CR right before an LF is dropped
// (other CRs stay), each line keeps its final LF, a line longer than 259 characters
// (its LF counted) comes as several lines of at most 259, and each line's text ends at
// its first NUL byte, as a C string does.
std::vector<std::string> readTextLines(std::string_view bytes);

// What a text-mode writer puts on disk: every LF becomes CR LF, on every platform.
std::string toTextModeBytes(std::string_view text);

// The text as a C string of at most `max` characters would hold it: cut at the first NUL
// and after `max` characters.
std::string_view cText(std::string_view text, std::size_t max = std::string_view::npos);

} // namespace orvane
