#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace flash {

struct Uf2Check {
  std::string error;  // empty when the image is fit to copy
  std::size_t blocks = 0;
};

// Checks that IMAGE is a complete UF2 the RP2040 boot loader will take:
// whole 512-byte blocks, all magics, the RP2040 family, targets in flash,
// and block numbers 0..N-1 each present once with N as the stated count.
Uf2Check check_uf2(const std::vector<std::uint8_t>& image);

}  // namespace flash
