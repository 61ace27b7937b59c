// The clock generators' frequencies through the chip API, as the core set them up
// (chip/clocks.cpp): clk_sys from PLL_SYS, clk_peri from clk_sys, clk_usb and clk_adc 48 MHz
// from PLL_USB, clk_ref the 12 MHz crystal. A generator the core left off reads 0 Hz.
#ifndef HARDWARE_CLOCKS_H
#define HARDWARE_CLOCKS_H

#include "pico.h"
#include "hardware/structs/clocks.h"

#ifdef __cplusplus
extern "C" {
#endif

// In the order of the CLOCKS block's generators (clocks_hw->clk[]).
enum clock_index {
  clk_gpout0 = 0,
  clk_gpout1,
  clk_gpout2,
  clk_gpout3,
  clk_ref,
  clk_sys,
  clk_peri,
  clk_usb,
  clk_adc,
  clk_rtc,
  CLK_COUNT
};

uint32_t clock_get_hz(enum clock_index clk_index);

#ifdef __cplusplus
}
#endif

#endif
