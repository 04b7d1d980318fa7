#include "fileio.h"

#include <atomic>
#include <cstdio>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvane {

namespace fs = std::filesystem;

std::optional<std::string> readWholeFile(const fs::path& path) {
#ifdef _WIN32
    std::FILE* file = _wfopen(path.c_str(), L"rb");
#else
    std::FILE* file = std::fopen(path.c_str(), "rb");
#endif
    if (!file)
        return std::nullopt;
    std::string bytes;
    char buffer[16384];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    const bool failed = std::ferror(file) != 0; // e.g. a folder opened as a file
    std::fclose(file);
    if (failed)
        return std::nullopt;
    return bytes;
}

namespace {

// The file a write should replace: the target of a symbolic link rather than the link.
fs::path writeTarget(const fs::path& path) {
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(path, error))) {
        const fs::path resolved = fs::weakly_canonical(path, error);
        if (!error)
            return resolved;
    }
    return path;
}

fs::path temporaryName(const fs::path& target, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
#ifdef _WIN32
    const long pid = _getpid();
#else
    const long pid = static_cast<long>(getpid());
#endif
    fs::path name = target;
    name += ".tmp-" + std::to_string(pid) + "-" + std::to_string(counter++) + "-" +
            std::to_string(attempt);
    return name;
}

#ifdef _WIN32

bool writeAndSync(const fs::path& temporary, std::string_view bytes) {
    std::FILE* file = _wfopen(temporary.c_str(), L"wbx");
    if (!file)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    ok = std::fflush(file) == 0 && ok;
    ok = _commit(_fileno(file)) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

bool createTemporary(const fs::path& target, std::string_view bytes, fs::path& temporary) {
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

bool createTemporary(const fs::path& target, std::string_view bytes, fs::path& temporary) {
    int fd = -1;
    for (unsigned attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = temporaryName(target, attempt);
        // 0666 lets the umask decide, as for any new file the program creates.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    bool ok = true;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    ok = ok && writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        std::error_code error;
        fs::remove(temporary, error);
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

bool writeWholeFile(const fs::path& path, std::string_view bytes) {
    const fs::path target = writeTarget(path);
    fs::path temporary;
    if (!createTemporary(target, bytes, temporary))
        return false;
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) {
        fs::remove(temporary, error);
        return false;
    }
    syncFolder(target.parent_path());
    return true;
}

} // namespace orvane
