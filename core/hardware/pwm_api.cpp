// pwm_init, and the PWM block out of reset for the chip API's users: the core leaves it in reset
// until something drives a PWM pin.
#include "hardware/pwm.h"

#include "chip/resets.h"
#include "hardware/structs/resets.h"
#include "hardware/pwm_block.h"

void pwm_block_unreset() {
  if (resets_hw->reset & RESETS_RESET_PWM_BITS) chip::unreset(RESETS_RESET_PWM_BITS);
}

extern "C" void pwm_init(uint slice_num, const pwm_config* c, bool start) {
  valid_params_if(PWM, slice_num < NUM_PWM_SLICES);
  pwm_block_unreset();
  pwm_slice_hw_t* s = &pwm_hw->slice[slice_num];
  s->csr = 0;
  s->ctr = PWM_CH0_CTR_RESET;
  s->cc = PWM_CH0_CC_RESET;
  s->top = c->top;
  s->div = c->div;
  s->csr = c->csr | (start ? PWM_CH0_CSR_EN_BITS : 0u);
}
