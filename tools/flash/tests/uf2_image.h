#pragma once
// Builds small, well-formed RP2040 UF2 images for tests to corrupt.
#include <cstdint>
#include <vector>

inline void put32(std::vector<std::uint8_t>& image, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// BLOCKS blocks of 256 payload bytes each, laid out from the start of flash.
inline std::vector<std::uint8_t> make_uf2(std::size_t blocks) {
  std::vector<std::uint8_t> image(blocks * 512, 0);
  for (std::size_t i = 0; i < blocks; ++i) {
    const std::size_t b = i * 512;
    put32(image, b + 0, 0x0A324655);
    put32(image, b + 4, 0x9E5D5157);
    put32(image, b + 8, 0x00002000);
    put32(image, b + 12, static_cast<std::uint32_t>(0x10000000 + i * 256));
    put32(image, b + 16, 256);
    put32(image, b + 20, static_cast<std::uint32_t>(i));
    put32(image, b + 24, static_cast<std::uint32_t>(blocks));
    put32(image, b + 28, 0xE48BFF56);
    for (std::size_t j = 0; j < 256; ++j) image[b + 32 + j] = static_cast<std::uint8_t>(i * 7 + j);
    put32(image, b + 508, 0x0AB16F30);
  }
  return image;
}
