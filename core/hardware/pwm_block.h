// The PWM block out of reset (if it is held there), for the chip API's pin and slice set-up.
#pragma once

void pwm_block_unreset();
