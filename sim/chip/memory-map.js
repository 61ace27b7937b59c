// The RP2040's address map as its buses decode it: which addresses some memory or peripheral
// answers, and which of those the core may fetch instructions from. An access anywhere else is
// a bus error, which the Cortex-M0+ takes as a HardFault. The emulator's own map differs (it
// answers everywhere with 0xFFFFFFFF), so the virtual board asks this one.

const KB = 1024;
const MB = 1024 * KB;

export const ROM_BASE = 0x00000000;
export const ROM_SIZE = 16 * KB;
export const XIP_BASE = 0x10000000;
export const XIP_END = 0x14000000; // four 16 MB windows onto the flash: cached, no-alloc, no-cache, neither
export const XIP_SRAM_BASE = 0x15000000; // the XIP cache used as SRAM
export const XIP_SRAM_SIZE = 16 * KB;
export const SRAM_BASE = 0x20000000;
export const SRAM_SIZE = 264 * KB; // SRAM0..3 striped, then SRAM4 and SRAM5
export const SRAM_BANKS_BASE = 0x21000000; // SRAM0..3 again, one bank after the other
export const SRAM_BANKS_SIZE = 256 * KB;
export const APB_BASE = 0x40000000;
export const SIO_BASE = 0xd0000000;
export const PPB_BASE = 0xe0000000;
export const PPB_SIZE = 1 * MB; // the Cortex-M0+ private peripheral bus (SysTick, NVIC, SCB)
// Code and SRAM regions of the ARMv6-M map; the peripheral, device and system regions above are
// execute-never.
export const EXECUTABLE_END = 0x40000000;

// Each bus peripheral decodes 16 KB: its registers at +0x0000 and their atomic XOR, set and clear
// aliases at +0x1000, +0x2000 and +0x3000.
const PERIPHERAL_SLOT = 16 * KB;

// Base addresses from the register map, and XIP_AUX (the XIP streaming FIFOs, which have no
// registers in it) from the datasheet's address map.
const PERIPHERALS = [
  ['XIP_CTRL', 0x14000000], ['XIP_SSI', 0x18000000],
  ['SYSINFO', 0x40000000], ['SYSCFG', 0x40004000], ['CLOCKS', 0x40008000], ['RESETS', 0x4000c000],
  ['PSM', 0x40010000], ['IO_BANK0', 0x40014000], ['IO_QSPI', 0x40018000], ['PADS_BANK0', 0x4001c000],
  ['PADS_QSPI', 0x40020000], ['XOSC', 0x40024000], ['PLL_SYS', 0x40028000], ['PLL_USB', 0x4002c000],
  ['BUSCTRL', 0x40030000], ['UART0', 0x40034000], ['UART1', 0x40038000], ['SPI0', 0x4003c000],
  ['SPI1', 0x40040000], ['I2C0', 0x40044000], ['I2C1', 0x40048000], ['ADC', 0x4004c000],
  ['PWM', 0x40050000], ['TIMER', 0x40054000], ['WATCHDOG', 0x40058000], ['RTC', 0x4005c000],
  ['ROSC', 0x40060000], ['VREG_AND_CHIP_RESET', 0x40064000], ['TBMAN', 0x4006c000],
  ['DMA', 0x50000000], ['USBCTRL_DPRAM', 0x50100000], ['USBCTRL_REGS', 0x50110000],
  ['PIO0', 0x50200000], ['PIO1', 0x50300000], ['XIP_AUX', 0x50400000],
];
const SLOTS = new Set(PERIPHERALS.map(([, base]) => base / PERIPHERAL_SLOT));
// The SIO's registers fill its first 0x200 bytes; nothing says the rest of its 4 KB faults, so
// it is taken as answering (too lenient a map misses a fault, too strict one invents them).
const SIO_SIZE = 4 * KB;

const within = (address, base, size) => (address - base) >>> 0 < size;

// True if a memory or peripheral of the chip answers at `address` (an unsigned 32-bit address).
export function answers(address) {
  if (within(address, SRAM_BASE, SRAM_SIZE)) return true; // by far the most asked
  switch (address >>> 28) {
    case 0x0:
      return address < ROM_SIZE;
    case 0x1:
      return address < XIP_END || within(address, XIP_SRAM_BASE, XIP_SRAM_SIZE) ||
        SLOTS.has(Math.floor(address / PERIPHERAL_SLOT));
    case 0x2:
      return within(address, SRAM_BANKS_BASE, SRAM_BANKS_SIZE);
    case 0x4:
    case 0x5:
      return SLOTS.has(Math.floor(address / PERIPHERAL_SLOT));
    case 0xd:
      return within(address, SIO_BASE, SIO_SIZE);
    case 0xe:
      return within(address, PPB_BASE, PPB_SIZE);
    default:
      return false;
  }
}

// True if the core can fetch an instruction at `address`.
export function executable(address) {
  return address < EXECUTABLE_END && answers(address);
}
