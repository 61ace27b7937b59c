// The watchdog through the chip API. Its tick is the core's 1 us reference (WATCHDOG_TICK, set up
// for the timer), and on the RP2040 the counter goes down by two a tick (erratum RP2040-E1), so
// a delay of n ms loads 2000 n.
#ifndef HARDWARE_WATCHDOG_H
#define HARDWARE_WATCHDOG_H

#include "pico.h"
#include "hardware/structs/watchdog.h"

#ifdef __cplusplus
extern "C" {
#endif

// Restarts the chip unless watchdog_update comes within `delay_ms` (at most 8388 ms; LOAD holds
// 24 bits). `pause_on_debug` stops the count while a debugger holds a core.
void watchdog_enable(uint32_t delay_ms, bool pause_on_debug);
void watchdog_update(void);
// Restarts the chip after `delay_ms` (at once for 0). With a `pc`, the boot ROM starts the
// program at `pc` with stack `sp` instead of booting from flash.
void watchdog_reboot(uint32_t pc, uint32_t sp, uint32_t delay_ms);
// Whether the last restart was the watchdog's (its timer or a forced trigger).
bool watchdog_caused_reboot(void);
// Whether it was one that watchdog_enable set up (not a watchdog_reboot or the boot ROM's).
bool watchdog_enable_caused_reboot(void);
// Microseconds left before the restart.
uint32_t watchdog_get_count(void);

#ifdef __cplusplus
}
#endif

#endif
