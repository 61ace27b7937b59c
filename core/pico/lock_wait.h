// How a mutex or semaphore that cannot be taken waits here: this core is the only one running,
// so only an interrupt handler can give it. The check is made with interrupts masked and the
// core then sleeps in WFE with them unmasked: a handler that gives the lock sends an event
// (SEV), and taking any interrupt wakes WFE too, so a give between the check and the WFE is not
// slept through. A deadline bounds the sleep through the chip API's timer alarm.
#ifndef PICO_LOCK_WAIT_H
#define PICO_LOCK_WAIT_H

#include "pico/time.h"

#ifdef __cplusplus
extern "C" {
#endif

// Calls `try_take(arg)` with interrupts masked until it is true (then returns true) or
// `until` has come (false). at_the_end_of_time waits for ever.
bool lock_wait_until(bool (*try_take)(void *arg), void *arg, absolute_time_t until);

#ifdef __cplusplus
}
#endif

#endif
