// The board's serial NOR flash behind the XIP interface. The whole program runs from SRAM, so
// these may switch execute-in-place off while they work.
#pragma once
#include <stdint.h>

namespace chip {

// The plain read command (03h) is specified up to 50 MHz on serial NOR parts.
constexpr uint32_t kFlashReadMaxHz = 50000000;

// SSI clock divider (even, at least 2) that keeps the flash clock within the read command's limit.
constexpr uint32_t flash_sck_divider(uint32_t clk_sys_hz) {
  uint32_t div = (clk_sys_hz + kFlashReadMaxHz - 1) / kFlashReadMaxHz;
  div += div & 1;
  return div < 2 ? 2 : div;
}

void flash_set_sck_divider(uint32_t divider);

// The flash's 64-bit unique ID (command 4Bh, four dummy bytes, then the ID, first byte first).
// Interrupts are off and execute-in-place is off while it works; it restores the XIP set-up
// that stage 2 made.
constexpr uint32_t kFlashUniqueIdBytes = 8;
void flash_read_unique_id(uint8_t id[kFlashUniqueIdBytes]);

}  // namespace chip
