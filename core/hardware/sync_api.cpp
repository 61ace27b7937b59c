// The claims on the SIO spin locks, and the round robin over the shared ones.
#include "hardware/sync.h"

namespace {
uint32_t g_claimed;
uint g_next_striped = PICO_SPINLOCK_ID_STRIPED_FIRST;
}  // namespace

extern "C" {

spin_lock_t *spin_lock_init(uint lock_num) {
  spin_lock_t *lock = spin_lock_instance(lock_num);
  spin_unlock_unsafe(lock);
  return lock;
}

void spin_lock_claim(uint lock_num) {
  valid_params_if(SYNC, lock_num < NUM_SPIN_LOCKS);
  uint32_t save = save_and_disable_interrupts();
  bool taken = g_claimed >> lock_num & 1;
  g_claimed |= 1u << lock_num;
  restore_interrupts(save);
  if (taken) panic("spin lock %u already claimed", lock_num);
}

void spin_lock_claim_mask(uint32_t lock_num_mask) {
  for (uint n = 0; n < NUM_SPIN_LOCKS; ++n) {
    if (lock_num_mask >> n & 1) spin_lock_claim(n);
  }
}

void spin_lock_unclaim(uint lock_num) {
  uint32_t save = save_and_disable_interrupts();
  g_claimed &= ~(1u << lock_num);
  restore_interrupts(save);
  spin_unlock_unsafe(spin_lock_instance(lock_num));
}

int spin_lock_claim_unused(bool required) {
  uint32_t save = save_and_disable_interrupts();
  int found = -1;
  for (uint n = PICO_SPINLOCK_ID_CLAIM_FREE_FIRST; n <= PICO_SPINLOCK_ID_CLAIM_FREE_LAST; ++n) {
    if (!(g_claimed >> n & 1)) {
      g_claimed |= 1u << n;
      found = static_cast<int>(n);
      break;
    }
  }
  restore_interrupts(save);
  if (found < 0 && required) panic("no spin lock left");
  return found;
}

bool spin_lock_is_claimed(uint lock_num) { return g_claimed >> lock_num & 1; }

uint next_striped_spin_lock_num() {
  uint32_t save = save_and_disable_interrupts();
  uint n = g_next_striped;
  g_next_striped = n == PICO_SPINLOCK_ID_STRIPED_LAST ? PICO_SPINLOCK_ID_STRIPED_FIRST : n + 1;
  restore_interrupts(save);
  return n;
}

}  // extern "C"
