/*
 * Walks folder trees depth-first for the game's program, and turns a path into one command-line
 * word. searchForGame builds one Walk over the plan and hands it each root in turn. Walk recurses
 * through subfolders and sends progress text for every entry that is not a folder. It hands each
 * regular file with a game name, whose command-line word fits GAME_PATH_MAX, to the found hook.
 * The running flag and the hooks are only held by reference, so they must outlive the call.
 */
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

// Only ASCII letters are folded; any other byte must match exactly, and a difference in length
// fails at once.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

// A slash is added only when the folder lacks one, so "/" and "hl.sh" give "/hl.sh", not
// "//hl.sh"; an empty folder gives "/hl.sh".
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

// Anything that is neither a folder nor a link counts as a file here; a find is looked
// at closer (isRegularFile).
enum class EntryKind { Folder, File, Link };

// A link is never followed as a folder.
EntryKind kindOf(const std::string& folder, const dirent& entry) {
    if (entry.d_type == DT_DIR)
        return EntryKind::Folder;
    if (entry.d_type == DT_LNK)
        return EntryKind::Link;
    if (entry.d_type != DT_UNKNOWN)
        return EntryKind::File;
    // Some file systems leave d_type unknown; lstat then decides without following a link, and an
    // entry that cannot be looked at counts as a file.
    struct stat status {};
    if (lstat(joinPath(folder, entry.d_name).c_str(), &status) != 0)
        return EntryKind::File;
    return S_ISDIR(status.st_mode)   ? EntryKind::Folder
           : S_ISLNK(status.st_mode) ? EntryKind::Link
                                     : EntryKind::File;
}

// A find is a regular file, or a link to one: never a device, a socket or a FIFO with the
// game's name.
bool isRegularFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

class Walk {
public:
    Walk(const SearchPlan& plan, const std::atomic<bool>& running, const SearchHooks& hooks)
        : plan_(plan), running_(running), hooks_(hooks) {}

    // Returns true only once a find is confirmed; a stop, a folder that cannot be listed or a
    // finished listing all give false, and the caller goes on with its next entry or root.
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
                // Only subfolders are checked against skippedFolders, so each root is listed even
                // when it is in that set. The length cap also bounds the recursion: each level
                // adds at least two bytes, so there are at most about 129 levels below "/".
                if (sub.size() > GAME_PATH_MAX || plan_.skippedFolders.contains(sub))
                    continue;
                if (searchFolder(sub))
                    return true;
                shown = std::move(sub);
            } else {
                // A link lands here as well, so a link to a regular file with a game name is a
                // find, while a link to a folder fails isRegularFile.
                hooks_.progress(shown);
                if (!isGameFileName(name))
                    continue;
                const std::string path = joinPath(folder, name);
                // The quoted form is what must fit: "/a b/hl.exe" is 11 bytes, but 13 as a word.
                if (isRegularFile(path) && commandLineWord(path).size() <= GAME_PATH_MAX &&
                    hooks_.found(path))
                    return true;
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
    // An empty path is quoted too, giving an empty quoted word of two characters.
    if (!path.empty() && path.find_first_of(" \t\"") == std::string::npos)
        return path;
    std::string word = "\"";
    std::size_t backslashes = 0;
    // Backslashes are held back until the next character shows whether a quote follows. Tracing
    // `C:\a b\`: the one before "a" is kept as it is and the trailing one is doubled, giving
    // `"C:\a b\\"`; `a"b` gives `"a\"b"`.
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
    // Roots are tried in the plan's order, and the first confirmed find ends the whole search.
    for (const std::string& root : plan.roots)
        if (walk.searchFolder(root))
            return true;
    return false;
}

} // namespace orvane
