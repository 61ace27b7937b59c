#include "drivers/eeprom_store.h"

#include <string.h>

#include "chip/flash.h"

namespace core {
namespace {

static_assert(kEepromSectorBytes == chip::kFlashSectorBytes && kEepromPageBytes == chip::kFlashPageBytes,
              "the layout's units are the flash's");

// The last two sectors of the flash; boot/image.ld keeps images out of them.
constexpr uint32_t kFirstSectorOffset = chip::kFlashBytes - 2 * kEepromSectorBytes;

constexpr uint32_t sector_offset(int sector) { return kFirstSectorOffset + sector * kEepromSectorBytes; }

// A sector as execute-in-place reads it, through the cache.
const uint8_t* sector_in_flash(int sector) {
  return reinterpret_cast<const uint8_t*>(chip::kXipBase + sector_offset(sector));
}

// The last page of a sector as programmed for the header: erased (0xFF, which programs nothing)
// but for the header. Programmed after the contents, over whatever of them share the page.
uint8_t g_header_page[kEepromPageBytes];

}  // namespace

EepromCopy eeprom_load(uint8_t* contents, uint32_t length) {
  EepromHeader header;
  int sector = eeprom_choose_copy(sector_in_flash(0), sector_in_flash(1), &header);
  memset(contents, 0xff, length);
  if (sector < 0) return {-1, 0};
  memcpy(contents, sector_in_flash(sector), header.length < length ? header.length : length);
  return {static_cast<int8_t>(sector), header.sequence};
}

bool eeprom_save(const uint8_t* sector_image, uint32_t length, EepromCopy* copy) {
  int target = copy->sector == 0 ? 1 : 0;
  uint32_t sequence = copy->sector < 0 ? 1 : copy->sequence + 1;
  EepromHeader header = eeprom_make_header(sector_image, length, sequence);
  memset(g_header_page, 0xff, sizeof g_header_page);
  eeprom_store_header(header, g_header_page + kEepromPageBytes - kEepromHeaderBytes);

  uint32_t offset = sector_offset(target);
  uint32_t content_bytes = (length + kEepromPageBytes - 1) / kEepromPageBytes * kEepromPageBytes;
  const chip::FlashOp ops[] = {
      {chip::FlashOp::kErase, offset, nullptr, kEepromSectorBytes},
      {chip::FlashOp::kProgram, offset, sector_image, content_bytes},
      {chip::FlashOp::kProgram, offset + kEepromSectorBytes - kEepromPageBytes, g_header_page, kEepromPageBytes},
  };
  if (!chip::flash_write(ops, sizeof ops / sizeof ops[0])) return false;

  // Read back: a page that did not take, or a cache that was not flushed, shows here.
  EepromHeader written;
  const uint8_t* flash = sector_in_flash(target);
  if (!eeprom_valid_copy(flash, &written) || written.sequence != sequence || written.length != length ||
      memcmp(flash, sector_image, length) != 0) {
    return false;
  }
  *copy = {static_cast<int8_t>(target), sequence};
  return true;
}

}  // namespace core
