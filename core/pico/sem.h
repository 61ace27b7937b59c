// Counting semaphores through the chip API. Only one core runs here: an unavailable permit can
// only be released by an interrupt handler, and the acquirer sleeps (WFE) until then
// (pico/lock_wait.h).
#ifndef PICO_SEM_H
#define PICO_SEM_H

#include "pico/time.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct semaphore {
  volatile int16_t permits;
  int16_t max_permits;
} semaphore_t;

void sem_init(semaphore_t *sem, int16_t initial_permits, int16_t max_permits);
static inline int sem_available(semaphore_t *sem) { return sem->permits; }
// Releases one permit (none beyond max_permits); true if one was added. From an interrupt
// handler too, waking an acquirer asleep in WFE.
bool sem_release(semaphore_t *sem);
void sem_reset(semaphore_t *sem, int16_t permits);
void sem_acquire_blocking(semaphore_t *sem);
bool sem_acquire_timeout_ms(semaphore_t *sem, uint32_t timeout_ms);
bool sem_acquire_timeout_us(semaphore_t *sem, uint32_t timeout_us);
bool sem_acquire_block_until(semaphore_t *sem, absolute_time_t until);
bool sem_try_acquire(semaphore_t *sem);

#ifdef __cplusplus
}
#endif

#endif
