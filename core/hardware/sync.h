// Interrupt masking, barriers, events and the SIO spin locks through the chip API. One core runs
// here, so a spin lock never waits on another core; taking one still masks interrupts, which is
// what keeps an interrupt handler out of the section.
#ifndef HARDWARE_SYNC_H
#define HARDWARE_SYNC_H

#include "pico.h"
#include "hardware/structs/sio.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef volatile uint32_t spin_lock_t;

// Spin lock numbers as the chip API parts them: 0..15 its own users', 16..23 shared out to
// mutexes and critical sections, 24..31 for spin_lock_claim_unused.
#define PICO_SPINLOCK_ID_IRQ 9
#define PICO_SPINLOCK_ID_TIMER 10
#define PICO_SPINLOCK_ID_HARDWARE_CLAIM 11
#define PICO_SPINLOCK_ID_RAND 12
#define PICO_SPINLOCK_ID_OS1 14
#define PICO_SPINLOCK_ID_OS2 15
#define PICO_SPINLOCK_ID_STRIPED_FIRST 16
#define PICO_SPINLOCK_ID_STRIPED_LAST 23
#define PICO_SPINLOCK_ID_CLAIM_FREE_FIRST 24
#define PICO_SPINLOCK_ID_CLAIM_FREE_LAST 31

__force_inline static void __sev(void) { __asm volatile("sev"); }
__force_inline static void __wfe(void) { __asm volatile("wfe"); }
__force_inline static void __wfi(void) { __asm volatile("wfi"); }
__force_inline static void __nop(void) { __asm volatile("nop"); }
__force_inline static void __dmb(void) { __asm volatile("dmb" ::: "memory"); }
__force_inline static void __dsb(void) { __asm volatile("dsb" ::: "memory"); }
__force_inline static void __isb(void) { __asm volatile("isb" ::: "memory"); }
__force_inline static void __mem_fence_acquire(void) { __dmb(); }
__force_inline static void __mem_fence_release(void) { __dmb(); }

// PRIMASK saved, then set: nests, so an inner restore leaves an outer section masked.
__force_inline static uint32_t save_and_disable_interrupts(void) {
  uint32_t status;
  __asm volatile("mrs %0, primask\n cpsid i" : "=r"(status)::"memory");
  return status;
}
__force_inline static void restore_interrupts(uint32_t status) {
  __asm volatile("msr primask, %0" ::"r"(status) : "memory");
}
__force_inline static void restore_interrupts_from_disabled(uint32_t status) { restore_interrupts(status); }

__force_inline static spin_lock_t *spin_lock_instance(uint lock_num) {
  valid_params_if(SYNC, lock_num < NUM_SPIN_LOCKS);
  return (spin_lock_t *)&sio_hw->spinlock[lock_num];
}
__force_inline static uint spin_lock_get_num(spin_lock_t *lock) {
  return (uint)(lock - (spin_lock_t *)&sio_hw->spinlock[0]);
}

// A read of SPINLOCKn claims the lock (non-zero) or finds it taken (zero); any write frees it.
__force_inline static void spin_lock_unsafe_blocking(spin_lock_t *lock) {
  while (*lock == 0) tight_loop_contents();
  __mem_fence_acquire();
}
__force_inline static void spin_unlock_unsafe(spin_lock_t *lock) {
  __mem_fence_release();
  *lock = 0;
}
__force_inline static uint32_t spin_lock_blocking(spin_lock_t *lock) {
  uint32_t save = save_and_disable_interrupts();
  spin_lock_unsafe_blocking(lock);
  return save;
}
__force_inline static void spin_unlock(spin_lock_t *lock, uint32_t saved_irq) {
  spin_unlock_unsafe(lock);
  restore_interrupts(saved_irq);
}
static inline bool is_spin_locked(spin_lock_t *lock) {
  return (sio_hw->spinlock_st >> spin_lock_get_num(lock)) & 1u;
}

// The lock freed, and its address.
spin_lock_t *spin_lock_init(uint lock_num);

// Claims: so two users never share a lock by accident. claim_unused gives one of 24..31, or -1
// (and panics if `required`) when all are taken.
void spin_lock_claim(uint lock_num);
void spin_lock_claim_mask(uint32_t lock_num_mask);
void spin_lock_unclaim(uint lock_num);
int spin_lock_claim_unused(bool required);
bool spin_lock_is_claimed(uint lock_num);
// The next of the shared locks (16..23), round robin.
uint next_striped_spin_lock_num(void);

#ifdef __cplusplus
}
#endif

#endif
