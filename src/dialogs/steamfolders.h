#pragma once

// Where Steam for Linux keeps the game: its own folders in the home folder, which the
// drives' walk steps over as hidden, and the library folders it lists.

#include "gamesearch.h"

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The library folders a "libraryfolders.vdf" lists, in its order: the "path" of each
// block under "libraryfolders" (older Steam wrote the path as the numbered entry's text).
// Only absolute paths, at most STEAM_LIBRARIES_MAX of them; none when the text cannot be
// read (`error` then says why, when given).
inline constexpr std::size_t STEAM_LIBRARIES_MAX = 256;
std::vector<std::string> steamLibraryFolders(std::string_view vdfText,
                                             std::string* error = nullptr);

// The plan for the game search: Steam's folders of `home` first (~/.steam,
// ~/.local/share/Steam), then every library folder their libraryfolders.vdf lists, then the
// Flatpak Steam's folder (~/.var/app/com.valvesoftware.Steam/.local/share/Steam), then the
// roots of `drives`. Each folder is searched once, by its real path: the drives' walk
// steps over the Steam folders, and a drive that is one of them is not searched again.
// Folders that do not exist are left out.
SearchPlan gameSearchPlan(const std::string& home, SearchPlan drives);

// The same for this machine: the user's home folder and its fixed drives.
SearchPlan gameSearchPlan();

} // namespace orvane
