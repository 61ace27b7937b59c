// Time: the chip's 1 MHz timer, a 1 ms tick interrupt, and sleeping until a deadline.
#pragma once
#include <stdint.h>

namespace core {

constexpr uint32_t kTickUs = 1000;

// Starts the 1 ms tick (timer alarm 0) and the wake-up alarm (alarm 1). Alarm 2 is the chip
// API's timers' (pico/time_api.cpp), alarm 3 the USB controller's (usb/rp2040_e5.cpp).
void time_start();
uint32_t time_us();     // low 32 bits of the microsecond counter
uint32_t time_ms();     // milliseconds since start, counted by the tick
// Sleeps (WFI) until the microsecond counter reaches `deadline`; deadlines up to 2^31 us ahead.
void sleep_until_us(uint32_t deadline);

// Busy-waits at least `ns`, counted in clk_sys cycles: for waits between pin changes shorter
// than the microsecond timer can time.
void spin_ns(uint32_t ns);

// Sleeps (WFI) until an interrupt has been taken, unless `ready(arg)` holds already: checked with
// interrupts masked, so one that comes in between still ends the sleep. The 1 ms tick bounds it.
void sleep_unless(bool (*ready)(void*), void* arg);

// Called from the tick interrupt every millisecond, in the order added; the USB stack and the
// tone generator hook in here. False if all kMaxTickHooks places are taken.
using TickHook = void (*)();
constexpr uint32_t kMaxTickHooks = 4;
bool time_add_tick_hook(TickHook hook);

}  // namespace core
