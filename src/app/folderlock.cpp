#include "folderlock.h"

#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

// O_NONBLOCK: opening a FIFO of that name must not wait for a writer.
constexpr int OPEN_FLAGS = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;

// A file replaced between its opening and its locking is opened again; this many times
// in a row means others keep replacing it.
constexpr int TAKE_ATTEMPTS = 16;

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string userName(uid_t uid) {
    if (const passwd* user = ::getpwuid(uid))
        return user->pw_name;
    return "user " + std::to_string(uid);
}

// What is wrong with the thing at the lock file's path that could not be opened.
std::string describe(const struct stat& found, int reason) {
    std::string text;
    if (S_ISDIR(found.st_mode))
        text = "it is a folder";
    else if (S_ISLNK(found.st_mode))
        text = "it is a symbolic link";
    else if (!S_ISREG(found.st_mode))
        text = "it is not a regular file";
    else
        text = "it cannot be opened (" +
               std::error_code(reason, std::generic_category()).message() + ")";
    if (found.st_uid != ::geteuid())
        text += "; it belongs to " + userName(found.st_uid);
    return text;
}

void writeOwner(int fd) {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    // As QLockFile writes it: the process, the program, the machine.
    const std::string text = std::to_string(::getpid()) + "\norvane\n" + host + "\n";
    if (::ftruncate(fd, 0) != 0)
        return;
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
}

} // namespace

FolderLock::FolderLock(std::filesystem::path file) : file_(std::move(file)) {}

FolderLock::~FolderLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

FolderLock::State FolderLock::take() {
    if (fd_ >= 0)
        return State::Taken;
    problem_.clear();
    for (int attempt = 0; attempt < TAKE_ATTEMPTS; ++attempt) {
        bool writable = true;
        int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | OPEN_FLAGS, 0644);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            // Another user's file, say one a run under sudo left: locking needs only reading.
            writable = false;
            fd = ::open(file_.c_str(), O_RDONLY | OPEN_FLAGS);
        }
        if (fd < 0) {
            const int reason = errno;
            struct stat found {};
            // A folder where no file can be made is one the program's files cannot be
            // saved in either.
            if (::lstat(file_.c_str(), &found) != 0)
                return State::Unguarded;
            problem_ = describe(found, reason);
            return State::Unusable;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            problem_ = describe(opened, 0);
            return State::Unusable;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int reason = errno;
            ::close(fd);
            // A file system without locks: nothing can be guarded there.
            return reason == EWOULDBLOCK ? State::Held : State::Unguarded;
        }
        // The owner before removed the file as it ended: the lock that counts is on the
        // file the path names now.
        struct stat named {};
        if (::stat(file_.c_str(), &named) != 0 || !sameFile(named, opened)) {
            ::close(fd);
            continue;
        }
        fd_ = fd;
        if (writable)
            writeOwner(fd_);
        return State::Taken;
    }
    return State::Held;
}

void FolderLock::release() {
    if (fd_ < 0)
        return;
    // Removed while still held, so nobody takes the file that is about to go.
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd_, &opened) == 0 && ::stat(file_.c_str(), &named) == 0 && sameFile(opened, named))
        ::unlink(file_.c_str());
    ::close(fd_);
    fd_ = -1;
}

} // namespace orvane
