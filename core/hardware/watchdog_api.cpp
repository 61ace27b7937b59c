// The watchdog's LOAD, CTRL and its scratch registers, as the boot ROM reads them at restart.
#include "hardware/watchdog.h"

#include "hardware/structs/psm.h"

namespace {

// SCRATCH4 holds one of these on a restart the boot ROM is meant to notice: its own start
// vector (with PC in SCRATCH7, SP in SCRATCH6 and SCRATCH5 the check) or our watchdog_enable.
constexpr uint32_t kBootMagic = 0xb007c0d3;
constexpr uint32_t kEnableMagic = 0x6ab73121;
constexpr uint32_t kTicksPerUs = 2;  // RP2040-E1: the counter goes down twice a tick
constexpr uint32_t kMaxLoad = WATCHDOG_LOAD_LOAD_BITS;

uint32_t g_load;

void start(uint32_t delay_ms, bool pause_on_debug) {
  hw_clear_bits(&watchdog_hw->ctrl, WATCHDOG_CTRL_ENABLE_BITS);
  // Everything but the oscillators restarts with the chip.
  psm_hw->wdsel = PSM_WDSEL_BITS & ~(PSM_WDSEL_ROSC_BITS | PSM_WDSEL_XOSC_BITS);
  uint32_t pause = WATCHDOG_CTRL_PAUSE_DBG0_BITS | WATCHDOG_CTRL_PAUSE_DBG1_BITS | WATCHDOG_CTRL_PAUSE_JTAG_BITS;
  hw_write_masked(&watchdog_hw->ctrl, pause_on_debug ? pause : 0u, pause);
  uint64_t load = static_cast<uint64_t>(delay_ms) * 1000u * kTicksPerUs;
  g_load = load > kMaxLoad ? kMaxLoad : static_cast<uint32_t>(load);
  if (!g_load) {
    hw_set_bits(&watchdog_hw->ctrl, WATCHDOG_CTRL_TRIGGER_BITS);
    return;
  }
  watchdog_hw->load = g_load;
  hw_set_bits(&watchdog_hw->ctrl, WATCHDOG_CTRL_ENABLE_BITS);
}

}  // namespace

extern "C" {

void watchdog_enable(uint32_t delay_ms, bool pause_on_debug) {
  watchdog_hw->scratch[4] = kEnableMagic;
  start(delay_ms ? delay_ms : 1, pause_on_debug);
}

void watchdog_update() { watchdog_hw->load = g_load; }

void watchdog_reboot(uint32_t pc, uint32_t sp, uint32_t delay_ms) {
  if (pc) {
    pc |= 1u;  // Thumb
    watchdog_hw->scratch[4] = kBootMagic;
    watchdog_hw->scratch[5] = pc ^ (0u - kBootMagic);
    watchdog_hw->scratch[6] = sp;
    watchdog_hw->scratch[7] = pc;
  } else {
    watchdog_hw->scratch[4] = 0;
  }
  start(delay_ms, false);
}

bool watchdog_caused_reboot() { return watchdog_hw->reason != 0; }

bool watchdog_enable_caused_reboot() { return watchdog_hw->reason && watchdog_hw->scratch[4] == kEnableMagic; }

uint32_t watchdog_get_count() { return (watchdog_hw->ctrl & WATCHDOG_CTRL_TIME_BITS) / kTicksPerUs; }

}  // extern "C"
