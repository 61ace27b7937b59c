// Bank-0 pins as plain digital inputs and outputs (SIO), and handing a pin to a peripheral.
#pragma once
#include <stdint.h>

namespace core {

enum class Pull : uint8_t { kNone, kUp, kDown };

bool gpio_valid(uint32_t pin);
// Output driven low: level and direction are set before the pin is switched to SIO, so the
// pin never glitches high.
void gpio_make_output(uint32_t pin);
void gpio_make_input(uint32_t pin, Pull pull);
// Sets the level a SIO output drives. A pin another peripheral drives (PWM, PIO) comes back to
// SIO as an output at that level, without a glitch; a pin with no function keeps none.
void gpio_write(uint32_t pin, bool high);
bool gpio_read(uint32_t pin);
// Gives the pin to a peripheral function (IO_BANK0 FUNCSEL), input buffer on, output enabled
// at the pad, and no pulls unless `keep_pulls` (the chip API's gpio_set_function leaves them).
void gpio_set_function(uint32_t pin, uint32_t funcsel, bool keep_pulls = false);
// The function the pin is given to now (IO_BANK0 FUNCSEL).
uint32_t gpio_function(uint32_t pin);
// The level the pin's selected function drives (IO_BANK0 GPIO_STATUS OUTFROMPERI).
bool gpio_function_output(uint32_t pin);

}  // namespace core
