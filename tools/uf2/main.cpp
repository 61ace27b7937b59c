// bin2uf2 IN.bin OUT.uf2: wraps a flash image (starting at 0x10000000) as a UF2 file.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "uf2_writer.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) == "--help") {
    std::fprintf(stderr, "usage: bin2uf2 IMAGE.bin OUT.uf2\n"
                         "Writes a flash image that starts at 0x10000000 as UF2 blocks for the RP2040.\n");
    return argc == 2 ? 0 : 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "bin2uf2: cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (image.empty()) {
    std::fprintf(stderr, "bin2uf2: %s is empty\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> out = uf2::write(image);
  std::ofstream file(argv[2], std::ios::binary);
  file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!file.flush()) {
    std::fprintf(stderr, "bin2uf2: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
