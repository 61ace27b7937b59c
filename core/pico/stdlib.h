// The chip API's usual set: types and platform helpers, time, pins, and the clocks.
#ifndef PICO_STDLIB_H
#define PICO_STDLIB_H

#include "pico.h"
#include "pico/time.h"
#include "hardware/gpio.h"
#include "hardware/clocks.h"
#include "hardware/irq.h"
#include "hardware/sync.h"

#endif
