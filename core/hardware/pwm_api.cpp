// pwm_init and the slice's period setters, and the PWM block out of reset for the chip API's
// users: the core leaves it in reset until something drives a PWM pin. The period goes through
// the core's PWM driver, so that analogWrite and Servo on the slice's other pin keep it.
#include "hardware/pwm.h"

#include "chip/resets.h"
#include "drivers/pwm.h"
#include "hardware/structs/resets.h"
#include "hardware/pwm_block.h"

void pwm_block_unreset() { chip::unreset_held(RESETS_RESET_PWM_BITS); }

namespace {

void set_div(uint slice_num, uint32_t div) {
  valid_params_if(PWM, slice_num < NUM_PWM_SLICES);
  pwm_block_unreset();
  core::pwm_timing_from_api(slice_num);
  pwm_hw->slice[slice_num].div = div;
}

}  // namespace

extern "C" void pwm_init(uint slice_num, const pwm_config* c, bool start) {
  valid_params_if(PWM, slice_num < NUM_PWM_SLICES);
  pwm_block_unreset();
  core::pwm_timing_from_api(slice_num);
  pwm_slice_hw_t* s = &pwm_hw->slice[slice_num];
  s->csr = 0;
  s->ctr = PWM_CH0_CTR_RESET;
  s->cc = PWM_CH0_CC_RESET;
  s->top = c->top;
  s->div = c->div;
  s->csr = c->csr | (start ? PWM_CH0_CSR_EN_BITS : 0u);
}

extern "C" void pwm_set_wrap(uint slice_num, uint16_t wrap) {
  valid_params_if(PWM, slice_num < NUM_PWM_SLICES);
  pwm_block_unreset();
  core::pwm_timing_from_api(slice_num);
  pwm_hw->slice[slice_num].top = wrap;
}

extern "C" void pwm_set_clkdiv_int_frac(uint slice_num, uint8_t integer, uint8_t fract) {
  valid_params_if(PWM, fract < 16);
  set_div(slice_num, pwm_div_value(integer, fract));
}

extern "C" void pwm_set_clkdiv(uint slice_num, float divider) { set_div(slice_num, pwm_div_from_float(divider)); }
