// boot2crc IN.bin OUT.bin: pads a stage 2 binary to 252 bytes and appends the boot ROM's CRC.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "boot2_crc.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) == "--help") {
    std::fprintf(stderr, "usage: boot2crc STAGE2.bin OUT.bin\n"
                         "Pads stage 2 to 252 bytes and appends its CRC-32 as the boot ROM checks it.\n");
    return argc == 2 ? 0 : 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "boot2crc: cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> block;
  std::string error;
  if (!boot2::make_block(code, block, error)) {
    std::fprintf(stderr, "boot2crc: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "boot2crc: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
