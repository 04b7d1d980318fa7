#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// The whole file as bytes, or nullopt when it is missing or cannot be read. For a file
// that is there but cannot be read (no permission, a folder of that name, an I/O error),
// `error` says why; for a missing one it is left empty.
std::optional<std::string> readWholeFile(const std::filesystem::path& path,
                                         std::string* error = nullptr);

// Replaces the file's contents with `bytes` so that a crash or a full disk never leaves
// the user's list half written: the bytes go to a new file in the same folder, are
// flushed to disk, and only then renamed over the target. On any failure the old file is
// left as it was, the temporary file is removed, the result is false and `error` says
// why. A symbolic link to a regular file is written through, not replaced; a link to
// nothing, or a path or link to anything that is not a regular file (a folder, a device),
// is not written at all. An existing file keeps its permissions.
bool writeWholeFile(const std::filesystem::path& path, std::string_view bytes,
                    std::string* error = nullptr);

// Removes the temporary files a write of `name` in `folder` left behind when its process
// was killed: only files named as writeWholeFile names them, of a process that is gone or
// written no later than `ownerSince`, when this process became the folder's only writer
// (their writer's PID may be in use again, say after a reboot).
void removeStaleTemporaries(const std::filesystem::path& folder, const std::string& name,
                            std::filesystem::file_time_type ownerSince);

} // namespace orvane
