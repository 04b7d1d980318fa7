#pragma once

// The search of the machine's disks for the game's program. Plain C++: the walk runs on a
// worker thread and speaks to the dialog only through the hooks it is given.

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The game's command line is kept in 259 bytes; a folder with a longer path is not
// descended into, and a find whose command line would not fit is not offered.
inline constexpr std::size_t GAME_PATH_MAX = 259;

// "hl.exe", "cstrike.exe" and the Linux launcher "hl.sh", in any case.
bool isGameFileName(std::string_view name);

// A path as one word of a command line that splitCommandLine reads back whole: as it is
// when it holds no blank, tab or double quote, else in double quotes.
std::string commandLineWord(const std::string& path);

// Where to search: the roots in order, and the folders never entered below them (the
// mount points of other file systems, which are either roots of their own or not local
// disks at all).
struct SearchPlan {
    std::vector<std::string> roots;
    std::set<std::string> skippedFolders;
};

struct SearchHooks {
    // The progress text: the folder's "*" pattern until its first subfolder has been
    // searched, afterwards the path of the last subfolder searched. Called at every file.
    std::function<void(const std::string& text)> progress;
    // A file with a game name: true when the user confirms it, which ends the search.
    std::function<bool(const std::string& path)> found;
    // Each folder as it is opened for listing; may be empty.
    std::function<void(const std::string& folder)> folderListed;
};

// Searches the roots depth-first, in the order each listing gives, stepping over every
// folder whose name begins with a dot and never following a link to a folder. Only a
// regular file, or a link to one, is a find. Checks
// `running` before every entry and returns false as soon as it is cleared. Returns true
// when a find was confirmed. A folder that cannot be listed counts as empty.
bool searchForGame(const SearchPlan& plan, const std::atomic<bool>& running,
                   const SearchHooks& hooks);

} // namespace orvane
