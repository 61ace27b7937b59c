// The base of the RP2040 chip API: its types, compiler helpers and error codes, and the
// register map (hardware/regs/addressmap.h). Code written for the chip includes this first.
#ifndef PICO_H
#define PICO_H

#ifndef PICO_RP2040
#define PICO_RP2040 1
#endif
#define PICO_NO_FPGA_CHECK 1
#define NUM_CORES 2u  // the chip's; the program runs on core 0 only
#define NUM_DMA_CHANNELS 12u
#define NUM_PIOS 2u
#define NUM_PIO_STATE_MACHINES 4u
#define NUM_PWM_SLICES 8u
#define NUM_SPIN_LOCKS 32u
#define NUM_BANK0_GPIOS 30u
#define NUM_ALARMS 4u
#define NUM_ADC_CHANNELS 5u
#define XOSC_KHZ 12000u

#include "pico/types.h"
#include "pico/platform.h"
#include "pico/error.h"
#include "hardware/regs/addressmap.h"

#endif
