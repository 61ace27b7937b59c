#include "boot2_crc.h"

#include <algorithm>

namespace boot2 {

uint32_t crc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xffffffffu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= static_cast<uint32_t>(data[i]) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
  }
  return crc;
}

bool make_block(const std::vector<uint8_t>& code, std::vector<uint8_t>& block, std::string& error) {
  if (code.size() > kCodeSize) {
    error = "stage 2 is " + std::to_string(code.size()) + " bytes; at most " +
            std::to_string(kCodeSize) + " fit before the CRC";
    return false;
  }
  block.assign(kBlockSize, 0);
  std::copy(code.begin(), code.end(), block.begin());
  uint32_t crc = crc32(block.data(), kCodeSize);
  for (int i = 0; i < 4; ++i) block[kCodeSize + i] = static_cast<uint8_t>(crc >> (8 * i));
  return true;
}

}  // namespace boot2
