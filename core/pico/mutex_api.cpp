// Mutexes: taken and given with interrupts masked (one core runs here, so that is all it takes);
// a taker that finds one held sleeps until a handler gives it (pico/lock_wait.h).
#include "pico/mutex.h"

#include "hardware/sync.h"
#include "pico/lock_wait.h"

namespace {

// The only owner there is: core 0's program.
constexpr lock_owner_id_t kOwner = 0;

bool take(void* arg) {
  mutex_t* mtx = static_cast<mutex_t*>(arg);
  if (mtx->owner != LOCK_INVALID_OWNER_ID) return false;
  mtx->owner = kOwner;
  return true;
}

bool take_recursive(void* arg) {
  recursive_mutex_t* mtx = static_cast<recursive_mutex_t*>(arg);
  if (mtx->owner != LOCK_INVALID_OWNER_ID && mtx->owner != kOwner) return false;
  if (mtx->enter_count == UINT8_MAX) return false;
  mtx->owner = kOwner;
  ++mtx->enter_count;
  return true;
}

}  // namespace

extern "C" {

void mutex_init(mutex_t* mtx) {
  mtx->owner = LOCK_INVALID_OWNER_ID;
  mtx->initialized = true;
  __mem_fence_release();
}

bool mutex_enter_block_until(mutex_t* mtx, absolute_time_t until) { return lock_wait_until(take, mtx, until); }

void mutex_enter_blocking(mutex_t* mtx) { mutex_enter_block_until(mtx, at_the_end_of_time); }

bool mutex_enter_timeout_us(mutex_t* mtx, uint32_t timeout_us) {
  return mutex_enter_block_until(mtx, make_timeout_time_us(timeout_us));
}

bool mutex_enter_timeout_ms(mutex_t* mtx, uint32_t timeout_ms) {
  return mutex_enter_block_until(mtx, make_timeout_time_ms(timeout_ms));
}

bool mutex_try_enter(mutex_t* mtx, uint32_t* owner_out) {
  uint32_t save = save_and_disable_interrupts();
  bool taken = take(mtx);
  lock_owner_id_t owner = mtx->owner;
  restore_interrupts(save);
  if (!taken && owner_out) *owner_out = static_cast<uint32_t>(owner);
  return taken;
}

void mutex_exit(mutex_t* mtx) {
  uint32_t save = save_and_disable_interrupts();
  mtx->owner = LOCK_INVALID_OWNER_ID;
  restore_interrupts(save);
  __sev();
}

void recursive_mutex_init(recursive_mutex_t* mtx) {
  mtx->owner = LOCK_INVALID_OWNER_ID;
  mtx->enter_count = 0;
  mtx->initialized = true;
  __mem_fence_release();
}

bool recursive_mutex_enter_block_until(recursive_mutex_t* mtx, absolute_time_t until) {
  return lock_wait_until(take_recursive, mtx, until);
}

void recursive_mutex_enter_blocking(recursive_mutex_t* mtx) { recursive_mutex_enter_block_until(mtx, at_the_end_of_time); }

bool recursive_mutex_enter_timeout_ms(recursive_mutex_t* mtx, uint32_t timeout_ms) {
  return recursive_mutex_enter_block_until(mtx, make_timeout_time_ms(timeout_ms));
}

bool recursive_mutex_try_enter(recursive_mutex_t* mtx, uint32_t* owner_out) {
  uint32_t save = save_and_disable_interrupts();
  bool taken = take_recursive(mtx);
  lock_owner_id_t owner = mtx->owner;
  restore_interrupts(save);
  if (!taken && owner_out) *owner_out = static_cast<uint32_t>(owner);
  return taken;
}

void recursive_mutex_exit(recursive_mutex_t* mtx) {
  uint32_t save = save_and_disable_interrupts();
  if (mtx->enter_count && !--mtx->enter_count) mtx->owner = LOCK_INVALID_OWNER_ID;
  restore_interrupts(save);
  __sev();
}

}  // extern "C"
