// clock_get_hz: the frequencies the core gave the generators it started.
#include "hardware/clocks.h"

#include "board/board.h"
#include "chip/clocks.h"

extern "C" uint32_t clock_get_hz(enum clock_index clk_index) {
  // CLK_x_CTRL ENABLE (bit 11) is there for every generator but clk_ref and clk_sys.
  bool enabled = clocks_hw->clk[clk_index].ctrl & CLOCKS_CLK_PERI_CTRL_ENABLE_BITS;
  switch (clk_index) {
    case clk_ref: return board::kXoscHz;
    case clk_sys: return chip::clk_sys_hz();
    case clk_peri: return enabled ? chip::clk_sys_hz() : 0;
    case clk_usb:
    case clk_adc: return enabled ? chip::kClkUsbHz : 0;
    default: return 0;
  }
}
