// Semaphores: permits counted with interrupts masked (one core runs here); an acquirer that
// finds none sleeps until a handler releases one (pico/lock_wait.h).
#include "pico/sem.h"

#include "hardware/sync.h"
#include "pico/lock_wait.h"

namespace {

bool take(void* arg) {
  semaphore_t* sem = static_cast<semaphore_t*>(arg);
  if (sem->permits <= 0) return false;
  sem->permits = static_cast<int16_t>(sem->permits - 1);
  return true;
}

}  // namespace

extern "C" {

void sem_init(semaphore_t* sem, int16_t initial_permits, int16_t max_permits) {
  sem->permits = initial_permits;
  sem->max_permits = max_permits;
  __mem_fence_release();
}

bool sem_release(semaphore_t* sem) {
  uint32_t save = save_and_disable_interrupts();
  bool added = sem->permits < sem->max_permits;
  if (added) sem->permits = static_cast<int16_t>(sem->permits + 1);
  restore_interrupts(save);
  if (added) __sev();
  return added;
}

void sem_reset(semaphore_t* sem, int16_t permits) {
  uint32_t save = save_and_disable_interrupts();
  sem->permits = permits;
  restore_interrupts(save);
  __sev();
}

bool sem_acquire_block_until(semaphore_t* sem, absolute_time_t until) { return lock_wait_until(take, sem, until); }

void sem_acquire_blocking(semaphore_t* sem) { sem_acquire_block_until(sem, at_the_end_of_time); }

bool sem_acquire_timeout_us(semaphore_t* sem, uint32_t timeout_us) {
  return sem_acquire_block_until(sem, make_timeout_time_us(timeout_us));
}

bool sem_acquire_timeout_ms(semaphore_t* sem, uint32_t timeout_ms) {
  return sem_acquire_block_until(sem, make_timeout_time_ms(timeout_ms));
}

bool sem_try_acquire(semaphore_t* sem) {
  uint32_t save = save_and_disable_interrupts();
  bool taken = take(sem);
  restore_interrupts(save);
  return taken;
}

}  // extern "C"
