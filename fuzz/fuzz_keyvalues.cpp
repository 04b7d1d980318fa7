#include "store/keyvalues.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace orvane;

namespace {

void quoted(std::string& out, const std::string& text) {
    out += '"';
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
}

// The tree written back as KeyValues text, every key and value quoted.
void format(std::string& out, const std::vector<KeyValue>& entries) {
    for (const KeyValue& entry : entries) {
        quoted(out, entry.key);
        if (entry.isBlock) {
            out += " {\n";
            format(out, entry.children);
            out += "}\n";
        } else {
            out += ' ';
            quoted(out, entry.value);
            out += '\n';
        }
    }
}

bool sameTree(const std::vector<KeyValue>& a, const std::vector<KeyValue>& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || a[i].value != b[i].value || a[i].isBlock != b[i].isBlock ||
            !sameTree(a[i].children, b[i].children))
            return false;
    return true;
}

// The entries and the depth of a tree.
void measure(const std::vector<KeyValue>& entries, int depth, std::size_t& count, int& deepest) {
    deepest = depth > deepest ? depth : deepest;
    for (const KeyValue& entry : entries) {
        ++count;
        if (!entry.isBlock && !entry.children.empty())
            __builtin_trap();
        measure(entry.children, depth + 1, count, deepest);
    }
}

} // namespace

// Whatever the text, the reader stays within its bounds, refuses with a reason and no
// tree, or gives a tree that reads back the same once written out.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const KeyValuesRead read = readKeyValues(text);
    if (!read.error.empty()) {
        if (!read.entries.empty())
            __builtin_trap();
        return 0;
    }
    std::size_t count = 0;
    int deepest = 0;
    measure(read.entries, 0, count, deepest);
    if (count > KEYVALUES_MAX_ENTRIES || deepest > KEYVALUES_MAX_DEPTH + 1)
        __builtin_trap();

    std::string written;
    format(written, read.entries);
    if (written.size() > KEYVALUES_MAX_BYTES)
        return 0;
    const KeyValuesRead again = readKeyValues(written);
    if (!again.error.empty() || !sameTree(again.entries, read.entries))
        __builtin_trap();
    return 0;
}
