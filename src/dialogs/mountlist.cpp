/*
 * Reads the kernel's mount table and turns it into a SearchPlan of the local disk file systems
 * that are not removable. readMountTable splits each line into fields and undoes the octal
 * escapes. isLocalDisk filters by type and by the removable flag. fixedDrivesPlan drops hidden and
 * repeated file systems, puts the one holding the home folder first, and lists every mount point
 * as a folder to step over. The overload without arguments feeds it this process's mount table,
 * the home folder and the sysfs flags.
 */
#include "mountlist.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <limits.h>
#include <pwd.h>
#include <unistd.h>

namespace orvane {

namespace {

constexpr std::array<std::string_view, 17> DISK_FILE_SYSTEMS = {
    "ext2", "ext3",  "ext4",  "btrfs", "xfs",   "jfs", "reiserfs", "f2fs",     "nilfs2",
    "vfat", "msdos", "exfat", "ntfs",  "ntfs3", "hfs", "hfsplus",  "bcachefs",
};

// The kernel writes blanks, tabs, line feeds and backslashes of a field as \ooo.
std::string unescapeField(std::string_view field) {
    // Three octal digits after a backslash become one byte, e.g. "/mnt/my\040disk" becomes
    // "/mnt/my disk"; a backslash without three octal digits after it stays as written.
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits = field.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(),
                            [](char c) { return c >= '0' && c <= '7'; })) {
                text.push_back(
                    char(((digits[0] - '0') << 6) | ((digits[1] - '0') << 3) | (digits[2] - '0')));
                i += 3;
                continue;
            }
        }
        text.push_back(field[i]);
    }
    return text;
}

std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos)
            break;
        // Runs of blanks and tabs count as one separator, so no field is ever empty.
        const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
        fields.push_back(line.substr(start, end - start));
        at = end;
    }
    return fields;
}

// A btrfs file system mounted twice with different subvolumes holds different folders.
std::string fileSystemKey(const MountEntry& mount) {
    // Entries with the same key are one file system and are searched once: the same device mounted
    // at two points counts once, but two btrfs subvolumes of it count twice.
    std::string key = mount.device;
    std::istringstream options(mount.options);
    for (std::string option; std::getline(options, option, ',');)
        if (option.starts_with("subvol="))
            key += '\n' + option;
    return key;
}

bool isUnder(const std::string& path, const std::string& folder) {
    // For "/", the general test would need a second slash after it, so any absolute path counts as
    // under the root.
    if (folder == "/")
        return path.starts_with('/');
    // The slash check keeps "/home2" from counting as under "/home".
    return path == folder || (path.starts_with(folder) && path[folder.size()] == '/');
}

std::string readWhole(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened yields an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The kernel's flag for the device, or for the disk that holds the partition.
bool deviceIsRemovable(const std::string& device) {
    if (!device.starts_with("/dev/"))
        return false;
    char resolved[PATH_MAX];
    if (!realpath(device.c_str(), resolved))
        return false;
    const std::string name = std::string(resolved).substr(std::string(resolved).rfind('/') + 1);
    std::string flag = readWhole("/sys/class/block/" + name + "/removable");
    // A partition such as "sda1" has no removable flag of its own, so the flag of its disk, one
    // folder up, is read. realpath has already turned a link like one under /dev/disk/by-uuid into
    // the device's own name.
    if (flag.empty())
        flag = readWhole("/sys/class/block/" + name + "/../removable");
    return flag.starts_with('1');
}

} // namespace

std::vector<MountEntry> readMountTable(std::string_view text) {
    std::vector<MountEntry> mounts;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::vector<std::string_view> fields = fieldsOf(text.substr(at, end - at));
        at = end + 1;
        // Lines without device, mount point and type, blank lines included, are dropped; the
        // options field may be missing, and the type is not unescaped.
        if (fields.size() < 3)
            continue;
        mounts.push_back({unescapeField(fields[0]), unescapeField(fields[1]),
                          std::string(fields[2]),
                          fields.size() > 3 ? unescapeField(fields[3]) : std::string()});
    }
    return mounts;
}

bool isLocalDisk(const MountEntry& mount,
                 const std::function<bool(const std::string& device)>& isRemovable) {
    const bool diskType = std::find(DISK_FILE_SYSTEMS.begin(), DISK_FILE_SYSTEMS.end(),
                                    mount.type) != DISK_FILE_SYSTEMS.end();
    // ntfs-3g mounts its partition through FUSE as "fuseblk"; other FUSE mounts are not
    // disks of this machine.
    const bool diskFuse = mount.type == "fuseblk" && mount.device.starts_with("/dev/");
    // Because of short-circuit order, the removable flag is read only for disk types and never for
    // proc or tmpfs.
    return (diskType || diskFuse) && !isRemovable(mount.device);
}

SearchPlan fixedDrivesPlan(std::string_view mountsText, const std::string& home,
                           const std::function<bool(const std::string& device)>& isRemovable) {
    const std::vector<MountEntry> table = readMountTable(mountsText);
    SearchPlan plan;
    std::set<std::string> fileSystems;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const MountEntry& mount = table[i];
        // Every mount point is stepped over, hidden and non-local ones included. The roots are
        // still searched, because the walk checks this set only for subfolders.
        plan.skippedFolders.insert(mount.mountPoint);
        // A later mount on the same point hides this one.
        const bool hidden = std::any_of(
            table.begin() + std::ptrdiff_t(i) + 1, table.end(),
            [&](const MountEntry& later) { return later.mountPoint == mount.mountPoint; });
        // With "/dev/sda2 / ext4" and a later bind of /dev/sda2 on /srv, the first insert succeeds
        // and /srv is skipped as a repeat.
        if (hidden || !isLocalDisk(mount, isRemovable) ||
            !fileSystems.insert(fileSystemKey(mount)).second)
            continue;
        plan.roots.push_back(mount.mountPoint);
    }
    // The file system holding the home folder is the deepest root above it.
    auto homeRoot = plan.roots.end();
    // With roots "/" and "/home" and home "/home/u", both roots hold the home folder and "/home"
    // wins as the longer. rotate then moves it to the front and keeps the rest in table order,
    // giving "/home", "/".
    for (auto root = plan.roots.begin(); root != plan.roots.end(); ++root)
        if (!home.empty() && isUnder(home, *root) &&
            (homeRoot == plan.roots.end() || root->size() > homeRoot->size()))
            homeRoot = root;
    if (homeRoot != plan.roots.end())
        std::rotate(plan.roots.begin(), homeRoot, homeRoot + 1);
    return plan;
}

SearchPlan fixedDrivesPlan() {
    return fixedDrivesPlan(readWhole("/proc/self/mounts"), userHomeFolder(), deviceIsRemovable);
}

std::string userHomeFolder() {
    // An empty HOME counts as unset. With no account entry either, the empty result leaves the
    // roots in table order.
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* user = getpwuid(getuid()); user && user->pw_dir)
        return user->pw_dir;
    return {};
}

} // namespace orvane
