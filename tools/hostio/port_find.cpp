#include "port_find.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace hostio {
namespace {

// Reads a sysfs attribute holding a hex ID ("2e8a\n"); -1 when absent or garbled.
long read_hex_id(const fs::path& file) {
  std::ifstream in(file);
  std::string text;
  if (!(in >> text)) return -1;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 16);
  return (end && *end == '\0') ? value : -1;
}

// The tty's "device" link points at the USB interface (cdc_acm) or a level
// below it (usb-serial drivers); the IDs live on the USB device above.
bool is_board_tty(const fs::path& tty_dir) {
  std::error_code ec;
  fs::path dir = fs::canonical(tty_dir / "device", ec);
  if (ec) return false;
  for (int up = 0; up < 4 && !dir.empty(); ++up, dir = dir.parent_path()) {
    if (fs::exists(dir / "idVendor", ec)) {
      return read_hex_id(dir / "idVendor") == static_cast<long>(kVendorRaspberryPi) &&
             read_hex_id(dir / "idProduct") == static_cast<long>(kProductSerialImage);
    }
    if (dir == dir.root_path()) break;
  }
  return false;
}

}  // namespace

std::vector<std::string> find_board_ports(const std::string& sysfs_root) {
  std::vector<std::string> ports;
  std::error_code ec;
#ifdef __APPLE__
  // No sysfs: without IOKit the USB IDs are out of reach, so every CDC port counts.
  (void)sysfs_root;
  for (const auto& entry : fs::directory_iterator("/dev", ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("cu.usbmodem", 0) == 0) ports.push_back(entry.path().string());
  }
#else
  for (const auto& entry : fs::directory_iterator(fs::path(sysfs_root) / "class" / "tty", ec)) {
    if (is_board_tty(entry.path())) ports.push_back("/dev/" + entry.path().filename().string());
  }
#endif
  std::sort(ports.begin(), ports.end());
  return ports;
}

std::string sysfs_root_from_env() {
  const char* root = std::getenv(kSysfsRootEnv);
  return (root && *root) ? root : "/sys";
}

std::string join(const std::vector<std::string>& items, const std::string& sep) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += sep;
    out += item;
  }
  return out;
}

}  // namespace hostio
