// Run-time start-up, entered from the reset handler once the program is in SRAM: start-up
// clocks, the timer and interrupts, then the static constructors, then the core's main routine.
#include "boot/heap.h"
#include "chip/clocks.h"
#include "chip/resets.h"
#include "chip/rp2040.h"

extern "C" {
using Constructor = void (*)();
extern Constructor __init_array_start[];
extern Constructor __init_array_end[];
int main();
}

extern "C" [[noreturn]] void runtime_start() {
  core::heap_init();  // memory first: .data and .bss are in place already
  chip::clocks_init_boot();
  chip::unreset(chip::RESETS_TIMER | chip::RESETS_IO_BANK0 | chip::RESETS_PADS_BANK0);
  __asm volatile("cpsie i" ::: "memory");
  // Static objects are built at the boot clock, before any part of the core is started.
  for (Constructor* c = __init_array_start; c != __init_array_end; ++c) (*c)();
  main();
  for (;;) {
  }
}
