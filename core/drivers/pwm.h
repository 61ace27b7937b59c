// PWM output on any pin through the chip's eight PWM slices, trailing-edge (the output high from
// each wrap of the counter until it reaches the channel's level).
#pragma once
#include <stdint.h>

#include "drivers/pwm_timing.h"

namespace core {

// Drives `pin` (0..29) from its slice's channel at `level` (0..top + 1). The timing is the
// slice's (where the chip API sets it, left as it is: see pwm_timing_from_api), shared with the slice's other channel: changed, that channel's level is rescaled
// to keep its duty. A running slice takes a new level and TOP at its next wrap, so a period is
// never cut short; a new divider, which the chip does not double-buffer, is written by the PWM
// wrap interrupt (installed on the first such change, above every other interrupt), about 55
// cycles into the new period on the virtual board (which does not count the core's exception
// entry), later only while interrupts are masked. A period shorter than 128 cycles may come out
// once at a mixed timing. Waits at most 128 cycles and a count for a wrap due meanwhile.
void pwm_output(uint32_t pin, const PwmTiming& timing, uint32_t level);

// Whether pwm_output(pin, timing, ...) would leave every other pin's wave as it is: no other pin
// on the pin's channel is given to PWM, and one on the slice's other channel only where the
// slice runs at `timing` already (or has it waiting for the wrap).
bool pwm_fits(uint32_t pin, const PwmTiming& timing);

// The chip API sets `slice`'s period (TOP and divider) from now on, written at once as the chip
// takes them: a divider waiting for the wrap is dropped, and pwm_output on the slice sets only
// the pin's level, counted against the slice's TOP (pwm_top_for), and starts a stopped slice.
// pwm_fits holds for such a slice only at its own timing. Call before writing TOP or DIV.
void pwm_timing_from_api(uint32_t slice);

// The TOP that pwm_output(pin, timing, level) counts `level` against: the slice's own where the
// chip API sets its period, else timing.top.
uint32_t pwm_top_for(uint32_t pin, const PwmTiming& timing);

}  // namespace core
