// Fields of the flash interface (XIP_SSI, whose register addresses are in rp2040.h) and of the
// flash chip-select pad (IO_QSPI), for sending the flash commands of our own.
#pragma once
#include <stdint.h>

#include "chip/rp2040.h"

namespace chip {

constexpr uint32_t XIP_SSI_SPI_CTRLR0 = XIP_SSI_BASE + 0xf4;
constexpr uint32_t XIP_SSI_CTRLR0_DFS_32_LSB = 16;  // n + 1 clocks per data frame
constexpr uint32_t XIP_SSI_CTRLR0_TMOD_LSB = 8;
constexpr uint32_t XIP_SSI_CTRLR0_TMOD_TX_AND_RX = 0;
constexpr uint32_t XIP_SSI_SR_RFNE = 1u << 3;

constexpr uint32_t IO_QSPI_GPIO_QSPI_SS_CTRL = 0x4001800c;
constexpr uint32_t IO_QSPI_GPIO_QSPI_SS_CTRL_OUTOVER_LSB = 8;
constexpr uint32_t IO_QSPI_GPIO_QSPI_SS_CTRL_OUTOVER_BITS = 3u << 8;
constexpr uint32_t IO_QSPI_OUTOVER_NORMAL = 0;
constexpr uint32_t IO_QSPI_OUTOVER_LOW = 2;
constexpr uint32_t IO_QSPI_OUTOVER_HIGH = 3;

}  // namespace chip
