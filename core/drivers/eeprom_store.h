// EEPROM contents kept in the last two 4 KB sectors of the flash, in the layout of
// eeprom_layout.h: loaded from the newest whole copy, saved into the other sector.
#pragma once
#include <stdint.h>

#include "drivers/eeprom_layout.h"

namespace core {

// Which copy the contents came from, and so which sector the next save goes to.
struct EepromCopy {
  int8_t sector;  // 0 or 1, or -1 for none yet (a new board)
  uint32_t sequence;
};

// Fills `contents` (length bytes) from the newest whole copy; bytes the copy does not hold (it
// is shorter, or there is none) read 0xFF, as erased EEPROM does.
EepromCopy eeprom_load(uint8_t* contents, uint32_t length);

// Writes `sector_image` (kEepromSectorBytes: the contents from its start, 0xFF after them) as the
// next copy in the sector `copy` does not hold: erased, the contents' pages programmed, the
// header page last; then reads it back. True, with `copy` moved on, only if the flash reads back
// the new copy whole; otherwise `copy` is unchanged and the old copy still stands.
bool eeprom_save(const uint8_t* sector_image, uint32_t length, EepromCopy* copy);

}  // namespace core
