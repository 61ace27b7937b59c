#include "boot2_crc.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

struct CrcCase {
  std::vector<uint8_t> data;
  uint32_t crc;
};

// Values from a table-driven implementation written apart from this one, and the check value
// of this CRC variant ("123456789").
TEST(Boot2Crc, KnownVectors) {
  const char* check = "123456789";
  const CrcCase cases[] = {
      {std::vector<uint8_t>(check, check + 9), 0x0376E6E7},
      {{}, 0xFFFFFFFF},
      {{0x00}, 0x4E08BFB4},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 0x00000000},  // the initial value shifted out exactly
      {std::vector<uint8_t>(252, 0), 0x7065399A},
  };
  for (const auto& c : cases) EXPECT_EQ(boot2::crc32(c.data.data(), c.data.size()), c.crc);
}

TEST(Boot2Crc, BlockIsPaddedAndCarriesItsCrcLittleEndian) {
  std::vector<uint8_t> block;
  std::string error;
  ASSERT_TRUE(boot2::make_block({}, block, error));
  ASSERT_EQ(block.size(), 256u);
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 252), std::vector<uint8_t>(252, 0));
  EXPECT_EQ(block[252], 0x9A);
  EXPECT_EQ(block[253], 0x39);
  EXPECT_EQ(block[254], 0x65);
  EXPECT_EQ(block[255], 0x70);

  std::vector<uint8_t> code = {1, 2, 3};
  ASSERT_TRUE(boot2::make_block(code, block, error));
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(block[2], 3);
  EXPECT_EQ(block[3], 0);
  uint32_t stored;
  std::memcpy(&stored, &block[252], 4);
  EXPECT_EQ(stored, boot2::crc32(block.data(), 252));
}

TEST(Boot2Crc, CodeThatLeavesNoRoomForTheCrcIsRefused) {
  std::vector<uint8_t> block;
  std::string error;
  EXPECT_TRUE(boot2::make_block(std::vector<uint8_t>(252, 0xAB), block, error));
  EXPECT_FALSE(boot2::make_block(std::vector<uint8_t>(253, 0xAB), block, error));
  EXPECT_NE(error.find("253"), std::string::npos);
}

}  // namespace
