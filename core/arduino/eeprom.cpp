// EEPROM's Arduino face: the contents in RAM, loaded and committed through the flash store.
#include "EEPROM.h"

#include "drivers/eeprom_store.h"

using namespace core;

static_assert(EEPROM_MAX_LENGTH == kEepromMaxLength, "the header's limit is the layout's");

EEPROMClass EEPROM;

namespace {

// The contents as the sector will hold them: 0xFF past the length, and where the header goes.
uint8_t g_sector_image[kEepromSectorBytes];

}  // namespace

bool EEPROMClass::begin(size_t size) {
  if (size == 0 || size > EEPROM_MAX_LENGTH) return false;
  EepromCopy copy = eeprom_load(g_sector_image, kEepromSectorBytes);
  // Beyond the size asked for, the image stays as erased, so a commit writes nothing there.
  for (size_t i = size; i < kEepromSectorBytes; ++i) g_sector_image[i] = 0xff;
  length_ = static_cast<uint16_t>(size);
  changed_ = false;
  sector_ = copy.sector;
  sequence_ = copy.sequence;
  return true;
}

bool EEPROMClass::commit() {
  if (!length_) return false;
  if (!changed_) return true;
  EepromCopy copy{sector_, sequence_};
  if (!eeprom_save(g_sector_image, length_, &copy)) return false;
  sector_ = copy.sector;
  sequence_ = copy.sequence;
  changed_ = false;
  return true;
}

uint8_t EEPROMClass::read(int address) const {
  if (address < 0 || address >= length_) return 0;
  return g_sector_image[address];
}

void EEPROMClass::write(int address, uint8_t value) {
  if (address < 0 || address >= length_ || g_sector_image[address] == value) return;
  g_sector_image[address] = value;
  changed_ = true;
}
