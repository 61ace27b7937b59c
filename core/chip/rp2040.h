// Register addresses and fields of the RP2040 that the core uses, named as the chip's register
// map names them (peripheral_REGISTER, peripheral_REGISTER_FIELD), so a reader can search from
// here to the datasheet and back. Only what the core touches is listed.
#pragma once
#include <stdint.h>

namespace chip {

// Memory map
constexpr uint32_t kRomBase = 0x00000000;
constexpr uint32_t kXipBase = 0x10000000;
constexpr uint32_t kSramBase = 0x20000000;

// Every APB/AHB peripheral register has atomic aliases (datasheet 2.1.2).
constexpr uint32_t kAliasXor = 0x1000;
constexpr uint32_t kAliasSet = 0x2000;
constexpr uint32_t kAliasClr = 0x3000;

inline volatile uint32_t& reg(uint32_t addr) { return *reinterpret_cast<volatile uint32_t*>(addr); }
inline void reg_set(uint32_t addr, uint32_t bits) { reg(addr + kAliasSet) = bits; }
inline void reg_clr(uint32_t addr, uint32_t bits) { reg(addr + kAliasClr) = bits; }
inline void reg_xor(uint32_t addr, uint32_t bits) { reg(addr + kAliasXor) = bits; }

// SYSINFO
constexpr uint32_t SYSINFO_CHIP_ID = 0x40000000;
constexpr uint32_t SYSINFO_CHIP_ID_REVISION_LSB = 28;

// CLOCKS
constexpr uint32_t CLOCKS_BASE = 0x40008000;
constexpr uint32_t CLOCKS_CLK_REF_CTRL = CLOCKS_BASE + 0x30;
constexpr uint32_t CLOCKS_CLK_REF_DIV = CLOCKS_BASE + 0x34;
constexpr uint32_t CLOCKS_CLK_REF_SELECTED = CLOCKS_BASE + 0x38;
constexpr uint32_t CLOCKS_CLK_SYS_CTRL = CLOCKS_BASE + 0x3c;
constexpr uint32_t CLOCKS_CLK_SYS_DIV = CLOCKS_BASE + 0x40;
constexpr uint32_t CLOCKS_CLK_SYS_SELECTED = CLOCKS_BASE + 0x44;
constexpr uint32_t CLOCKS_CLK_PERI_CTRL = CLOCKS_BASE + 0x48;
constexpr uint32_t CLOCKS_CLK_USB_CTRL = CLOCKS_BASE + 0x54;
constexpr uint32_t CLOCKS_CLK_USB_DIV = CLOCKS_BASE + 0x58;
constexpr uint32_t CLOCKS_CLK_ADC_CTRL = CLOCKS_BASE + 0x60;
constexpr uint32_t CLOCKS_CLK_ADC_DIV = CLOCKS_BASE + 0x64;
constexpr uint32_t CLOCKS_CLK_REF_CTRL_SRC_XOSC = 2;
constexpr uint32_t CLOCKS_CLK_SYS_CTRL_SRC_CLK_REF = 0;
constexpr uint32_t CLOCKS_CLK_SYS_CTRL_SRC_AUX = 1;
constexpr uint32_t CLOCKS_CLK_SYS_CTRL_AUXSRC_LSB = 5;
constexpr uint32_t CLOCKS_CLK_SYS_CTRL_AUXSRC_PLL_SYS = 0;
constexpr uint32_t CLOCKS_CLK_CTRL_ENABLE = 1u << 11;  // same bit in PERI, USB and ADC CTRL
constexpr uint32_t CLOCKS_CLK_CTRL_AUXSRC_LSB = 5;
constexpr uint32_t CLOCKS_CLK_PERI_CTRL_AUXSRC_CLK_SYS = 0;
constexpr uint32_t CLOCKS_CLK_USB_CTRL_AUXSRC_PLL_USB = 0;
constexpr uint32_t CLOCKS_CLK_ADC_CTRL_AUXSRC_PLL_USB = 0;
constexpr uint32_t CLOCKS_CLK_DIV_INT_LSB = 8;

// RESETS
constexpr uint32_t RESETS_RESET = 0x4000c000;
constexpr uint32_t RESETS_RESET_DONE = 0x4000c008;
constexpr uint32_t RESETS_ADC = 1u << 0;
constexpr uint32_t RESETS_DMA = 1u << 2;
constexpr uint32_t RESETS_IO_BANK0 = 1u << 5;
constexpr uint32_t RESETS_PADS_BANK0 = 1u << 8;
constexpr uint32_t RESETS_PIO0 = 1u << 10;
constexpr uint32_t RESETS_PIO1 = 1u << 11;
constexpr uint32_t RESETS_PLL_SYS = 1u << 12;
constexpr uint32_t RESETS_PLL_USB = 1u << 13;
constexpr uint32_t RESETS_PWM = 1u << 14;
constexpr uint32_t RESETS_TIMER = 1u << 21;
constexpr uint32_t RESETS_UART0 = 1u << 22;
constexpr uint32_t RESETS_USBCTRL = 1u << 24;

// IO_BANK0 / PADS_BANK0 (per pin: STATUS at +8n, CTRL at +8n+4, pad at +4n+4)
constexpr uint32_t IO_BANK0_BASE = 0x40014000;
constexpr uint32_t io_bank0_gpio_status(uint32_t pin) { return IO_BANK0_BASE + 8 * pin; }
constexpr uint32_t IO_BANK0_GPIO_STATUS_OUTFROMPERI = 1u << 8;
constexpr uint32_t io_bank0_gpio_ctrl(uint32_t pin) { return IO_BANK0_BASE + 8 * pin + 4; }
constexpr uint32_t IO_BANK0_GPIO_CTRL_FUNCSEL_BITS = 0x1f;
constexpr uint32_t IO_BANK0_GPIO_CTRL_FUNCSEL_PWM = 4;
constexpr uint32_t IO_BANK0_GPIO_CTRL_FUNCSEL_SIO = 5;
constexpr uint32_t IO_BANK0_GPIO_CTRL_FUNCSEL_PIO0 = 6;
constexpr uint32_t IO_BANK0_GPIO_CTRL_FUNCSEL_PIO1 = 7;
constexpr uint32_t IO_BANK0_GPIO_CTRL_FUNCSEL_NULL = 31;
// Interrupts: four bits a pin (LEVEL_LOW, LEVEL_HIGH, EDGE_LOW, EDGE_HIGH from bit 0), eight
// pins a register; the EDGE bits of INTRn are write-1-to-clear.
constexpr uint32_t io_bank0_intr(uint32_t n) { return IO_BANK0_BASE + 0xf0 + 4 * n; }
constexpr uint32_t io_bank0_proc0_inte(uint32_t n) { return IO_BANK0_BASE + 0x100 + 4 * n; }
constexpr uint32_t io_bank0_proc0_ints(uint32_t n) { return IO_BANK0_BASE + 0x120 + 4 * n; }
constexpr uint32_t IO_BANK0_INTR_LEVEL_LOW = 1u << 0;
constexpr uint32_t IO_BANK0_INTR_LEVEL_HIGH = 1u << 1;
constexpr uint32_t IO_BANK0_INTR_EDGE_LOW = 1u << 2;
constexpr uint32_t IO_BANK0_INTR_EDGE_HIGH = 1u << 3;
constexpr uint32_t kIoBank0IntBitsPerPin = 4;
constexpr uint32_t kIoBank0IntPinsPerReg = 8;

constexpr uint32_t PADS_BANK0_BASE = 0x4001c000;
constexpr uint32_t pads_bank0_gpio(uint32_t pin) { return PADS_BANK0_BASE + 4 * pin + 4; }
constexpr uint32_t PADS_BANK0_GPIO_OD = 1u << 7;
constexpr uint32_t PADS_BANK0_GPIO_IE = 1u << 6;
constexpr uint32_t PADS_BANK0_GPIO_PUE = 1u << 3;
constexpr uint32_t PADS_BANK0_GPIO_PDE = 1u << 2;

// PWM: eight slices, CHn_CSR, CHn_DIV, CHn_CTR, CHn_CC and CHn_TOP every 0x14 bytes. GPIO n is
// slice (n >> 1) & 7, channel A for even n and B for odd.
constexpr uint32_t PWM_BASE = 0x40050000;
constexpr uint32_t pwm_ch_csr(uint32_t slice) { return PWM_BASE + 0x14 * slice + 0x00; }
constexpr uint32_t pwm_ch_div(uint32_t slice) { return PWM_BASE + 0x14 * slice + 0x04; }
constexpr uint32_t pwm_ch_ctr(uint32_t slice) { return PWM_BASE + 0x14 * slice + 0x08; }
constexpr uint32_t pwm_ch_cc(uint32_t slice) { return PWM_BASE + 0x14 * slice + 0x0c; }
constexpr uint32_t pwm_ch_top(uint32_t slice) { return PWM_BASE + 0x14 * slice + 0x10; }
constexpr uint32_t PWM_CH_CSR_EN = 1u << 0;
constexpr uint32_t PWM_CH_DIV_INT_LSB = 4;
constexpr uint32_t PWM_CH_CC_B_LSB = 16;
// One bit a slice: INTR is raised at each wrap (write 1 to clear), INTS = INTR & INTE | INTF.
constexpr uint32_t PWM_INTR = PWM_BASE + 0xa4;
constexpr uint32_t PWM_INTE = PWM_BASE + 0xa8;
constexpr uint32_t PWM_INTS = PWM_BASE + 0xb0;

// XOSC
constexpr uint32_t XOSC_CTRL = 0x40024000;
constexpr uint32_t XOSC_STATUS = 0x40024004;
constexpr uint32_t XOSC_STARTUP = 0x4002400c;
constexpr uint32_t XOSC_CTRL_FREQ_RANGE_1_15MHZ = 0xaa0;
constexpr uint32_t XOSC_CTRL_ENABLE_ENABLE = 0xfab;
constexpr uint32_t XOSC_CTRL_ENABLE_LSB = 12;
constexpr uint32_t XOSC_STATUS_STABLE = 1u << 31;

// PLL_SYS / PLL_USB (same layout)
constexpr uint32_t PLL_SYS_BASE = 0x40028000;
constexpr uint32_t PLL_USB_BASE = 0x4002c000;
constexpr uint32_t PLL_CS = 0x0;
constexpr uint32_t PLL_PWR = 0x4;
constexpr uint32_t PLL_FBDIV_INT = 0x8;
constexpr uint32_t PLL_PRIM = 0xc;
constexpr uint32_t PLL_CS_LOCK = 1u << 31;
constexpr uint32_t PLL_PWR_VCOPD = 1u << 5;
constexpr uint32_t PLL_PWR_POSTDIVPD = 1u << 3;
constexpr uint32_t PLL_PWR_PD = 1u << 0;
constexpr uint32_t PLL_PRIM_POSTDIV1_LSB = 16;
constexpr uint32_t PLL_PRIM_POSTDIV2_LSB = 12;

// TIMER
constexpr uint32_t TIMER_BASE = 0x40054000;
constexpr uint32_t TIMER_TIMERAWH = TIMER_BASE + 0x24;
constexpr uint32_t TIMER_TIMERAWL = TIMER_BASE + 0x28;
constexpr uint32_t timer_alarm(uint32_t n) { return TIMER_BASE + 0x10 + 4 * n; }
constexpr uint32_t TIMER_INTR = TIMER_BASE + 0x34;
constexpr uint32_t TIMER_INTE = TIMER_BASE + 0x38;

// WATCHDOG: its tick generator clocks the timer
constexpr uint32_t WATCHDOG_TICK = 0x4005802c;
constexpr uint32_t WATCHDOG_TICK_ENABLE = 1u << 9;

// VREG_AND_CHIP_RESET
constexpr uint32_t VREG_AND_CHIP_RESET_VREG = 0x40064000;
constexpr uint32_t VREG_AND_CHIP_RESET_VREG_ROK = 1u << 12;
constexpr uint32_t VREG_AND_CHIP_RESET_VREG_VSEL_LSB = 4;
constexpr uint32_t VREG_AND_CHIP_RESET_VREG_VSEL_BITS = 0xfu << 4;
constexpr uint32_t kVsel1V10 = 0b1011;
constexpr uint32_t kVsel1V15 = 0b1100;

// XIP_SSI: the flash interface
constexpr uint32_t XIP_SSI_BASE = 0x18000000;
constexpr uint32_t XIP_SSI_CTRLR0 = XIP_SSI_BASE + 0x00;
constexpr uint32_t XIP_SSI_CTRLR1 = XIP_SSI_BASE + 0x04;
constexpr uint32_t XIP_SSI_SSIENR = XIP_SSI_BASE + 0x08;
constexpr uint32_t XIP_SSI_SER = XIP_SSI_BASE + 0x10;
constexpr uint32_t XIP_SSI_BAUDR = XIP_SSI_BASE + 0x14;
constexpr uint32_t XIP_SSI_SR = XIP_SSI_BASE + 0x28;
constexpr uint32_t XIP_SSI_DR0 = XIP_SSI_BASE + 0x60;

// SIO
constexpr uint32_t SIO_BASE = 0xd0000000;
constexpr uint32_t SIO_GPIO_IN = SIO_BASE + 0x04;
constexpr uint32_t SIO_GPIO_OUT_SET = SIO_BASE + 0x14;
constexpr uint32_t SIO_GPIO_OUT_CLR = SIO_BASE + 0x18;
constexpr uint32_t SIO_GPIO_OE_SET = SIO_BASE + 0x24;
constexpr uint32_t SIO_GPIO_OE_CLR = SIO_BASE + 0x28;

// PPB (Cortex-M0+ system registers)
constexpr uint32_t PPB_NVIC_ISER = 0xe000e100;
constexpr uint32_t PPB_NVIC_ICER = 0xe000e180;
constexpr uint32_t PPB_NVIC_ISPR = 0xe000e200;
constexpr uint32_t PPB_NVIC_ICPR = 0xe000e280;
constexpr uint32_t PPB_NVIC_IPR0 = 0xe000e400;  // IPR0..7: four interrupts each, a byte apiece
constexpr uint32_t PPB_VTOR = 0xe000ed08;

// Interrupt numbers
constexpr uint32_t TIMER_IRQ_0 = 0;
constexpr uint32_t TIMER_IRQ_1 = 1;
constexpr uint32_t PWM_IRQ_WRAP = 4;
constexpr uint32_t USBCTRL_IRQ = 5;
constexpr uint32_t PIO0_IRQ_0 = 7;
constexpr uint32_t IO_IRQ_BANK0 = 13;

constexpr uint32_t kNumGpios = 30;

// The helpers below are compiler barriers (asm that clobbers memory): the compiler never sees a
// handler called, so only a barrier keeps a write that nothing but a handler reads. They are
// always inlined because a barrier counts only in the writer's own body: GCC's summary of what
// a called function reads ignores the asm in it, and with LTO such a store would be dropped.

// Enabling an interrupt is where its handler may start reading what was written before.
__attribute__((always_inline)) inline void irq_enable(uint32_t irq) {
  __asm volatile("" ::: "memory");
  reg(PPB_NVIC_ICPR) = 1u << irq;
  reg(PPB_NVIC_ISER) = 1u << irq;
}

// The NVIC keeps an interrupt pending after its source drops (ARMv6-M): before a block is held in
// reset its interrupt is disabled and its pending state cleared, or the handler would run later
// on the held block. ICPR clears it only once the source's line is low.
__attribute__((always_inline)) inline void irq_disable(uint32_t irq) {
  reg(PPB_NVIC_ICER) = 1u << irq;
  reg(PPB_NVIC_ICPR) = 1u << irq;
  __asm volatile("" ::: "memory");
}

// PRIMASK save/restore: nests, so a caller that already masked stays masked.
__attribute__((always_inline)) inline uint32_t irq_save() {
  uint32_t primask;
  __asm volatile("mrs %0, primask\n cpsid i" : "=r"(primask)::"memory");
  return primask;
}
__attribute__((always_inline)) inline void irq_restore(uint32_t primask) {
  __asm volatile("msr primask, %0" ::"r"(primask) : "memory");
}
__attribute__((always_inline)) inline void wfi() { __asm volatile("wfi" ::: "memory"); }
// Inside an exception handler (IPSR non-zero): every interrupt here has the same priority (but
// the one irq_raise_above_all raised), so none other can be taken until the handler returns.
__attribute__((always_inline)) inline bool in_handler() {
  uint32_t ipsr;
  __asm volatile("mrs %0, ipsr" : "=r"(ipsr));
  return ipsr != 0;
}
__attribute__((always_inline)) inline void irq_mask_all() { __asm volatile("cpsid i" ::: "memory"); }
__attribute__((always_inline)) inline void irq_unmask_all() { __asm volatile("cpsie i" ::: "memory"); }

// Points interrupt `irq`'s entry of the vector table in use (VTOR's, in SRAM) at `handler`, so a
// handler is linked only into the images whose code installs it.
using IrqHandler = void (*)();
inline void irq_set_handler(uint32_t irq, IrqHandler handler) {
  reinterpret_cast<volatile IrqHandler*>(reg(PPB_VTOR))[16 + irq] = handler;
}

// Puts interrupt `irq` above every other, so that it preempts their handlers: it keeps priority
// 0 (the highest of four, every interrupt's reset value), the rest go one level down. NVIC_IPRn
// hold each priority in the top two bits of a byte, and take word writes only.
inline void irq_raise_above_all(uint32_t irq) {
  constexpr uint32_t kIrqs = 32;
  constexpr uint32_t kLevelBelow = 0x40404040;  // priority 1 in all four bytes
  for (uint32_t n = 0; n < kIrqs / 4; ++n) {
    uint32_t mine = n == irq / 4 ? 0xffu << (8 * (irq % 4)) : 0;
    reg(PPB_NVIC_IPR0 + 4 * n) = kLevelBelow & ~mine;
  }
}

}  // namespace chip
