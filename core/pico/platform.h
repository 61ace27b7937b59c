// Compiler and core helpers of the chip API, for this core: one Cortex-M0+ (core 0; core 1 is
// never started), every function already running from SRAM (boot/image.ld copies the whole
// program there), and a failed check ending like an unhandled fault.
#ifndef PICO_PLATFORM_H
#define PICO_PLATFORM_H

#include <stddef.h>
#include <stdint.h>

#include "pico/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef __force_inline
#define __force_inline inline __attribute__((always_inline))
#endif
#ifndef __always_inline
#define __always_inline __attribute__((always_inline))
#endif
#ifndef __noinline
#define __noinline __attribute__((noinline))
#endif
#ifndef __packed
#define __packed __attribute__((packed))
#endif
#ifndef __aligned
#define __aligned(n) __attribute__((aligned(n)))
#endif
#ifndef __unused
#define __unused __attribute__((unused))
#endif
#ifndef __used
#define __used __attribute__((used))
#endif
#ifndef __weak
#define __weak __attribute__((weak))
#endif
#define __isr
#define __noreturn __attribute__((noreturn))

// Code already runs from SRAM here, so asking for it changes nothing: the function stays in the
// program's one .text, which is in SRAM.
#define __not_in_flash(group)
#define __not_in_flash_func(func_name) func_name
#define __time_critical_func(func_name) func_name
#define __no_inline_not_in_flash_func(func_name) __noinline func_name
#define __in_flash(group)
#define __uninitialized_ram(name) __attribute__((section(".bss.uninitialized." #name))) name

#define count_of(a) (sizeof(a) / sizeof((a)[0]))

#ifndef MIN
#define MIN(a, b) ((b) < (a) ? (b) : (a))
#endif
#ifndef MAX
#define MAX(a, b) ((a) < (b) ? (b) : (a))
#endif

#define __compiler_memory_barrier() __asm volatile("" ::: "memory")

// The body of a busy-wait loop.
__force_inline static void tight_loop_contents(void) {}

__force_inline static void __breakpoint(void) { __asm volatile("bkpt #0"); }

// The number of the core running: always 0, since this core runs the program on core 0 only.
__force_inline static uint get_core_num(void) { return 0; }

// Ends the program like an unhandled fault: the chip restarts into the ROM's USB boot loader
// (see boot/vectors.cpp). The message is not shown: no output is guaranteed to be up.
__noreturn void panic(const char *fmt, ...);
__noreturn void panic_unsupported(void);

#define hard_assert(cond) \
  do {                    \
    if (!(cond)) panic("hard_assert");  \
  } while (0)
#define hard_assert_if(group, cond) hard_assert(!(cond))
// Parameter checks are always made here: a wrong pin or channel ends the program at once rather
// than writing another block's registers.
#define valid_params_if(group, test) hard_assert(test)
#define invalid_params_if(group, test) hard_assert(!(test))

#ifdef __cplusplus
}
#endif

#endif
