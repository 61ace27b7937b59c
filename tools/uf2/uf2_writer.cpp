#include "uf2_writer.h"

namespace uf2 {
namespace {
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
}  // namespace

std::vector<uint8_t> write(const std::vector<uint8_t>& image, uint32_t base) {
  const uint32_t blocks = static_cast<uint32_t>((image.size() + kPayloadSize - 1) / kPayloadSize);
  std::vector<uint8_t> out(static_cast<size_t>(blocks) * kBlockSize, 0);
  for (uint32_t n = 0; n < blocks; ++n) {
    uint8_t* b = &out[static_cast<size_t>(n) * kBlockSize];
    put32(b + 0, kMagicStart0);
    put32(b + 4, kMagicStart1);
    put32(b + 8, kFlagFamilyIdPresent);
    put32(b + 12, base + n * kPayloadSize);
    put32(b + 16, kPayloadSize);
    put32(b + 20, n);
    put32(b + 24, blocks);
    put32(b + 28, kFamilyRp2040);
    const size_t from = static_cast<size_t>(n) * kPayloadSize;
    for (size_t i = 0; i < kPayloadSize && from + i < image.size(); ++i) b[32 + i] = image[from + i];
    put32(b + kBlockSize - 4, kMagicEnd);
  }
  return out;
}

}  // namespace uf2
