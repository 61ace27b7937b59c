// The I2C controllers' registers (DW_apb_i2c, I2C0 and I2C1), named as the register map names
// them. Offsets are from a block's base; both blocks share the layout (I2C1 is derived from I2C0).
#pragma once
#include <stdint.h>

namespace chip {

constexpr uint32_t I2C0_BASE = 0x40044000;
constexpr uint32_t I2C1_BASE = 0x40048000;

constexpr uint32_t IC_CON = 0x00;
constexpr uint32_t IC_TAR = 0x04;
constexpr uint32_t IC_DATA_CMD = 0x10;
constexpr uint32_t IC_SS_SCL_HCNT = 0x14;
constexpr uint32_t IC_SS_SCL_LCNT = 0x18;
constexpr uint32_t IC_FS_SCL_HCNT = 0x1c;
constexpr uint32_t IC_FS_SCL_LCNT = 0x20;
constexpr uint32_t IC_INTR_MASK = 0x30;
constexpr uint32_t IC_RAW_INTR_STAT = 0x34;
constexpr uint32_t IC_RX_TL = 0x38;
constexpr uint32_t IC_TX_TL = 0x3c;
constexpr uint32_t IC_CLR_INTR = 0x40;
constexpr uint32_t IC_CLR_TX_ABRT = 0x54;
constexpr uint32_t IC_CLR_STOP_DET = 0x60;
constexpr uint32_t IC_ENABLE = 0x6c;
constexpr uint32_t IC_STATUS = 0x70;
constexpr uint32_t IC_TXFLR = 0x74;
constexpr uint32_t IC_RXFLR = 0x78;
constexpr uint32_t IC_SDA_HOLD = 0x7c;
constexpr uint32_t IC_TX_ABRT_SOURCE = 0x80;
constexpr uint32_t IC_ENABLE_STATUS = 0x9c;
constexpr uint32_t IC_FS_SPKLEN = 0xa0;

// IC_CON (written only while IC_ENABLE.ENABLE is 0)
constexpr uint32_t IC_CON_MASTER_MODE = 1u << 0;
constexpr uint32_t IC_CON_SPEED_LSB = 1;
constexpr uint32_t IC_CON_SPEED_STANDARD = 1;
constexpr uint32_t IC_CON_SPEED_FAST = 2;  // fast mode and fast mode plus
constexpr uint32_t IC_CON_IC_RESTART_EN = 1u << 5;
constexpr uint32_t IC_CON_IC_SLAVE_DISABLE = 1u << 6;
// TX_EMPTY then means "FIFO at or below IC_TX_TL and the last command popped is on the bus".
constexpr uint32_t IC_CON_TX_EMPTY_CTRL = 1u << 8;

// IC_DATA_CMD
constexpr uint32_t IC_DATA_CMD_DAT_BITS = 0xff;
constexpr uint32_t IC_DATA_CMD_CMD_READ = 1u << 8;
constexpr uint32_t IC_DATA_CMD_STOP = 1u << 9;
constexpr uint32_t IC_DATA_CMD_RESTART = 1u << 10;

// IC_RAW_INTR_STAT
constexpr uint32_t IC_RAW_INTR_STAT_TX_EMPTY = 1u << 4;
constexpr uint32_t IC_RAW_INTR_STAT_TX_ABRT = 1u << 6;
constexpr uint32_t IC_RAW_INTR_STAT_STOP_DET = 1u << 9;

// IC_ENABLE
constexpr uint32_t IC_ENABLE_ENABLE = 1u << 0;
constexpr uint32_t IC_ENABLE_ABORT = 1u << 1;

// IC_STATUS
constexpr uint32_t IC_STATUS_TFNF = 1u << 1;
constexpr uint32_t IC_STATUS_MST_ACTIVITY = 1u << 5;

// IC_ENABLE_STATUS
constexpr uint32_t IC_ENABLE_STATUS_IC_EN = 1u << 0;

// IC_SDA_HOLD: IC_SDA_TX_HOLD [15:0], IC_SDA_RX_HOLD [23:16], in ic_clk cycles
constexpr uint32_t IC_SDA_HOLD_IC_SDA_RX_HOLD_LSB = 16;

// IC_TX_ABRT_SOURCE
constexpr uint32_t IC_TX_ABRT_SOURCE_ABRT_7B_ADDR_NOACK = 1u << 0;
constexpr uint32_t IC_TX_ABRT_SOURCE_ABRT_TXDATA_NOACK = 1u << 3;

// Both FIFOs are 16 entries deep (IC_COMP_PARAM_1 TX_BUFFER_DEPTH, RX_BUFFER_DEPTH).
constexpr uint32_t kI2cFifoDepth = 16;

// RESETS.RESET bits of the two blocks
constexpr uint32_t RESETS_I2C0 = 1u << 3;
constexpr uint32_t RESETS_I2C1 = 1u << 4;

// IO_BANK0 GPIOx_CTRL.FUNCSEL of the I2C blocks (F3): GPIO n is I2C((n >> 1) & 1), SDA for even
// n and SCL for odd.
constexpr uint32_t IO_BANK0_GPIO_CTRL_FUNCSEL_I2C = 3;

}  // namespace chip
