// The boot ROM's check of stage 2: CRC-32 with polynomial 0x04C11DB7, initial value 0xFFFFFFFF,
// neither input nor output reflected, no final XOR, over bytes 0..251; the result is stored
// little-endian in bytes 252..255.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace boot2 {

constexpr size_t kBlockSize = 256;
constexpr size_t kCodeSize = kBlockSize - 4;

uint32_t crc32(const uint8_t* data, size_t size);

// Pads `code` (at most 252 bytes) with zeros and appends its CRC. Returns false, with a
// message in `error`, if the code does not fit.
bool make_block(const std::vector<uint8_t>& code, std::vector<uint8_t>& block, std::string& error);

}  // namespace boot2
