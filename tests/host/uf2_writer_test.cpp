#include "uf2_writer.h"

#include <gtest/gtest.h>

namespace {

uint32_t word(const std::vector<uint8_t>& f, size_t at) {
  return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | static_cast<uint32_t>(f[at + 3]) << 24;
}

std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 1);
  return v;
}

TEST(Uf2Writer, BlocksCoverTheImageAtConsecutiveAddresses) {
  struct Case {
    size_t image_size;
    uint32_t blocks;
  };
  for (const Case c : {Case{1, 1}, Case{256, 1}, Case{257, 2}, Case{1000, 4}}) {
    SCOPED_TRACE(c.image_size);
    const auto image = pattern(c.image_size);
    const auto file = uf2::write(image);
    ASSERT_EQ(file.size(), c.blocks * 512u);
    for (uint32_t n = 0; n < c.blocks; ++n) {
      const size_t b = n * 512u;
      EXPECT_EQ(word(file, b + 0), 0x0A324655u);
      EXPECT_EQ(word(file, b + 4), 0x9E5D5157u);
      EXPECT_EQ(word(file, b + 8), 0x00002000u);  // family ID present
      EXPECT_EQ(word(file, b + 12), 0x10000000u + n * 256);
      EXPECT_EQ(word(file, b + 16), 256u);
      EXPECT_EQ(word(file, b + 20), n);
      EXPECT_EQ(word(file, b + 24), c.blocks);
      EXPECT_EQ(word(file, b + 28), 0xE48BFF56u);
      EXPECT_EQ(word(file, b + 508), 0x0AB16F30u);
      for (size_t i = 0; i < 256; ++i) {
        const size_t at = n * 256u + i;
        ASSERT_EQ(file[b + 32 + i], at < image.size() ? image[at] : 0) << "payload byte " << at;
      }
      for (size_t i = 32 + 256; i < 508; ++i) ASSERT_EQ(file[b + i], 0) << "padding byte " << i;
    }
  }
}

TEST(Uf2Writer, FirstBlockOfAKnownImage) {
  // A block written out by hand from the UF2 format: 32-byte header, payload, end magic.
  const std::vector<uint8_t> image = {0xDE, 0xAD, 0xBE, 0xEF};
  const auto file = uf2::write(image);
  const std::vector<uint8_t> header = {
      0x55, 0x46, 0x32, 0x0A, 0x57, 0x51, 0x5D, 0x9E, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x56, 0xFF, 0x8B, 0xE4,
      0xDE, 0xAD, 0xBE, 0xEF};
  EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + header.size()), header);
  EXPECT_EQ(std::vector<uint8_t>(file.end() - 4, file.end()), (std::vector<uint8_t>{0x30, 0x6F, 0xB1, 0x0A}));
}

}  // namespace
