#pragma once
#include <string>
#include <vector>

namespace flash {

// Test hook: "dir1:dir2" whose immediate subfolders are the only candidate volumes.
constexpr const char* kMountRootsEnv = "XIAO_FLASH_MOUNT_ROOTS";

// True when DIR holds an INFO_UF2.TXT naming the RP2040 boot loader.
bool is_boot_drive(const std::string& dir);

// Candidate volumes: the subfolders of $XIAO_FLASH_MOUNT_ROOTS when set,
// else the system's mounted volumes.
std::vector<std::string> candidate_volumes();

// The subfolders of each of ROOTS.
std::vector<std::string> subfolders(const std::vector<std::string>& roots);

// Mount points of FAT-like file systems in a /proc/self/mounts text.
std::vector<std::string> fat_mount_points(const std::string& mounts_text);

// The CANDIDATES that are boot drives, each named once, sorted.
std::vector<std::string> boot_drives(const std::vector<std::string>& candidates);

}  // namespace flash
