// How EEPROM contents sit in the flash, with no hardware in it: two 4 KB sectors used in turn,
// each holding one copy of the contents and, in its last 16 bytes, a header that says which
// copy it is. A power cut during a commit can leave the sector being written half erased or half
// programmed, never the other one, and the header is programmed last; so the newest sector whose
// header and contents check out is always a whole copy, old or new.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace core {

constexpr uint32_t kEepromSectorBytes = 4096;  // the flash's erase unit (W25Q16JV 20h)
constexpr uint32_t kEepromPageBytes = 256;     // its program unit (02h)
constexpr uint32_t kEepromHeaderBytes = 16;
constexpr uint32_t kEepromHeaderOffset = kEepromSectorBytes - kEepromHeaderBytes;
constexpr uint32_t kEepromMaxLength = kEepromHeaderOffset;  // 4080 bytes of contents
constexpr uint32_t kEepromHeaderMagic = 0x31504545;         // "EEP1", little-endian

// The header, little-endian at kEepromHeaderOffset. `crc` covers the contents and then the
// header's first 12 bytes, so a header torn in its programming does not check out.
struct EepromHeader {
  uint32_t magic;
  uint32_t sequence;  // one more than the copy it replaces (wrapping)
  uint32_t length;    // bytes of contents, 1..kEepromMaxLength
  uint32_t crc;
};

// CRC-32 (IEEE 802.3: reflected polynomial 0xEDB88320, initial and final XOR 0xFFFFFFFF),
// carried on: pass the previous result as `crc` (0 to start).
uint32_t eeprom_crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

// The header for `length` bytes of `contents` as copy `sequence`.
EepromHeader eeprom_make_header(const uint8_t* contents, uint32_t length, uint32_t sequence);
void eeprom_store_header(const EepromHeader& header, uint8_t out[kEepromHeaderBytes]);

// The header of a whole sector image if it checks out (magic, length in range, CRC over the
// contents and the header); false for an erased, half-erased or half-programmed sector.
bool eeprom_valid_copy(const uint8_t* sector, EepromHeader* header);

// True if sequence `a` is newer than `b` (serial-number order, so the count may wrap).
constexpr bool eeprom_newer(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b) > 0; }

// Which of the two sectors holds the newest whole copy: 0 or 1, or -1 if neither does.
// `header` receives that copy's header.
int eeprom_choose_copy(const uint8_t* sector0, const uint8_t* sector1, EepromHeader* header);

}  // namespace core
