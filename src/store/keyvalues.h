#pragma once

// Valve's KeyValues text (".vdf" files), as Steam writes its library list and settings:
//
//     "libraryfolders"
//     {
//         "0"  { "path"  "/home/me/.local/share/Steam" }
//     }
//
// A key is followed by a text value or by a block of entries in braces. Keys and values
// are quoted or bare words; quoted text knows the escapes \" \\ \n \t (any other
// backslash stays as it is); "//" starts a comment that runs to the end of the line; a
// condition in brackets after an entry ("[$LINUX]") is read and not kept. The reader
// keeps to fixed bounds and reads nothing past the text, whatever the file holds.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

struct KeyValue {
    std::string key;
    std::string value;              // a text entry's value; empty for a block
    std::vector<KeyValue> children; // a block's entries, in file order
    bool isBlock = false;

    // The first child whose key is `key`; or none.
    const KeyValue* child(std::string_view key) const;
};

// The first of `entries` whose key is `key`, ASCII capitals folded as Steam does; or none.
const KeyValue* findEntry(const std::vector<KeyValue>& entries, std::string_view key);

// The bounds of a text the reader takes: larger, deeper or fuller texts are refused.
inline constexpr std::size_t KEYVALUES_MAX_BYTES = 4 * 1024 * 1024;
inline constexpr int KEYVALUES_MAX_DEPTH = 32;
inline constexpr std::size_t KEYVALUES_MAX_ENTRIES = 100000;

struct KeyValuesRead {
    std::vector<KeyValue> entries; // the top level, in file order; none after an error
    // Empty when the whole text was read; else what is wrong and on which line,
    // "line 3: a quoted text is not closed".
    std::string error;
};

KeyValuesRead readKeyValues(std::string_view text);

} // namespace orvane
