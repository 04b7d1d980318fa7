#pragma once

#include <filesystem>
#include <string>

namespace orvane {

// A folder's lock file, held through the kernel's lock on the open file (flock) rather
// than through the file's being there: taking it is one atomic step, and the lock goes
// with the process however that ends, so a file a killed run left behind holds nothing.
// The file itself names the owner's process, for people and older versions.
class FolderLock {
public:
    enum class State {
        Taken,     // this process holds the lock
        Held,      // a live process holds it
        Unguarded, // no lock file can be made or locked here: nothing to guard
        Unusable,  // something is in the way that cannot be opened; `problem()` says what
    };

    explicit FolderLock(std::filesystem::path file);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State take();
    // Removes the file and gives the lock up.
    void release();

    const std::filesystem::path& file() const { return file_; }
    // Why the file cannot be used, as the end of "The lock file cannot be used: ...".
    const std::string& problem() const { return problem_; }

private:
    std::filesystem::path file_;
    int fd_ = -1;
    std::string problem_;
};

} // namespace orvane
