#include "port_find.h"

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Lays out a tty the way the kernel does: class/tty/NAME/device is a link into
// the devices tree, IDS_UP levels below the USB device that carries idVendor.
void add_tty(const TempDir& sys, const std::string& name, const std::string& vid,
             const std::string& pid, int ids_up) {
  fs::path usb = sys / ("devices/usb1/1-" + name);
  if (!vid.empty()) sys.write(fs::relative(usb / "idVendor", sys.path()), vid + "\n");
  if (!pid.empty()) sys.write(fs::relative(usb / "idProduct", sys.path()), pid + "\n");
  fs::path iface = usb;
  for (int i = 0; i < ids_up; ++i) iface /= "level" + std::to_string(i);
  fs::create_directories(iface);
  fs::create_directories(sys / ("class/tty/" + name));
  fs::create_directory_symlink(iface, sys / ("class/tty/" + name + "/device"));
}

TEST(FindBoardPorts, PicksOnlyTheBoardsSerialImage) {
  TempDir sys;
  add_tty(sys, "ttyACM0", "2e8a", "000a", 1);  // cdc_acm: IDs one level up
  add_tty(sys, "ttyUSB3", "2e8a", "000a", 2);  // usb-serial: two levels up
  add_tty(sys, "ttyACM1", "2e8a", "0003", 1);  // the boot loader has no serial image
  add_tty(sys, "ttyACM2", "2341", "000a", 1);  // someone else's vendor
  add_tty(sys, "ttyACM4", "zz", "000a", 1);    // garbled attribute
  add_tty(sys, "ttyACM5", "", "", 1);          // not a USB device at all
  fs::create_directories(sys / "class/tty/tty0");  // virtual console: no device link

  EXPECT_EQ(hostio::find_board_ports(sys.path().string()),
            (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyUSB3"}));
}

TEST(FindBoardPorts, MissingTreeMeansNoPorts) {
  TempDir sys;
  EXPECT_TRUE(hostio::find_board_ports((sys / "absent").string()).empty());
}

}  // namespace
