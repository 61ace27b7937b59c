// Mutexes through the chip API. Only one core runs here: a mutex that is held can only be given
// back by an interrupt handler, and the taker sleeps (WFE) until then (pico/lock_wait.h).
#ifndef PICO_MUTEX_H
#define PICO_MUTEX_H

#include "pico/time.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int8_t lock_owner_id_t;
#define LOCK_INVALID_OWNER_ID ((lock_owner_id_t)-1)

typedef struct mutex {
  lock_owner_id_t owner;
  bool initialized;
} mutex_t;

typedef struct recursive_mutex {
  lock_owner_id_t owner;
  uint8_t enter_count;
  bool initialized;
} recursive_mutex_t;

// A mutex ready at start-up, with no code run to set it up.
#define auto_init_mutex(name) mutex_t name = {LOCK_INVALID_OWNER_ID, true}
#define auto_init_recursive_mutex(name) recursive_mutex_t name = {LOCK_INVALID_OWNER_ID, 0, true}

void mutex_init(mutex_t *mtx);
static inline bool mutex_is_initialized(mutex_t *mtx) { return mtx->initialized; }
void mutex_enter_blocking(mutex_t *mtx);
// True if taken; if not, `owner_out` (when not null) tells who holds it.
bool mutex_try_enter(mutex_t *mtx, uint32_t *owner_out);
bool mutex_enter_timeout_ms(mutex_t *mtx, uint32_t timeout_ms);
bool mutex_enter_timeout_us(mutex_t *mtx, uint32_t timeout_us);
bool mutex_enter_block_until(mutex_t *mtx, absolute_time_t until);
// Gives it back; from an interrupt handler too, waking a taker asleep in WFE.
void mutex_exit(mutex_t *mtx);

void recursive_mutex_init(recursive_mutex_t *mtx);
static inline bool recursive_mutex_is_initialized(recursive_mutex_t *mtx) { return mtx->initialized; }
void recursive_mutex_enter_blocking(recursive_mutex_t *mtx);
bool recursive_mutex_try_enter(recursive_mutex_t *mtx, uint32_t *owner_out);
bool recursive_mutex_enter_timeout_ms(recursive_mutex_t *mtx, uint32_t timeout_ms);
bool recursive_mutex_enter_block_until(recursive_mutex_t *mtx, absolute_time_t until);
void recursive_mutex_exit(recursive_mutex_t *mtx);

#ifdef __cplusplus
}
#endif

#endif
