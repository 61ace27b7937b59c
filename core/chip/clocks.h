// The clock tree: crystal, the two PLLs and the clock generators the core uses.
#pragma once
#include <stdint.h>

namespace chip {

constexpr uint32_t kBootClkSysHz = 125000000;
constexpr uint32_t kRunClkSysHz = 200000000;
constexpr uint32_t kClkUsbHz = 48000000;

// Start-up clocks: crystal as clk_ref, clk_sys 125 MHz from PLL_SYS, and the timer's 1 MHz
// reference tick.
void clocks_init_boot();
// Run clocks: clk_sys 200 MHz, clk_usb and clk_adc 48 MHz from PLL_USB, clk_peri from clk_sys.
// Raise the core voltage first.
void clocks_init_run();
// The clk_sys frequency set last.
uint32_t clk_sys_hz();

}  // namespace chip
