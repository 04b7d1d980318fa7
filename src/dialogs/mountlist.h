#pragma once

// The machine's fixed drives: the mounted local disk file systems.

#include "gamesearch.h"

#include <functional>
#include <string>
#include <string_view>

namespace orvane {

struct MountEntry {
    std::string device;
    std::string mountPoint;
    std::string type;
    std::string options;
};

// The lines of /proc/self/mounts, with the octal escapes of blanks and backslashes undone.
std::vector<MountEntry> readMountTable(std::string_view text);

// Whether a mount is a local disk file system: a block-device file system (ext4, btrfs,
// xfs, vfat, exfat, ntfs, ...), or ntfs-3g's block-device FUSE mount, on a device that is
// not removable. Never proc, sysfs, tmpfs, overlays, network or other FUSE mounts.
bool isLocalDisk(const MountEntry& mount,
                 const std::function<bool(const std::string& device)>& isRemovable);

// The plan for searching the fixed drives of a mount table: every local disk file system
// once, from its first mount point, the one holding `home` first and then in the
// table's order; and, as the folders to step over, every mount point of the table (so no
// file system is entered from another's folders, and /proc and the like never).
SearchPlan fixedDrivesPlan(std::string_view mountsText, const std::string& home,
                           const std::function<bool(const std::string& device)>& isRemovable);

// The same for this machine: /proc/self/mounts, the user's home folder, and the kernel's
// removable flag of each device.
SearchPlan fixedDrivesPlan();

// The user's home folder: $HOME, or the account's folder when it is unset or empty.
std::string userHomeFolder();

} // namespace orvane
