#include "drive_find.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

const char* const kRp2040Info =
    "UF2 Bootloader v3.0\r\nModel: Raspberry Pi RP2\r\nBoard-ID: RPI-RP2\r\n";

TEST(IsBootDrive, ReadsTheBoardIdLine) {
  struct Case {
    const char* info;  // nullptr: no INFO_UF2.TXT at all
    bool expected;
  };
  const Case cases[] = {
      {kRp2040Info, true},
      {"Board-ID: RPI-RP2\n", true},
      {"UF2 Bootloader\nBoard-ID: SAMD21-Feather\n", false},
      {"Model: notes about RPI-RP2 boards\n", false},  // the name alone is not enough
      {"", false},
      {nullptr, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.info) dir.write("INFO_UF2.TXT", c.info);
    EXPECT_EQ(flash::is_boot_drive(dir.path().string()), c.expected)
        << (c.info ? c.info : "(no file)");
  }
}

TEST(FatMountPoints, KeepsFatVolumesAndDecodesEscapes) {
  const std::string mounts =
      "proc /proc proc rw,nosuid 0 0\n"
      "/dev/sda1 / ext4 rw,relatime 0 0\n"
      "/dev/sdb1 /media/u/RPI-RP2 vfat rw,nosuid,uid=1000 0 0\n"
      "/dev/sdc1 /media/u/My\\040Stick msdos rw 0 0\n"
      "server:/share /mnt/nfs nfs4 rw 0 0\n";
  EXPECT_EQ(flash::fat_mount_points(mounts),
            (std::vector<std::string>{"/media/u/RPI-RP2", "/media/u/My Stick"}));
}

TEST(BootDrives, ListsEachBootVolumeOnceFromTheMountRoots) {
  TempDir media, run_media;
  media.write("RPI-RP2/INFO_UF2.TXT", kRp2040Info);
  media.write("USB-STICK/notes.txt", "not a board");
  run_media.write("RPI-RP2 1/INFO_UF2.TXT", kRp2040Info);
  // A second mount root that reaches the first board again must not make it look like two.
  fs::create_directory_symlink(media / "RPI-RP2", run_media / "again");

  const std::string roots = media.path().string() + ":" + run_media.path().string();
  setenv(flash::kMountRootsEnv, roots.c_str(), 1);
  const auto drives = flash::boot_drives(flash::candidate_volumes());
  unsetenv(flash::kMountRootsEnv);

  std::set<fs::path> found;
  for (const auto& d : drives) found.insert(fs::canonical(d));
  EXPECT_EQ(drives.size(), 2u) << testing::PrintToString(drives);
  EXPECT_EQ(found, (std::set<fs::path>{fs::canonical(media / "RPI-RP2"),
                                       fs::canonical(run_media / "RPI-RP2 1")}));
}

}  // namespace
