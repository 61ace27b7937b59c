#include "drive_find.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace flash {
namespace {

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> items;
  std::string item;
  std::istringstream in(text);
  while (std::getline(in, item, sep))
    if (!item.empty()) items.push_back(item);
  return items;
}

// /proc/self/mounts writes blanks and backslashes in paths as \040-style octal.
std::string unescape_mount_path(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))) {
      out += static_cast<char>(std::stoi(s.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

bool is_boot_drive(const std::string& dir) {
  std::ifstream in(fs::path(dir) / "INFO_UF2.TXT");
  std::string line;
  for (int n = 0; n < 32 && std::getline(in, line); ++n) {
    if (line.rfind("Board-ID:", 0) == 0 && line.find("RPI-RP2") != std::string::npos) return true;
  }
  return false;
}

std::vector<std::string> subfolders(const std::vector<std::string>& roots) {
  std::vector<std::string> dirs;
  for (const auto& root : roots) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(root, ec))
      if (entry.is_directory(ec)) dirs.push_back(entry.path().string());
  }
  return dirs;
}

std::vector<std::string> fat_mount_points(const std::string& mounts_text) {
  // Only FAT-like volumes: probing every mount point could stall on a dead network share.
  static const std::set<std::string> kFat = {"vfat", "msdos", "fat", "exfat", "fuseblk"};
  std::vector<std::string> points;
  std::istringstream in(mounts_text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device, point, type;
    if (fields >> device >> point >> type && kFat.count(type))
      points.push_back(unescape_mount_path(point));
  }
  return points;
}

std::vector<std::string> candidate_volumes() {
  if (const char* roots = std::getenv(kMountRootsEnv); roots && *roots)
    return subfolders(split(roots, ':'));
#ifdef __APPLE__
  return subfolders({"/Volumes"});
#else
  std::ifstream in("/proc/self/mounts");
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> found = fat_mount_points(text.str());
  if (const char* user = std::getenv("USER"); user && *user) {
    for (const auto& dir : subfolders({std::string("/media/") + user,
                                       std::string("/run/media/") + user}))
      found.push_back(dir);
  }
  return found;
#endif
}

std::vector<std::string> boot_drives(const std::vector<std::string>& candidates) {
  std::set<std::string> seen;  // canonical paths: one volume may be reached twice
  std::vector<std::string> drives;
  for (const auto& dir : candidates) {
    std::error_code ec;
    std::string key = fs::weakly_canonical(dir, ec).string();
    if (ec) key = dir;
    if (is_boot_drive(dir) && seen.insert(key).second) drives.push_back(dir);
  }
  std::sort(drives.begin(), drives.end());
  return drives;
}

}  // namespace flash
