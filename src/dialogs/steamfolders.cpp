#include "steamfolders.h"

#include "mountlist.h"
#include "store/keyvalues.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>

#include <sys/stat.h>

namespace orvane {

namespace {

// Searched first, in this order.
constexpr std::array<std::string_view, 2> HOME_STEAM_FOLDERS = {"/.steam", "/.local/share/Steam"};
constexpr std::string_view FLATPAK_STEAM_FOLDER =
    "/.var/app/com.valvesoftware.Steam/.local/share/Steam";
// The Steam installs whose library lists are read: ~/.steam/steam and ~/.steam/root are
// Steam's own links to where it is installed (~/.local/share/Steam, or
// ~/.steam/debian-installation with Debian's installer).
constexpr std::array<std::string_view, 4> STEAM_INSTALLS = {
    "/.steam/steam", "/.steam/root", "/.local/share/Steam", FLATPAK_STEAM_FOLDER};
constexpr std::string_view LIBRARY_LIST = "/steamapps/libraryfolders.vdf";

// The real path of an existing folder.
std::optional<std::string> realFolder(const std::string& path) {
    char resolved[PATH_MAX];
    struct stat status {};
    if (!realpath(path.c_str(), resolved) || stat(resolved, &status) != 0 ||
        !S_ISDIR(status.st_mode))
        return std::nullopt;
    return std::string(resolved);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A regular file's bytes, up to one more than the reader takes (so a larger file is
// refused by it, not cut); a FIFO or a device with the list's name is never opened.
std::string readListFile(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return {};
    std::string text;
    char buffer[65536];
    while (text.size() <= KEYVALUES_MAX_BYTES) {
        const std::size_t read = std::fread(buffer, 1, sizeof buffer, file.get());
        if (read == 0)
            break;
        text.append(buffer, read);
    }
    return text;
}

// A library's path as Steam wrote it, or none for one that is not an absolute path.
std::optional<std::string> libraryPath(const KeyValue& library) {
    const KeyValue* path = library.isBlock ? library.child("path") : &library;
    if (!path || path->isBlock || !path->value.starts_with('/'))
        return std::nullopt;
    return path->value;
}

} // namespace

std::vector<std::string> steamLibraryFolders(std::string_view vdfText, std::string* error) {
    KeyValuesRead read = readKeyValues(vdfText);
    if (error)
        *error = read.error;
    std::vector<std::string> folders;
    const KeyValue* list = findEntry(read.entries, "libraryfolders");
    if (!list || !list->isBlock)
        return folders;
    // Beside the numbered libraries, older lists hold settings such as
    // "TimeNextStatsReport", whose values are no paths.
    for (const KeyValue& library : list->children) {
        if (folders.size() >= STEAM_LIBRARIES_MAX)
            break;
        if (std::optional<std::string> path = libraryPath(library))
            folders.push_back(std::move(*path));
    }
    return folders;
}

SearchPlan gameSearchPlan(const std::string& home, SearchPlan drives) {
    SearchPlan plan;
    std::set<std::string> steamFolders;
    const auto addSteamFolder = [&](const std::string& path) {
        if (std::optional<std::string> real = realFolder(path);
            real && steamFolders.insert(*real).second)
            plan.roots.push_back(std::move(*real));
    };
    if (!home.empty()) {
        for (std::string_view folder : HOME_STEAM_FOLDERS)
            addSteamFolder(home + std::string(folder));
        std::set<std::string> listsRead;
        for (std::string_view install : STEAM_INSTALLS) {
            const std::optional<std::string> real = realFolder(home + std::string(install));
            if (!real || !listsRead.insert(*real).second)
                continue;
            for (const std::string& library :
                 steamLibraryFolders(readListFile(*real + std::string(LIBRARY_LIST))))
                addSteamFolder(library);
        }
        addSteamFolder(home + std::string(FLATPAK_STEAM_FOLDER));
    }
    plan.skippedFolders = std::move(drives.skippedFolders);
    plan.skippedFolders.insert(steamFolders.begin(), steamFolders.end());
    for (std::string& root : drives.roots)
        if (!steamFolders.contains(root))
            plan.roots.push_back(std::move(root));
    return plan;
}

SearchPlan gameSearchPlan() {
    return gameSearchPlan(userHomeFolder(), fixedDrivesPlan());
}

} // namespace orvane
