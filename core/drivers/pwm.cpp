#include "drivers/pwm.h"

#include "chip/resets.h"
#include "chip/rp2040.h"
#include "drivers/gpio.h"

using namespace chip;

namespace core {
namespace {

constexpr uint32_t kSlices = 8;
// The most cycles from the guard in pwm_output to its last write to the slice: a wrap at least
// this far off comes after them all.
constexpr uint32_t kGuardCycles = 128;

// A running slice's divider is not double-buffered as TOP and CC are: written now it would count
// the rest of the period in progress at the new rate. A new one waits here for the wrap.
struct SliceState {
  uint16_t live_top;     // the TOP the counter wraps at, as of the last clear of the slice's INTR
  uint16_t pending_div;  // the CHn_DIV value to write at the next wrap; 0 (INT 0) for none
};
SliceState g_slices[kSlices];
bool g_wrap_irq_installed;
// Bit s: the chip API sets slice s's period (pwm_timing_from_api).
uint8_t g_api_timed;

inline uint32_t slice_of(uint32_t pin) { return (pin >> 1) & 7; }

// The wrap has come: the counter took the written TOP and CC; the divider follows.
void took_wrap(uint32_t slice) {
  SliceState& s = g_slices[slice];
  s.pending_div = 0;
  reg(PWM_INTR) = 1u << slice;
  reg_clr(PWM_INTE, 1u << slice);
  s.live_top = static_cast<uint16_t>(reg(pwm_ch_top(slice)));
}

void take_wrap(uint32_t slice) {
  if (uint32_t div = g_slices[slice].pending_div) reg(pwm_ch_div(slice)) = div;
  took_wrap(slice);
}

// The index of the lowest set bit of `ints` (0..7).
inline uint32_t lowest_slice(uint32_t ints) {
  uint32_t bit = ints & (0u - ints);
  return ((bit & 0xf0) ? 4 : 0) + ((bit & 0xcc) ? 2 : 0) + ((bit & 0xaa) ? 1 : 0);
}

// Above every other interrupt, and each divider written before anything else, so that it lands
// a few cycles into the new period; later only while the firmware masks interrupts. Only armed
// slices raise it, each with its divider waiting.
void isr_pwm_wrap() {
  uint32_t ints = reg(PWM_INTS);
  while (ints) {
    take_wrap(lowest_slice(ints));
    ints &= ints - 1;
  }
}

void arm_wrap(uint32_t slice, uint32_t div) {
  g_slices[slice].pending_div = static_cast<uint16_t>(div);
  if (!g_wrap_irq_installed) {
    g_wrap_irq_installed = true;
    irq_set_handler(PWM_IRQ_WRAP, isr_pwm_wrap);
    irq_raise_above_all(PWM_IRQ_WRAP);
    irq_enable(PWM_IRQ_WRAP);
  }
  reg_set(PWM_INTE, 1u << slice);
}

// Waits, at most kGuardCycles and a tick, until the running slice's wrap is more than
// kGuardCycles off; then brings its state up to that wrap if it has passed. A period shorter
// than that is not waited for (its counter would never be far enough from the wrap).
void guard_wrap(uint32_t slice) {
  SliceState& s = g_slices[slice];
  uint32_t bit = 1u << slice;
  uint32_t top = (reg(PWM_INTR) & bit) ? reg(pwm_ch_top(slice)) : s.live_top;
  uint32_t ticks = kGuardCycles / (reg(pwm_ch_div(slice)) >> PWM_CH_DIV_INT_LSB) + 1;
  if (top >= ticks) {
    while (top - reg(pwm_ch_ctr(slice)) < ticks) {
    }
  }
  if (reg(PWM_INTR) & bit) take_wrap(slice);
}

}  // namespace

void pwm_output(uint32_t pin, const PwmTiming& timing, uint32_t level) {
  if (!gpio_valid(pin)) return;
  unreset_held(RESETS_PWM);
  uint32_t slice = slice_of(pin);
  uint32_t shift = (pin & 1) ? PWM_CH_CC_B_LSB : 0;
  uint32_t div = timing.div_int << PWM_CH_DIV_INT_LSB;
  SliceState& s = g_slices[slice];
  uint32_t saved = irq_save();
  uint32_t cc = reg(pwm_ch_cc(slice));
  if (g_api_timed >> slice & 1) {
    // The chip API's period stays: only this channel's level (CC holds 16 bits of it).
    if (level > 0xffff) level = 0xffff;
    reg(pwm_ch_cc(slice)) = (cc & ~(0xffffu << shift)) | level << shift;
    reg_set(pwm_ch_csr(slice), PWM_CH_CSR_EN);
  } else if (!(reg(pwm_ch_csr(slice)) & PWM_CH_CSR_EN)) {
    // Stopped, the slice takes TOP and CC at once: start its counter from 0.
    s.pending_div = 0;
    reg_clr(PWM_INTE, 1u << slice);
    reg(pwm_ch_div(slice)) = div;
    reg(pwm_ch_top(slice)) = timing.top;
    reg(pwm_ch_cc(slice)) = level << shift;
    reg(pwm_ch_ctr(slice)) = 0;
    reg(PWM_INTR) = 1u << slice;
    s.live_top = static_cast<uint16_t>(timing.top);
    reg(pwm_ch_csr(slice)) = PWM_CH_CSR_EN;
  } else {
    // The timing last asked for: a waiting divider counts as written.
    uint32_t asked_div = s.pending_div ? s.pending_div : reg(pwm_ch_div(slice));
    uint32_t asked_top = reg(pwm_ch_top(slice));
    uint32_t other_shift = PWM_CH_CC_B_LSB - shift;
    uint32_t other = (cc >> other_shift) & 0xffff;
    if (asked_div != div || asked_top != timing.top) {
      other = other * (timing.top + 1) / (asked_top + 1);  // the other channel's duty kept
      // TOP and CC latch at the wrap; the divider is written there (or stays, if it is the one
      // the counter has). The guard keeps the wrap off until all is written.
      guard_wrap(slice);
      reg(pwm_ch_top(slice)) = timing.top;
      reg(pwm_ch_cc(slice)) = other << other_shift | level << shift;
      if (reg(pwm_ch_div(slice)) != div) {
        arm_wrap(slice, div);
      } else {
        s.pending_div = 0;
        reg_clr(PWM_INTE, 1u << slice);
      }
    } else {
      reg(pwm_ch_cc(slice)) = other << other_shift | level << shift;
    }
  }
  irq_restore(saved);
  if (gpio_function(pin) != IO_BANK0_GPIO_CTRL_FUNCSEL_PWM) gpio_set_function(pin, IO_BANK0_GPIO_CTRL_FUNCSEL_PWM);
}

bool pwm_fits(uint32_t pin, const PwmTiming& timing) {
  if (!gpio_valid(pin)) return false;
  // Held in reset, the block drives no pin.
  if (reg(RESETS_RESET) & RESETS_PWM) return true;
  uint32_t slice = slice_of(pin);
  uint32_t div = timing.div_int << PWM_CH_DIV_INT_LSB;
  uint32_t saved = irq_save();
  uint32_t asked_div = g_slices[slice].pending_div ? g_slices[slice].pending_div : reg(pwm_ch_div(slice));
  bool same_timing = asked_div == div && reg(pwm_ch_top(slice)) == timing.top;
  bool api_timed = g_api_timed >> slice & 1;
  irq_restore(saved);
  // The chip API's period is kept whoever drives the slice's pins: another one does not fit.
  if (api_timed && !same_timing) return false;
  // The slice's four pins: GPIO 2s and 2s + 1 (channels A and B), and the same 16 pins on.
  for (uint32_t other = 2 * slice; other < kNumGpios; other += 16) {
    for (uint32_t p = other; p < other + 2; p++) {
      if (p == pin || gpio_function(p) != IO_BANK0_GPIO_CTRL_FUNCSEL_PWM) continue;
      if ((p & 1) == (pin & 1) || !same_timing) return false;
    }
  }
  return true;
}

void pwm_timing_from_api(uint32_t slice) {
  slice &= 7;
  uint32_t saved = irq_save();
  g_api_timed |= static_cast<uint8_t>(1u << slice);
  // A divider the driver has waiting would land on top of the API's at the wrap.
  if (g_slices[slice].pending_div) {
    g_slices[slice].pending_div = 0;
    reg_clr(PWM_INTE, 1u << slice);
  }
  irq_restore(saved);
}

uint32_t pwm_top_for(uint32_t pin, const PwmTiming& timing) {
  uint32_t slice = slice_of(pin);
  if (!(g_api_timed >> slice & 1)) return timing.top;
  return reg(pwm_ch_top(slice));
}

}  // namespace core
