#include "gamesearch.h"

#include <array>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>

namespace orvane {

namespace {

constexpr std::array<std::string_view, 3> GAME_FILE_NAMES = {"hl.exe", "cstrike.exe", "hl.sh"};

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

std::string joinPath(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    path.append(name);
    return path;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

enum class EntryKind { Folder, File, Other };

// Links count as files only when they lead to a regular file: a link to a folder is never
// followed.
EntryKind kindOf(const std::string& folder, const dirent& entry) {
    unsigned char type = entry.d_type;
    struct stat status {};
    if (type == DT_UNKNOWN) {
        if (lstat(joinPath(folder, entry.d_name).c_str(), &status) != 0)
            return EntryKind::Other;
        if (S_ISDIR(status.st_mode))
            return EntryKind::Folder;
        if (S_ISLNK(status.st_mode))
            type = DT_LNK;
        else
            return EntryKind::File;
    }
    if (type == DT_DIR)
        return EntryKind::Folder;
    if (type == DT_LNK)
        return stat(joinPath(folder, entry.d_name).c_str(), &status) == 0 && S_ISREG(status.st_mode)
                   ? EntryKind::File
                   : EntryKind::Other;
    return EntryKind::File;
}

class Walk {
public:
    Walk(const SearchPlan& plan, const std::atomic<bool>& running, const SearchHooks& hooks)
        : plan_(plan), running_(running), hooks_(hooks) {}

    bool searchFolder(const std::string& folder) {
        if (!running_)
            return false;
        const std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
        if (!dir)
            return false;
        if (hooks_.folderListed)
            hooks_.folderListed(folder);
        std::string shown = joinPath(folder, "*");
        while (const dirent* entry = readdir(dir.get())) {
            if (!running_)
                return false;
            const std::string_view name = entry->d_name;
            const EntryKind kind = kindOf(folder, *entry);
            if (kind == EntryKind::Folder) {
                // ".", ".." and every hidden folder.
                if (name.starts_with('.'))
                    continue;
                std::string sub = joinPath(folder, name);
                if (sub.size() > GAME_PATH_MAX || plan_.skippedFolders.contains(sub))
                    continue;
                if (searchFolder(sub))
                    return true;
                shown = std::move(sub);
            } else {
                hooks_.progress(shown);
                if (kind == EntryKind::File && isGameFileName(name)) {
                    const std::string path = joinPath(folder, name);
                    if (commandLineWord(path).size() <= GAME_PATH_MAX && hooks_.found(path))
                        return true;
                }
            }
        }
        return false;
    }

private:
    const SearchPlan& plan_;
    const std::atomic<bool>& running_;
    const SearchHooks& hooks_;
};

} // namespace

bool isGameFileName(std::string_view name) {
    for (std::string_view game : GAME_FILE_NAMES)
        if (equalsIgnoringCase(name, game))
            return true;
    return false;
}

// The reverse of splitCommandLine's rules: inside quotes, backslashes before a quote (or
// before the closing quote) are doubled and the quote itself escaped.
std::string commandLineWord(const std::string& path) {
    if (!path.empty() && path.find_first_of(" \t\"") == std::string::npos)
        return path;
    std::string word = "\"";
    std::size_t backslashes = 0;
    for (char c : path) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            word.append(2 * backslashes + 1, '\\');
        } else {
            word.append(backslashes, '\\');
        }
        backslashes = 0;
        word.push_back(c);
    }
    word.append(2 * backslashes, '\\');
    word.push_back('"');
    return word;
}

bool searchForGame(const SearchPlan& plan, const std::atomic<bool>& running,
                   const SearchHooks& hooks) {
    Walk walk(plan, running, hooks);
    for (const std::string& root : plan.roots)
        if (walk.searchFolder(root))
            return true;
    return false;
}

} // namespace orvane
