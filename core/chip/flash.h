// The board's serial NOR flash behind the XIP interface. The whole program runs from SRAM, so
// these may switch execute-in-place off while they work.
#pragma once
#include <stdint.h>

#include "chip/rp2040.h"

namespace chip {

// The plain read command (03h) is rated up to 50 MHz on serial NOR parts (the W25Q16JV's fR).
constexpr uint32_t kFlashReadMaxHz = 50000000;
// Commands of our own (the unique ID) go out at half that at most: with RX_SAMPLE_DLY 0 and the
// pads as reset leaves them, data read at 50 MHz has only a few ns of margin.
constexpr uint32_t kFlashCommandMaxHz = kFlashReadMaxHz / 2;

// SSI clock divider (even, at least 2) that keeps the flash clock within the read command's limit.
constexpr uint32_t flash_sck_divider(uint32_t clk_sys_hz) {
  uint32_t div = (clk_sys_hz + kFlashReadMaxHz - 1) / kFlashReadMaxHz;
  div += div & 1;
  return div < 2 ? 2 : div;
}

void flash_set_sck_divider(uint32_t divider);

// Execute-in-place never clocks faster than kFlashReadMaxHz, so a multiple of its (even) divider
// keeps a command of our own within kFlashCommandMaxHz, whatever clk_sys is.
static_assert(kFlashReadMaxHz % kFlashCommandMaxHz == 0, "a whole multiple of the divider");
constexpr uint32_t flash_command_divider(uint32_t xip_divider) {
  return xip_divider * (kFlashReadMaxHz / kFlashCommandMaxHz);
}

// The flash's 64-bit unique ID (command 4Bh, four dummy bytes, then the ID, first byte first).
// Sent at kFlashCommandMaxHz or slower, with interrupts and execute-in-place off; it puts the
// execute-in-place set-up back as it found it.
constexpr uint32_t kFlashUniqueIdBytes = 8;
void flash_read_unique_id(uint8_t id[kFlashUniqueIdBytes]);

}  // namespace chip

namespace chip {

// The flash as the boot ROM's flash functions erase and program it (2.8 Bootrom, flash access
// functions). Offsets are from the start of the flash; an erase takes whole 4 KB sectors, a
// program whole 256-byte pages.
constexpr uint32_t kFlashBytes = 2u * 1024 * 1024;  // the board's W25Q16JV
constexpr uint32_t kFlashSectorBytes = 4096;
constexpr uint32_t kFlashPageBytes = 256;

struct FlashOp {
  enum Kind : uint8_t { kErase, kProgram } kind;
  uint32_t offset;
  const uint8_t* data;  // kProgram: from SRAM (execute-in-place is off meanwhile)
  uint32_t count;
};

// Runs the operations in order with execute-in-place off, then flushes the XIP cache and puts
// stage 2's execute-in-place set-up back. Interrupts stay on throughout: their handlers run from
// SRAM and must not touch a flash address. False if the ROM lacks one of the functions (nothing
// is sent then), or an operation is misaligned or outside the flash.
bool flash_write(const FlashOp* ops, uint32_t count);

}  // namespace chip
