#include "drivers/eeprom_layout.h"

namespace core {
namespace {

uint32_t load32(const uint8_t* p) {
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void store32(uint32_t v, uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr uint32_t kCoveredHeaderBytes = 12;  // magic, sequence, length

uint32_t header_crc(const uint8_t* contents, uint32_t length, const uint8_t fields[kCoveredHeaderBytes]) {
  return eeprom_crc32(fields, kCoveredHeaderBytes, eeprom_crc32(contents, length));
}

}  // namespace

uint32_t eeprom_crc32(const uint8_t* data, size_t size, uint32_t crc) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

EepromHeader eeprom_make_header(const uint8_t* contents, uint32_t length, uint32_t sequence) {
  EepromHeader h{kEepromHeaderMagic, sequence, length, 0};
  uint8_t bytes[kEepromHeaderBytes];
  eeprom_store_header(h, bytes);
  h.crc = header_crc(contents, length, bytes);
  return h;
}

void eeprom_store_header(const EepromHeader& header, uint8_t out[kEepromHeaderBytes]) {
  store32(header.magic, out);
  store32(header.sequence, out + 4);
  store32(header.length, out + 8);
  store32(header.crc, out + 12);
}

bool eeprom_valid_copy(const uint8_t* sector, EepromHeader* header) {
  const uint8_t* h = sector + kEepromHeaderOffset;
  EepromHeader got{load32(h), load32(h + 4), load32(h + 8), load32(h + 12)};
  if (got.magic != kEepromHeaderMagic || got.length == 0 || got.length > kEepromMaxLength) return false;
  if (header_crc(sector, got.length, h) != got.crc) return false;
  *header = got;
  return true;
}

int eeprom_choose_copy(const uint8_t* sector0, const uint8_t* sector1, EepromHeader* header) {
  EepromHeader h0, h1;
  bool ok0 = eeprom_valid_copy(sector0, &h0);
  bool ok1 = eeprom_valid_copy(sector1, &h1);
  if (ok1 && (!ok0 || eeprom_newer(h1.sequence, h0.sequence))) {
    *header = h1;
    return 1;
  }
  if (ok0) {
    *header = h0;
    return 0;
  }
  return -1;
}

}  // namespace core
