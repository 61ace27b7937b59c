// The vector table: the Cortex-M0+ exceptions, then the RP2040's 32 interrupts.
#include <stdint.h>

#include "chip/rom.h"

extern "C" {
extern uint32_t __stack_top;
void reset_handler();

// A HardFault, or any exception or interrupt nobody handles, restarts the chip into the ROM's USB
// boot loader: the board shows its boot drive and takes a new image without a button. (A BKPT
// here would lock the core up with no debugger attached, and the board would drop off USB.)
// Naked and on a fresh stack, since the fault may have come from a stack pointer gone astray.
// The ROM restarts the whole chip through the watchdog, so whatever state the fault left the USB
// controller and the flash interface in does not matter, and nothing here runs from flash.
__attribute__((naked)) void isr_unhandled() {
  __asm volatile(
      "ldr r0, =__stack_top\n"
      "mov sp, r0\n"
      "movs r0, #0\n"  // no activity LED
      "movs r1, #0\n"  // both interfaces: the boot drive and PICOBOOT
      "bl %c0\n"
      :
      : "i"(chip::rom_reset_usb_boot));
}

#define WEAK_ISR(name) void name() __attribute__((weak, alias("isr_unhandled"), nothrow))
WEAK_ISR(isr_hardfault);
WEAK_ISR(isr_svcall);
WEAK_ISR(isr_pendsv);
WEAK_ISR(isr_systick);
WEAK_ISR(isr_timer_0);
WEAK_ISR(isr_timer_1);
WEAK_ISR(isr_timer_2);
WEAK_ISR(isr_timer_3);
WEAK_ISR(isr_usbctrl);
WEAK_ISR(isr_pio0_0);
WEAK_ISR(isr_pio0_1);
WEAK_ISR(isr_pio1_0);
WEAK_ISR(isr_pio1_1);
WEAK_ISR(isr_dma_0);
WEAK_ISR(isr_dma_1);
}

using Handler = void (*)();

__attribute__((section(".vectors"), used)) const Handler g_vectors[48] = {
    reinterpret_cast<Handler>(&__stack_top),
    reset_handler,
    isr_unhandled,  // NMI
    isr_hardfault,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    isr_svcall,
    nullptr, nullptr,
    isr_pendsv,
    isr_systick,
    // IRQ 0..31
    isr_timer_0, isr_timer_1, isr_timer_2, isr_timer_3,
    isr_unhandled,  // PWM_IRQ_WRAP
    isr_usbctrl,
    isr_unhandled,  // XIP_IRQ
    isr_pio0_0, isr_pio0_1, isr_pio1_0, isr_pio1_1,
    isr_dma_0, isr_dma_1,
    isr_unhandled, isr_unhandled,  // IO_IRQ_BANK0/QSPI
    isr_unhandled, isr_unhandled,  // SIO_IRQ_PROC0/1
    isr_unhandled,                 // CLOCKS_IRQ
    isr_unhandled, isr_unhandled,  // SPI0/1
    isr_unhandled, isr_unhandled,  // UART0/1
    isr_unhandled,                 // ADC_IRQ_FIFO
    isr_unhandled, isr_unhandled,  // I2C0/1
    isr_unhandled,                 // RTC_IRQ
    isr_unhandled, isr_unhandled, isr_unhandled, isr_unhandled, isr_unhandled, isr_unhandled,
};
