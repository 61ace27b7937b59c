#pragma once
#include <string>
#include <vector>

namespace hostio {

// USB IDs of the XIAO RP2040: the serial image and the ROM boot loader.
constexpr unsigned kVendorRaspberryPi = 0x2E8A;
constexpr unsigned kProductSerialImage = 0x000A;
constexpr unsigned kProductBootLoader = 0x0003;

// Environment variable that points discovery at a fake sysfs tree (tests).
constexpr const char* kSysfsRootEnv = "XIAO_FLASH_SYSFS_ROOT";

// Device nodes of attached boards running a serial image, sorted.
// On Linux, walks SYSFS_ROOT/class/tty; on macOS, lists /dev/cu.usbmodem*.
std::vector<std::string> find_board_ports(const std::string& sysfs_root);

// The sysfs root to use: $XIAO_FLASH_SYSFS_ROOT or "/sys".
std::string sysfs_root_from_env();

// "one, two, three" for error messages listing candidates.
std::string join(const std::vector<std::string>& items, const std::string& sep = ", ");

}  // namespace hostio
