// Erasing and programming the flash through the boot ROM's own functions, which know the
// commands (06h write enable, 20h sector erase, 02h page program, 05h status polled until not
// busy). They drive the SSI in serial mode, so execute-in-place is off from flash_exit_xip until
// the set-up is put back; everything runs from SRAM meanwhile (boot/image.ld).
#include "chip/flash.h"

#include "chip/rom.h"
#include "chip/xip_setup.h"

namespace chip {
namespace {

using RomVoid = void (*)();
using RomRangeErase = void (*)(uint32_t addr, uint32_t count, uint32_t block_size, uint8_t block_cmd);
using RomRangeProgram = void (*)(uint32_t addr, const uint8_t* data, uint32_t count);

constexpr uint8_t kCmdSectorErase = 0x20;  // W25Q16JV: 4 KB sector erase

bool op_fits(const FlashOp& op) {
  uint32_t unit = op.kind == FlashOp::kErase ? kFlashSectorBytes : kFlashPageBytes;
  return op.count && !(op.offset % unit) && !(op.count % unit) && op.offset < kFlashBytes &&
         op.count <= kFlashBytes - op.offset && (op.kind == FlashOp::kErase || op.data);
}

}  // namespace

bool flash_write(const FlashOp* ops, uint32_t count) {
  // The table's codes (2.8 Bootrom): connect_internal_flash, flash_exit_xip, flash_range_erase,
  // flash_range_program, flash_flush_cache.
  auto connect = reinterpret_cast<RomVoid>(rom_func_lookup(rom_code('I', 'F')));
  auto exit_xip = reinterpret_cast<RomVoid>(rom_func_lookup(rom_code('E', 'X')));
  auto erase = reinterpret_cast<RomRangeErase>(rom_func_lookup(rom_code('R', 'E')));
  auto program = reinterpret_cast<RomRangeProgram>(rom_func_lookup(rom_code('R', 'P')));
  auto flush = reinterpret_cast<RomVoid>(rom_func_lookup(rom_code('F', 'C')));
  if (!connect || !exit_xip || !erase || !program || !flush) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!op_fits(ops[i])) return false;
  }

  XipSetup xip = xip_setup_save();
  connect();
  exit_xip();
  // flash_exit_xip leaves the SCK at clk_sys / 6, 33 MHz at 200 MHz: within the part's 133 MHz,
  // but the ROM reads the status back at it, and our reads keep to kFlashCommandMaxHz. The ROM's
  // erase and program clock at whatever BAUDR holds.
  flash_set_sck_divider(flash_command_divider(xip.baudr));
  for (uint32_t i = 0; i < count; ++i) {
    const FlashOp& op = ops[i];
    if (op.kind == FlashOp::kErase) {
      // Block size equal to the sector: the ROM erases sector by sector with 20h.
      erase(op.offset, op.count, kFlashSectorBytes, kCmdSectorErase);
    } else {
      program(op.offset, op.data, op.count);
    }
  }
  // Stale lines of the old contents out of the XIP cache, and the chip select back to the SSI
  // (flash_exit_xip leaves it forced through IO_QSPI).
  flush();
  // Our own 03h set-up, at our divider, in place of flash_enter_cmd_xip's.
  xip_setup_restore(xip);
  return true;
}

}  // namespace chip
