// EEPROM's Arduino face over a flash store faked here: what begin() takes, what a read or write
// past the end does, that commit() writes only when a byte changed, EERef's operators, get/put.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EEPROM.h"
#include "drivers/eeprom_store.h"

namespace {

std::vector<uint8_t> g_flash;  // the contents the fake flash holds (empty: a new board)
int g_saves;
bool g_save_fails;

}  // namespace

namespace core {

EepromCopy eeprom_load(uint8_t* contents, uint32_t length) {
  std::memset(contents, 0xff, length);
  for (size_t i = 0; i < g_flash.size() && i < length; ++i) contents[i] = g_flash[i];
  return {static_cast<int8_t>(g_flash.empty() ? -1 : 0), 1};
}

bool eeprom_save(const uint8_t* sector_image, uint32_t length, EepromCopy* copy) {
  ++g_saves;
  if (g_save_fails) return false;
  g_flash.assign(sector_image, sector_image + length);
  copy->sector = static_cast<int8_t>(copy->sector == 0 ? 1 : 0);
  return true;
}

}  // namespace core

namespace {

class Eeprom : public ::testing::Test {
 protected:
  void SetUp() override {
    g_flash.clear();
    g_saves = 0;
    g_save_fails = false;
    EEPROM = EEPROMClass();
  }
};

TEST_F(Eeprom, BeginTakesOneToTheMaximumAndRefusesTheRest) {
  EXPECT_EQ(EEPROM.length(), 0);
  EXPECT_FALSE(EEPROM.commit());
  EXPECT_FALSE(EEPROM.begin(0));
  EXPECT_FALSE(EEPROM.begin(EEPROM_MAX_LENGTH + 1));
  EXPECT_EQ(EEPROM.length(), 0);
  ASSERT_TRUE(EEPROM.begin(EEPROM_MAX_LENGTH));
  EXPECT_EQ(EEPROM.length(), EEPROM_MAX_LENGTH);
  ASSERT_TRUE(EEPROM.begin(16));
  EXPECT_FALSE(EEPROM.begin(EEPROM_MAX_LENGTH + 1));
  EXPECT_EQ(EEPROM.length(), 16) << "a refused begin changes nothing";
  EXPECT_EQ(EEPROM.read(15), 0xff) << "a new board reads as erased";
}

TEST_F(Eeprom, PastTheEndReadsZeroAndTakesNothing) {
  g_flash = {1, 2, 3, 4};
  ASSERT_TRUE(EEPROM.begin(4));
  for (int address : {4, 5, 1000, -1, -1000}) {
    EEPROM.write(address, 9);
    EEPROM.update(address, 9);
    EEPROM[address] = 9;
    EXPECT_EQ(EEPROM.read(address), 0) << address;
    EXPECT_EQ(EEPROM[address], 0) << address;
  }
  EXPECT_TRUE(EEPROM.commit());
  EXPECT_EQ(g_saves, 0) << "nothing changed, nothing written";
  uint32_t straddling = 0x11223344;
  EEPROM.put(2, straddling);
  EXPECT_EQ(EEPROM.get(2, straddling), 0x3344u) << "the two bytes inside are kept, the rest read 0";
  const uint32_t before_start = 0x11223344;
  EEPROM.put(-2, before_start);  // its bytes at 0 and 1 are inside
  EXPECT_EQ(EEPROM.read(0), 0x22);
  EXPECT_EQ(EEPROM.read(1), 0x11);
  EXPECT_EQ(EEPROM.get(-3, straddling), 0x22000000u);
  uint64_t wide = ~0ull;
  EXPECT_EQ(EEPROM.get(0x7ffffffd, wide), 0u) << "past the end of int too";
  EEPROM.put(0x7ffffffd, wide);
}

TEST_F(Eeprom, CommitWritesOnlyWhenAByteChanged) {
  g_flash = {5, 6, 7};
  ASSERT_TRUE(EEPROM.begin(3));
  EEPROM.write(0, 5);  // the same value
  EEPROM.update(1, 6);
  EEPROM[2] = 7;
  EXPECT_TRUE(EEPROM.commit());
  EXPECT_EQ(g_saves, 0);
  EEPROM.write(1, 60);
  EXPECT_TRUE(EEPROM.commit());
  EXPECT_EQ(g_saves, 1);
  EXPECT_EQ(g_flash, (std::vector<uint8_t>{5, 60, 7}));
  EXPECT_TRUE(EEPROM.commit());
  EXPECT_EQ(g_saves, 1) << "committed already";
}

TEST_F(Eeprom, AFailedCommitKeepsTheChangesForTheNext) {
  ASSERT_TRUE(EEPROM.begin(2));
  EEPROM.write(0, 1);
  g_save_fails = true;
  EXPECT_FALSE(EEPROM.commit());
  EXPECT_EQ(EEPROM.read(0), 1);
  g_save_fails = false;
  EXPECT_TRUE(EEPROM.commit());
  EXPECT_EQ(g_saves, 2);
  EXPECT_EQ(g_flash[0], 1);
}

TEST_F(Eeprom, BeginAgainDropsWhatWasNotCommitted) {
  g_flash = {42};
  ASSERT_TRUE(EEPROM.begin(1));
  EEPROM.write(0, 43);
  ASSERT_TRUE(EEPROM.begin(1));
  EXPECT_EQ(EEPROM.read(0), 42);
  EXPECT_TRUE(EEPROM.commit());
  EXPECT_EQ(g_saves, 0);
}

TEST_F(Eeprom, ReferencesReadAssignAndCompute) {
  ASSERT_TRUE(EEPROM.begin(4));
  EEPROM[0] = 10;
  EEPROM[0] += 5;
  EXPECT_EQ(EEPROM[0], 15);
  EXPECT_EQ(EEPROM[0]++, 15);
  EXPECT_EQ(EEPROM.read(0), 16);
  EXPECT_EQ(++EEPROM[0], 17);
  EXPECT_EQ(EEPROM[0]--, 17);
  EXPECT_EQ(--EEPROM[0], 15);
  EEPROM[0] -= 20;  // wraps as a byte
  EXPECT_EQ(EEPROM[0], 251);
  EEPROM[1] = EEPROM[0];
  EXPECT_EQ(EEPROM.read(1), 251);
  EEPROM[1] >>= 4;
  EEPROM[1] |= 0x80;
  EEPROM[1] &= 0x8f;
  EEPROM[1] ^= 0x01;
  EXPECT_EQ(EEPROM[1], 0x8e);
  EEPROM[2] = 7;
  EEPROM[2] *= 6;
  EEPROM[2] /= 4;
  EEPROM[2] %= 7;
  EEPROM[2] <<= 1;
  EXPECT_EQ(EEPROM[2], 6);
  EXPECT_EQ(*EEPROM[2], 6);
  EEPROM[3].update(9);
  EXPECT_EQ(EEPROM.read(3), 9);
}

TEST_F(Eeprom, PutAndGetCarryAnyType) {
  struct Setting {
    uint16_t id;
    float gain;
    char name[5];
  };
  ASSERT_TRUE(EEPROM.begin(64));
  const Setting s{513, 1.5f, "knob"};
  EEPROM.put(10, s);
  EXPECT_EQ(EEPROM.read(10), 1);
  EXPECT_EQ(EEPROM.read(11), 2);
  Setting back{};
  EEPROM.get(10, back);
  EXPECT_EQ(back.id, 513);
  EXPECT_EQ(back.gain, 1.5f);
  EXPECT_STREQ(back.name, "knob");
  ASSERT_TRUE(EEPROM.commit());
  EXPECT_EQ(g_saves, 1);
}

}  // namespace
