// PIO0/PIO1 registers and fields the core uses, named as the chip's register map names them.
#pragma once
#include <stdint.h>

namespace chip {

constexpr uint32_t PIO0_BASE = 0x50200000;
constexpr uint32_t PIO1_BASE = 0x50300000;
// The blocks sit 1 MB apart, so a block's base is a shift and an add, not a choice.
constexpr uint32_t pio_base(uint32_t pio) { return PIO0_BASE + (pio << 20); }
static_assert(pio_base(1) == PIO1_BASE, "PIO1 follows PIO0 at 0x100000");

// Block registers (offsets from the block's base)
constexpr uint32_t PIO_CTRL = 0x000;
constexpr uint32_t PIO_CTRL_CLKDIV_RESTART_LSB = 8;  // [11:8], one bit per SM
constexpr uint32_t PIO_CTRL_SM_RESTART_LSB = 4;      // [7:4]
constexpr uint32_t PIO_CTRL_SM_ENABLE_LSB = 0;       // [3:0]
constexpr uint32_t PIO_FSTAT = 0x004;
constexpr uint32_t PIO_FSTAT_TXEMPTY_LSB = 24;  // [27:24]
constexpr uint32_t PIO_FSTAT_TXFULL_LSB = 16;   // [19:16]
constexpr uint32_t PIO_FDEBUG = 0x008;
constexpr uint32_t PIO_FDEBUG_TXSTALL_LSB = 24;  // [27:24], write 1 to clear
constexpr uint32_t pio_txf(uint32_t sm) { return 0x010 + 4 * sm; }
constexpr uint32_t pio_instr_mem(uint32_t slot) { return 0x048 + 4 * slot; }
constexpr uint32_t kPioInstrSlots = 32;

// State machine registers: SMn_<name> at 0x0c8 + 0x18 * n + offset
constexpr uint32_t pio_sm(uint32_t sm) { return 0x0c8 + 0x18 * sm; }
constexpr uint32_t PIO_SM_CLKDIV = 0x00;
constexpr uint32_t PIO_SM_EXECCTRL = 0x04;
constexpr uint32_t PIO_SM_SHIFTCTRL = 0x08;
constexpr uint32_t PIO_SM_ADDR = 0x0c;
constexpr uint32_t PIO_SM_INSTR = 0x10;
constexpr uint32_t PIO_SM_PINCTRL = 0x14;

constexpr uint32_t PIO_SM_CLKDIV_INT_LSB = 16;   // [31:16], 0 means 65536
constexpr uint32_t PIO_SM_CLKDIV_FRAC_LSB = 8;   // [15:8], in 1/256

constexpr uint32_t PIO_SM_EXECCTRL_EXEC_STALLED = 1u << 31;
constexpr uint32_t PIO_SM_EXECCTRL_SIDE_EN_LSB = 30;
constexpr uint32_t PIO_SM_EXECCTRL_SIDE_EN = 1u << PIO_SM_EXECCTRL_SIDE_EN_LSB;
constexpr uint32_t PIO_SM_EXECCTRL_SIDE_PINDIR_LSB = 29;
constexpr uint32_t PIO_SM_EXECCTRL_SIDE_PINDIR = 1u << PIO_SM_EXECCTRL_SIDE_PINDIR_LSB;
constexpr uint32_t PIO_SM_EXECCTRL_WRAP_TOP_LSB = 12;     // [16:12]
constexpr uint32_t PIO_SM_EXECCTRL_WRAP_BOTTOM_LSB = 7;   // [11:7]

constexpr uint32_t PIO_SM_SHIFTCTRL_FJOIN_RX = 1u << 31;
constexpr uint32_t PIO_SM_SHIFTCTRL_FJOIN_TX_LSB = 30;
constexpr uint32_t PIO_SM_SHIFTCTRL_FJOIN_TX = 1u << PIO_SM_SHIFTCTRL_FJOIN_TX_LSB;
constexpr uint32_t PIO_SM_SHIFTCTRL_PULL_THRESH_LSB = 25;  // [29:25], 0 means 32
constexpr uint32_t PIO_SM_SHIFTCTRL_PUSH_THRESH_LSB = 20;  // [24:20], 0 means 32
constexpr uint32_t PIO_SM_SHIFTCTRL_OUT_SHIFTDIR_LSB = 19;  // 1: right
constexpr uint32_t PIO_SM_SHIFTCTRL_OUT_SHIFTDIR = 1u << PIO_SM_SHIFTCTRL_OUT_SHIFTDIR_LSB;
constexpr uint32_t PIO_SM_SHIFTCTRL_IN_SHIFTDIR = 1u << 18;   // 1: right
constexpr uint32_t PIO_SM_SHIFTCTRL_AUTOPULL_LSB = 17;
constexpr uint32_t PIO_SM_SHIFTCTRL_AUTOPULL = 1u << PIO_SM_SHIFTCTRL_AUTOPULL_LSB;
constexpr uint32_t PIO_SM_SHIFTCTRL_AUTOPUSH = 1u << 16;

constexpr uint32_t PIO_SM_PINCTRL_SIDESET_COUNT_LSB = 29;  // [31:29]
constexpr uint32_t PIO_SM_PINCTRL_SET_COUNT_LSB = 26;      // [28:26]
constexpr uint32_t PIO_SM_PINCTRL_OUT_COUNT_LSB = 20;      // [25:20]
constexpr uint32_t PIO_SM_PINCTRL_IN_BASE_LSB = 15;        // [19:15]
constexpr uint32_t PIO_SM_PINCTRL_SIDESET_BASE_LSB = 10;   // [14:10]
constexpr uint32_t PIO_SM_PINCTRL_SET_BASE_LSB = 5;        // [9:5]
constexpr uint32_t PIO_SM_PINCTRL_OUT_BASE_LSB = 0;        // [4:0]

}  // namespace chip
