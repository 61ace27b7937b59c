// The PWM slices through the chip API, on their registers (pwm_hw). A pin reaches its slice's
// channel through gpio_set_function(pin, GPIO_FUNC_PWM). A slice whose period (wrap, divider)
// is set here keeps it: analogWrite on its other pin sets a duty of that period, and the Servo
// library refuses it unless it runs at 50 Hz; the core's PWM driver drops a divider it had
// waiting for the wrap (pwm_set_wrap, pwm_set_clkdiv*, pwm_init go through it).
#ifndef HARDWARE_PWM_H
#define HARDWARE_PWM_H

#include "pico.h"
#include "hardware/regs/dreq.h"
#include "hardware/regs/intctrl.h"
#include "hardware/structs/pwm.h"

#ifdef __cplusplus
extern "C" {
#endif

enum pwm_chan { PWM_CHAN_A = 0, PWM_CHAN_B = 1 };

// CHn_CSR DIVMODE: what advances the counter.
enum pwm_clkdiv_mode {
  PWM_DIV_FREE_RUNNING = PWM_CH0_CSR_DIVMODE_VALUE_DIV,
  PWM_DIV_B_HIGH = PWM_CH0_CSR_DIVMODE_VALUE_LEVEL,
  PWM_DIV_B_RISING = PWM_CH0_CSR_DIVMODE_VALUE_RISE,
  PWM_DIV_B_FALLING = PWM_CH0_CSR_DIVMODE_VALUE_FALL,
};

// A slice's CSR, DIV and TOP, to be written together by pwm_init.
typedef struct {
  uint32_t csr;
  uint32_t div;
  uint32_t top;
} pwm_config;

// GPIO n is on slice (n / 2) mod 8, channel A for even n and B for odd (datasheet 4.5.2).
static inline uint pwm_gpio_to_slice_num(uint gpio) { return (gpio >> 1u) & 7u; }
static inline uint pwm_gpio_to_channel(uint gpio) { return gpio & 1u; }

// CHn_DIV is 8.4 fixed point: INT in bits 11:4, FRAC in 3:0; the divider counts INT + FRAC/16
// cycles a step (INT 0 counts as 256).
static inline uint32_t pwm_div_value(uint8_t integer, uint8_t fract) {
  return ((uint32_t)integer << PWM_CH0_DIV_INT_LSB) | ((uint32_t)(fract & 0xfu) << PWM_CH0_DIV_FRAC_LSB);
}
// A divider of 1 to 256 as that value, the sixteenths rounded down.
static inline uint32_t pwm_div_from_float(float div) {
  return (uint32_t)(div * (float)(1u << PWM_CH0_DIV_INT_LSB)) & (PWM_CH0_DIV_INT_BITS | PWM_CH0_DIV_FRAC_BITS);
}

static inline void pwm_config_set_phase_correct(pwm_config *c, bool phase_correct) {
  c->csr = (c->csr & ~PWM_CH0_CSR_PH_CORRECT_BITS) | (phase_correct ? PWM_CH0_CSR_PH_CORRECT_BITS : 0u);
}
static inline void pwm_config_set_clkdiv(pwm_config *c, float div) { c->div = pwm_div_from_float(div); }
static inline void pwm_config_set_clkdiv_int_frac(pwm_config *c, uint8_t integer, uint8_t fract) {
  c->div = pwm_div_value(integer, fract);
}
static inline void pwm_config_set_clkdiv_int(pwm_config *c, uint div) { c->div = pwm_div_value((uint8_t)div, 0); }
static inline void pwm_config_set_clkdiv_mode(pwm_config *c, enum pwm_clkdiv_mode mode) {
  c->csr = (c->csr & ~PWM_CH0_CSR_DIVMODE_BITS) | ((uint32_t)mode << PWM_CH0_CSR_DIVMODE_LSB);
}
static inline void pwm_config_set_output_polarity(pwm_config *c, bool a, bool b) {
  c->csr = (c->csr & ~(PWM_CH0_CSR_A_INV_BITS | PWM_CH0_CSR_B_INV_BITS)) |
           (a ? PWM_CH0_CSR_A_INV_BITS : 0u) | (b ? PWM_CH0_CSR_B_INV_BITS : 0u);
}
static inline void pwm_config_set_wrap(pwm_config *c, uint16_t wrap) { c->top = wrap; }

// Free running, trailing edge, divider 1, wrapping at 0xffff.
static inline pwm_config pwm_get_default_config(void) {
  pwm_config c = {0, 0, 0};
  pwm_config_set_phase_correct(&c, false);
  pwm_config_set_clkdiv_int(&c, 1);
  pwm_config_set_clkdiv_mode(&c, PWM_DIV_FREE_RUNNING);
  pwm_config_set_output_polarity(&c, false, false);
  pwm_config_set_wrap(&c, 0xffff);
  return c;
}

// The slice stopped, its counter and levels cleared, then `c` written, and started if `start`.
// Takes the PWM block out of reset first if it is still held there.
void pwm_init(uint slice_num, const pwm_config *c, bool start);

// TOP, taken by a running slice at its next wrap.
void pwm_set_wrap(uint slice_num, uint16_t wrap);
static inline void pwm_set_chan_level(uint slice_num, uint chan, uint16_t level) {
  hw_write_masked(&pwm_hw->slice[slice_num].cc, (uint32_t)level << (chan ? PWM_CH0_CC_B_LSB : PWM_CH0_CC_A_LSB),
                  chan ? PWM_CH0_CC_B_BITS : PWM_CH0_CC_A_BITS);
}
static inline void pwm_set_both_levels(uint slice_num, uint16_t level_a, uint16_t level_b) {
  pwm_hw->slice[slice_num].cc = ((uint32_t)level_b << PWM_CH0_CC_B_LSB) | ((uint32_t)level_a << PWM_CH0_CC_A_LSB);
}
static inline void pwm_set_gpio_level(uint gpio, uint16_t level) {
  pwm_set_chan_level(pwm_gpio_to_slice_num(gpio), pwm_gpio_to_channel(gpio), level);
}
static inline uint16_t pwm_get_counter(uint slice_num) { return (uint16_t)pwm_hw->slice[slice_num].ctr; }
static inline void pwm_set_counter(uint slice_num, uint16_t c) { pwm_hw->slice[slice_num].ctr = c; }
static inline void pwm_advance_count(uint slice_num) {
  hw_set_bits(&pwm_hw->slice[slice_num].csr, PWM_CH0_CSR_PH_ADV_BITS);
  while (pwm_hw->slice[slice_num].csr & PWM_CH0_CSR_PH_ADV_BITS) tight_loop_contents();
}
static inline void pwm_retard_count(uint slice_num) {
  hw_set_bits(&pwm_hw->slice[slice_num].csr, PWM_CH0_CSR_PH_RET_BITS);
  while (pwm_hw->slice[slice_num].csr & PWM_CH0_CSR_PH_RET_BITS) tight_loop_contents();
}
// DIV, written at once (the chip does not hold it for the wrap).
void pwm_set_clkdiv_int_frac(uint slice_num, uint8_t integer, uint8_t fract);
void pwm_set_clkdiv(uint slice_num, float divider);
static inline void pwm_set_output_polarity(uint slice_num, bool a, bool b) {
  hw_write_masked(&pwm_hw->slice[slice_num].csr,
                  (a ? PWM_CH0_CSR_A_INV_BITS : 0u) | (b ? PWM_CH0_CSR_B_INV_BITS : 0u),
                  PWM_CH0_CSR_A_INV_BITS | PWM_CH0_CSR_B_INV_BITS);
}
static inline void pwm_set_clkdiv_mode(uint slice_num, enum pwm_clkdiv_mode mode) {
  hw_write_masked(&pwm_hw->slice[slice_num].csr, (uint32_t)mode << PWM_CH0_CSR_DIVMODE_LSB, PWM_CH0_CSR_DIVMODE_BITS);
}
static inline void pwm_set_phase_correct(uint slice_num, bool phase_correct) {
  hw_write_masked(&pwm_hw->slice[slice_num].csr, phase_correct ? PWM_CH0_CSR_PH_CORRECT_BITS : 0u,
                  PWM_CH0_CSR_PH_CORRECT_BITS);
}
static inline void pwm_set_enabled(uint slice_num, bool enabled) {
  hw_write_masked(&pwm_hw->slice[slice_num].csr, enabled ? PWM_CH0_CSR_EN_BITS : 0u, PWM_CH0_CSR_EN_BITS);
}
// EN: every slice's enable at once, so they start in step.
static inline void pwm_set_mask_enabled(uint32_t mask) { pwm_hw->en = mask; }

static inline void pwm_set_irq_enabled(uint slice_num, bool enabled) {
  if (enabled) hw_set_bits(&pwm_hw->inte, 1u << slice_num);
  else hw_clear_bits(&pwm_hw->inte, 1u << slice_num);
}
static inline void pwm_set_irq_mask_enabled(uint32_t slice_mask, bool enabled) {
  if (enabled) hw_set_bits(&pwm_hw->inte, slice_mask);
  else hw_clear_bits(&pwm_hw->inte, slice_mask);
}
static inline void pwm_clear_irq(uint slice_num) { pwm_hw->intr = 1u << slice_num; }
static inline uint32_t pwm_get_irq_status_mask(void) { return pwm_hw->ints; }
static inline void pwm_force_irq(uint slice_num) { hw_set_bits(&pwm_hw->intf, 1u << slice_num); }
static inline uint pwm_get_dreq(uint slice_num) { return DREQ_PWM_WRAP0 + slice_num; }

#ifdef __cplusplus
}
#endif

#endif
