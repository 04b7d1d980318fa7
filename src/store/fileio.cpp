/*
 * Reads whole files and replaces them atomically, and clears away temporary files left by writes
 * that were cut short. writeWholeFile first lets writeTarget resolve a symbolic link and refuse
 * anything that is not a regular file. createTemporary then writes and syncs the bytes under a
 * fresh name next to the target, a rename puts them over the target, and syncFolder makes the
 * rename durable. temporaryName builds each name from the process ID, a counter shared by the
 * whole process and the attempt number. writerOf parses that same pattern back so
 * removeStaleTemporaries can tell which files this program left. Every function reports failure
 * through the optional `error` string.
 */
#include "fileio.h"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvane {

namespace fs = std::filesystem;

namespace {

// `error` may be null when the caller does not want the reason; every report goes through here, so
// no null test is needed elsewhere.
void setError(std::string* error, const std::string& text) {
    if (error)
        *error = text;
}

std::string systemReason(int number) {
    return std::error_code(number, std::generic_category()).message();
}

} // namespace

std::optional<std::string> readWholeFile(const fs::path& path, std::string* error) {
    // Cleared first, so a missing file (ENOENT below) returns nullopt with an empty error, which
    // is how callers tell missing from unreadable.
    setError(error, {});
#ifdef _WIN32
    std::FILE* file = _wfopen(path.c_str(), L"rb");
#else
    std::FILE* file = std::fopen(path.c_str(), "rbe"); // e: close-on-exec
#endif
    if (!file) {
        // Captured at once, before any other call can overwrite errno.
        const int reason = errno;
        if (reason != ENOENT)
            setError(error, systemReason(reason));
        return std::nullopt;
    }
    std::string bytes;
    char buffer[16384];
    std::size_t got;
    // fread returns 0 both at end of file and on a read error, so ferror below is what tells the
    // two apart.
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    const bool failed = std::ferror(file) != 0; // e.g. a folder opened as a file
    const int reason = errno;
    std::fclose(file);
    if (failed) {
        // If the failed read left errno at 0, EIO is reported, so the error text is never empty.
        setError(error, systemReason(reason != 0 ? reason : EIO));
        return std::nullopt;
    }
    return bytes;
}

namespace {

// The file a write should replace: the target of a symbolic link rather than the link.
// Nothing when the write must not happen: a link that leads nowhere, or a path that is,
// or leads to, something other than a regular file; `error` says which.
std::optional<fs::path> writeTarget(const fs::path& path, std::string* error) {
    std::error_code code;
    fs::path target = path;
    // symlink_status looks at the link itself; fs::status(path) follows it, so a link whose target
    // does not exist fails the exists test.
    if (fs::is_symlink(fs::symlink_status(path, code))) {
        target = fs::weakly_canonical(path, code);
        if (code || !fs::exists(fs::status(path, code))) {
            setError(error, "it is a link to nothing");
            return std::nullopt;
        }
    }
    const fs::file_status status = fs::status(target, code);
    // A target that does not exist yet passes, so the write creates a new file.
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        setError(error, fs::is_directory(status) ? "it is a folder" : "it is not a regular file");
        return std::nullopt;
    }
    return target;
}

constexpr const char* TEMPORARY_MARK = ".tmp-";

fs::path temporaryName(const fs::path& target, unsigned attempt) {
    // Shared by every call in the process; with the PID it keeps names distinct across threads and
    // processes, e.g. "name.tmp-4242-7-0" for PID 4242, eighth name made, first attempt.
    static std::atomic<unsigned> counter{0};
#ifdef _WIN32
    const long pid = _getpid();
#else
    const long pid = static_cast<long>(getpid());
#endif
    // The suffix is added to the target's full path, so the temporary sits in the target's folder
    // and the rename never crosses file systems.
    fs::path name = target;
    name += TEMPORARY_MARK + std::to_string(pid) + "-" + std::to_string(counter++) + "-" +
            std::to_string(attempt);
    return name;
}

#ifdef _WIN32

bool writeAndSync(const fs::path& temporary, std::string_view bytes) {
    // The "x" mode creates the file exclusively and fails if the name already exists.
    std::FILE* file = _wfopen(temporary.c_str(), L"wbx");
    if (!file)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Each step runs even after an earlier one failed (`&& ok` comes last), so the file is always
    // closed.
    ok = std::fflush(file) == 0 && ok;
    ok = _commit(_fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

bool createTemporary(const fs::path& target, std::string_view bytes, fs::path& temporary,
                     std::string* error) {
    setError(error, "it cannot be written");
    // Names that already exist are skipped, up to 16 attempts; a failed write on a free name ends
    // the loop without trying another name.
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        temporary = temporaryName(target, attempt);
        std::error_code error;
        if (fs::exists(temporary, error))
            continue;
        if (writeAndSync(temporary, bytes))
            return true;
        fs::remove(temporary, error);
        return false;
    }
    return false;
}

void syncFolder(const fs::path&) {}

#else

bool writeAll(int fd, std::string_view bytes) {
    // write may take fewer bytes than offered; the rest is written on the next pass, and an
    // interrupted call is retried.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool createTemporary(const fs::path& target, std::string_view bytes, fs::path& temporary,
                     std::string* error) {
    int fd = -1;
    // O_EXCL makes a taken name fail with EEXIST, the only error that moves on to the next
    // attempt; any other error stops at once.
    for (unsigned attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = temporaryName(target, attempt);
        // 0666 lets the umask decide, as for any new file the program creates.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            setError(error, systemReason(errno));
            return false;
        }
    }
    // All 16 names were taken.
    if (fd < 0) {
        setError(error, systemReason(EEXIST));
        return false;
    }
    bool ok = true;
    struct stat old {};
    // An existing regular target lends its permission bits, including setuid, setgid and sticky
    // (07777), so the replacement keeps them; a new file keeps its umask-derived mode.
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    // A failed chmod skips the write. fsync runs before the rename, so the contents are on disk
    // before the name points at them.
    ok = ok && writeAll(fd, bytes) && ::fsync(fd) == 0;
    // Saved before close, which may change errno.
    const int reason = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        setError(error, systemReason(reason != 0 ? reason : EIO));
        std::error_code ignored;
        fs::remove(temporary, ignored);
    }
    return ok;
}

// Makes the rename itself survive a power cut.
void syncFolder(const fs::path& folder) {
    const int fd =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

#endif

} // namespace

bool writeWholeFile(const fs::path& path, std::string_view bytes, std::string* error) {
    setError(error, {});
    const std::optional<fs::path> target = writeTarget(path, error);
    if (!target)
        return false;
    fs::path temporary;
    // The temporary is made beside the resolved target, so the rename replaces the linked file and
    // leaves the link in place.
    if (!createTemporary(*target, bytes, temporary, error))
        return false;
    std::error_code code;
    fs::rename(temporary, *target, code);
    if (code) {
        setError(error, code.message());
        fs::remove(temporary, code);
        return false;
    }
    // Runs only after a successful rename.
    syncFolder(target->parent_path());
    return true;
}

namespace {

// The process a temporary file's name names (name.tmp-PID-N-ATTEMPT), or 0. A PID beyond
// what a process ID can be is not a name this program made.
long writerOf(const std::string& fileName, const std::string& name) {
    // With name "list", "list.tmp-4242-7-0" gives 4242 (the rest "-7-0" has two dashes and only
    // digits); "list.tmp-4242-7" has one dash and gives 0.
    const std::string prefix = name + TEMPORARY_MARK;
    if (fileName.rfind(prefix, 0) != 0)
        return 0;
    const char* const end = fileName.data() + fileName.size();
    std::int32_t pid = 0;
    const auto [afterPid, parsed] = std::from_chars(fileName.data() + prefix.size(), end, pid);
    // Covers no digits at all and a number beyond int32 (result_out_of_range).
    if (parsed != std::errc() || pid <= 0)
        return 0;
    // The rest must be -N-ATTEMPT, digits only: nothing else is ours.
    int dashes = 0;
    for (const char* at = afterPid; at != end; ++at) {
        if (*at == '-')
            ++dashes;
        else if (*at < '0' || *at > '9')
            return 0;
    }
    return dashes == 2 ? pid : 0;
}

bool processIsGone(long pid) {
#ifdef _WIN32
    return pid != _getpid();
#else
    // Signal 0 is never delivered; kill only checks that the process exists. Only ESRCH counts as
    // gone, so EPERM (the process exists but belongs to someone else) keeps the file.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#endif
}

} // namespace

void removeStaleTemporaries(const fs::path& folder, const std::string& name,
                            fs::file_time_type ownerSince) {
    std::error_code code;
    // If the folder cannot be opened, the error-code constructor yields an empty range and nothing
    // is removed.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, code)) {
        const long pid = writerOf(entry.path().filename().string(), name);
        // A folder or non-regular entry whose name happens to match is left alone.
        if (pid == 0 || !entry.is_regular_file(code))
            continue;
        const fs::file_time_type written = entry.last_write_time(code);
        // If the write time could not be read, only the gone-process test can remove the file.
        if (processIsGone(pid) || (!code && written <= ownerSince))
            fs::remove(entry.path(), code);
    }
}

} // namespace orvane
