#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The whole file as bytes, or nullopt when it is missing or cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path& path);

// Replaces the file's contents with `bytes` so that a crash or a full disk never leaves
// the user's list half written: the bytes go to a new file in the same folder, are
// flushed to disk, and only then renamed over the target. On any failure the old file is
// left as it was, the temporary file is removed, and the result is false. A symbolic link
// is written through, not replaced; an existing file keeps its permissions.
bool writeWholeFile(const std::filesystem::path& path, std::string_view bytes);

} // namespace orvane
