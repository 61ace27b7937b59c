// The EEPROM layout's hardware-free logic: the CRC, which sector images count as a whole copy
// (erased, half-erased and half-programmed ones do not), and which of two copies is taken.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "drivers/eeprom_layout.h"

namespace {

using core::EepromHeader;
using Sector = std::vector<uint8_t>;

Sector erased() { return Sector(core::kEepromSectorBytes, 0xff); }

// A sector as a commit leaves it: the contents, 0xFF after them, the header at the end.
Sector copy_of(uint32_t length, uint32_t sequence, uint8_t seed) {
  Sector s = erased();
  for (uint32_t i = 0; i < length; ++i) s[i] = static_cast<uint8_t>(seed + i * 13);
  EepromHeader h = core::eeprom_make_header(s.data(), length, sequence);
  core::eeprom_store_header(h, s.data() + core::kEepromHeaderOffset);
  return s;
}

TEST(EepromLayout, Crc32IsTheIeeeOneAndCarriesOn) {
  const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(core::eeprom_crc32(check, sizeof check), 0xcbf43926u);
  EXPECT_EQ(core::eeprom_crc32(check + 4, 5, core::eeprom_crc32(check, 4)), 0xcbf43926u);
  EXPECT_EQ(core::eeprom_crc32(check, 0), 0u);
}

TEST(EepromLayout, AWholeCopyChecksOutWithItsHeader) {
  for (uint32_t length : {1u, 256u, 3840u, 3841u, core::kEepromMaxLength}) {
    Sector s = copy_of(length, 7, 3);
    EepromHeader h{};
    ASSERT_TRUE(core::eeprom_valid_copy(s.data(), &h)) << length;
    EXPECT_EQ(h.magic, core::kEepromHeaderMagic);
    EXPECT_EQ(h.sequence, 7u);
    EXPECT_EQ(h.length, length);
  }
}

// What a power cut or a stray bit leaves: none of these may be taken for a copy.
TEST(EepromLayout, DamagedSectorsAreNoCopy) {
  struct Case {
    const char* what;
    void (*damage)(Sector&);
  };
  const Case cases[] = {
      {"erased", [](Sector& s) { s.assign(s.size(), 0xff); }},
      {"a contents byte changed", [](Sector& s) { s[100] ^= 0x01; }},
      {"the contents half erased (the header outlives them)",
       [](Sector& s) { std::memset(s.data(), 0xff, core::kEepromSectorBytes / 2); }},
      {"the first contents byte erased", [](Sector& s) { s[0] = 0xff; }},
      {"the sequence changed", [](Sector& s) { s[core::kEepromHeaderOffset + 4] ^= 0x80; }},
      {"the length changed", [](Sector& s) { s[core::kEepromHeaderOffset + 8] ^= 0x01; }},
      {"the magic changed", [](Sector& s) { s[core::kEepromHeaderOffset] ^= 0x01; }},
  };
  for (const Case& c : cases) {
    Sector s = copy_of(1000, 5, 9);
    c.damage(s);
    EepromHeader h{};
    EXPECT_FALSE(core::eeprom_valid_copy(s.data(), &h)) << c.what;
  }
}

TEST(EepromLayout, AHeaderProgrammedOnlyInPartIsNoCopy) {
  // The header page programmed byte by byte, as far as a cut lets it: a copy only once whole.
  const Sector whole = copy_of(2000, 12, 1);
  for (uint32_t programmed = 0; programmed < core::kEepromHeaderBytes; ++programmed) {
    Sector s = whole;
    for (uint32_t i = programmed; i < core::kEepromHeaderBytes; ++i) s[core::kEepromHeaderOffset + i] = 0xff;
    if (s == whole) continue;  // the bytes left were 0xFF anyway
    EepromHeader h{};
    EXPECT_FALSE(core::eeprom_valid_copy(s.data(), &h)) << programmed << " header bytes programmed";
  }
  // A length out of range with a CRC made to match is refused too.
  for (uint32_t length : {0u, core::kEepromMaxLength + 1}) {
    Sector s = erased();
    EepromHeader h = core::eeprom_make_header(s.data(), length == 0 ? 0 : core::kEepromMaxLength, 1);
    h.length = length;
    core::eeprom_store_header(h, s.data() + core::kEepromHeaderOffset);
    EXPECT_FALSE(core::eeprom_valid_copy(s.data(), &h)) << length;
  }
}

TEST(EepromLayout, TheNewestWholeCopyIsTaken) {
  struct Case {
    const char* what;
    Sector s0, s1;
    int sector;
    uint32_t sequence;
  };
  Sector torn = copy_of(500, 9, 4);
  torn[10] = 0xff;
  const Case cases[] = {
      {"neither", erased(), erased(), -1, 0},
      {"only the first", copy_of(500, 3, 1), erased(), 0, 3},
      {"only the second", erased(), copy_of(500, 1, 1), 1, 1},
      {"the second newer", copy_of(500, 3, 1), copy_of(500, 4, 2), 1, 4},
      {"the first newer", copy_of(500, 6, 1), copy_of(500, 5, 2), 0, 6},
      {"newer across the wrap", copy_of(500, 0xffffffffu, 1), copy_of(500, 0, 2), 1, 0},
      {"the newer one torn", copy_of(500, 8, 1), torn, 0, 8},
  };
  for (const Case& c : cases) {
    EepromHeader h{};
    EXPECT_EQ(core::eeprom_choose_copy(c.s0.data(), c.s1.data(), &h), c.sector) << c.what;
    if (c.sector >= 0) {
      EXPECT_EQ(h.sequence, c.sequence) << c.what;
    }
  }
}

TEST(EepromLayout, SequenceOrderWraps) {
  EXPECT_TRUE(core::eeprom_newer(2, 1));
  EXPECT_FALSE(core::eeprom_newer(1, 2));
  EXPECT_FALSE(core::eeprom_newer(5, 5));
  EXPECT_TRUE(core::eeprom_newer(0, 0xffffffffu));
}

}  // namespace
