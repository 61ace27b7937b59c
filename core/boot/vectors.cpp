// The vector table: the Cortex-M0+ exceptions, then the RP2040's 32 interrupts.
#include <stdint.h>

extern "C" {
extern uint32_t __stack_top;
void reset_handler();

// Unhandled exceptions and interrupts stop here, where a debugger shows which one it was.
void isr_unhandled() {
  for (;;) __asm volatile("bkpt #0");
}

#define WEAK_ISR(name) void name() __attribute__((weak, alias("isr_unhandled")))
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
    isr_unhandled, isr_unhandled,  // DMA_IRQ_0/1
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
