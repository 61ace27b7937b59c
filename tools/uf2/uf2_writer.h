// UF2 images for the RP2040 boot loader: 512-byte blocks, each carrying 256 bytes of the image
// at consecutive flash addresses.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace uf2 {

constexpr uint32_t kMagicStart0 = 0x0A324655;
constexpr uint32_t kMagicStart1 = 0x9E5D5157;
constexpr uint32_t kMagicEnd = 0x0AB16F30;
constexpr uint32_t kFlagFamilyIdPresent = 0x00002000;
constexpr uint32_t kFamilyRp2040 = 0xE48BFF56;
constexpr uint32_t kBlockSize = 512;
constexpr uint32_t kPayloadSize = 256;
constexpr uint32_t kFlashBase = 0x10000000;

// The image's bytes, padded with zeros to whole payloads, as UF2 blocks from `base`.
std::vector<uint8_t> write(const std::vector<uint8_t>& image, uint32_t base = kFlashBase);

}  // namespace uf2
