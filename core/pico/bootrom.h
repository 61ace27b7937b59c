// The boot ROM's functions through the chip API, found by two-letter code in its function table
// (chip/rom.h does the lookup).
#ifndef PICO_BOOTROM_H
#define PICO_BOOTROM_H

#include "pico.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ROM_TABLE_CODE(c1, c2) ((uint32_t)(uint8_t)(c1) | ((uint32_t)(uint8_t)(c2) << 8))

#define ROM_FUNC_POPCOUNT32 ROM_TABLE_CODE('P', '3')
#define ROM_FUNC_REVERSE32 ROM_TABLE_CODE('R', '3')
#define ROM_FUNC_CLZ32 ROM_TABLE_CODE('L', '3')
#define ROM_FUNC_CTZ32 ROM_TABLE_CODE('T', '3')
#define ROM_FUNC_MEMSET ROM_TABLE_CODE('M', 'S')
#define ROM_FUNC_MEMSET4 ROM_TABLE_CODE('S', '4')
#define ROM_FUNC_MEMCPY ROM_TABLE_CODE('M', 'C')
#define ROM_FUNC_MEMCPY44 ROM_TABLE_CODE('C', '4')
#define ROM_FUNC_RESET_USB_BOOT ROM_TABLE_CODE('U', 'B')
#define ROM_FUNC_CONNECT_INTERNAL_FLASH ROM_TABLE_CODE('I', 'F')
#define ROM_FUNC_FLASH_EXIT_XIP ROM_TABLE_CODE('E', 'X')
#define ROM_FUNC_FLASH_RANGE_ERASE ROM_TABLE_CODE('R', 'E')
#define ROM_FUNC_FLASH_RANGE_PROGRAM ROM_TABLE_CODE('R', 'P')
#define ROM_FUNC_FLASH_FLUSH_CACHE ROM_TABLE_CODE('F', 'C')
#define ROM_FUNC_FLASH_ENTER_CMD_XIP ROM_TABLE_CODE('C', 'X')

// The function with this code, or null if the ROM has none.
void *rom_func_lookup(uint32_t code);

// Restarts into the ROM's USB boot loader. `gpio_activity_pin_mask`: a pin to light while the
// boot drive is used (0 for none); `disable_interface_mask`: bit 0 hides the drive, bit 1
// PICOBOOT.
__noreturn void reset_usb_boot(uint32_t gpio_activity_pin_mask, uint32_t disable_interface_mask);

#ifdef __cplusplus
}
#endif

#endif
