// A stand-in for the game that tells which descriptors beyond 0-2 it was started with:
// one line each, the number and what it leads to, into the file its first argument names.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char* argv[]) {
    if (argc < 2)
        return 2;
    // Looked at before this program opens anything of its own.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    const int last = int(std::min<rlim_t>(limit.rlim_cur, 65536));
    std::vector<std::string> found;
    for (int fd = 3; fd < last; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1)
            continue;
        char target[512] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        [[maybe_unused]] const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        found.push_back(std::to_string(fd) + " " + target + "\n");
    }
    // Whole or not at all, for the test that waits for it.
    const std::string part = std::string(argv[1]) + ".part";
    std::FILE* out = std::fopen(part.c_str(), "w");
    if (!out)
        return 1;
    for (const std::string& line : found)
        std::fputs(line.c_str(), out);
    return std::fclose(out) == 0 && std::rename(part.c_str(), argv[1]) == 0 ? 0 : 1;
}
