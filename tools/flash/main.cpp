// xiao-flash: copies a UF2 image onto a Seeed XIAO RP2040.
#include <iostream>

#include "drive_find.h"
#include "flash.h"
#include "port_find.h"

int main(int argc, char** argv) {
  std::string error;
  const auto options = flash::parse_args({argv + 1, argv + argc}, error);
  if (!options) {
    std::cerr << "xiao-flash: " << error << "\n" << flash::kUsage;
    return flash::kBadInput;
  }
  if (options->help) {
    std::cout << flash::kUsage;
    return flash::kOk;
  }
  const std::string sysfs = hostio::sysfs_root_from_env();
  flash::SerialToucher toucher;
  flash::PosixWriter writer;
  flash::Board board{[] { return flash::boot_drives(flash::candidate_volumes()); },
                     [sysfs] { return hostio::find_board_ports(sysfs); }, toucher, writer};
  return flash::run_flash(*options, board, std::cout, std::cerr);
}
