// The SPI blocks' registers (ARM PrimeCell PL022 synchronous serial ports SPI0 and SPI1), named
// as the register map names them. Their clock SSPCLK is clk_peri, which the core runs from clk_sys.
#pragma once
#include <stdint.h>

namespace chip {

constexpr uint32_t SPI0_BASE = 0x4003c000;
constexpr uint32_t SPI_SSPCR0 = 0x000;
constexpr uint32_t SPI_SSPCR1 = 0x004;
constexpr uint32_t SPI_SSPDR = 0x008;
constexpr uint32_t SPI_SSPSR = 0x00c;
constexpr uint32_t SPI_SSPCPSR = 0x010;
constexpr uint32_t SPI_SSPIMSC = 0x014;
constexpr uint32_t SPI_SSPRIS = 0x018;
constexpr uint32_t SPI_SSPICR = 0x020;
constexpr uint32_t SPI_SSPDMACR = 0x024;

// SSPCR0: bit rate clk_peri / (CPSDVSR x (1 + SCR)); SPO the clock's idle level; SPH 1 samples
// on the second edge of each bit; FRF 0 is the Motorola SPI format; DSS is the frame size - 1.
constexpr uint32_t SPI_SSPCR0_SCR_LSB = 8;
constexpr uint32_t SPI_SSPCR0_SPH = 1u << 7;
constexpr uint32_t SPI_SSPCR0_SPO = 1u << 6;
constexpr uint32_t SPI_SSPCR0_FRF_LSB = 4;
constexpr uint32_t SPI_SSPCR0_FRF_MOTOROLA = 0;
constexpr uint32_t SPI_SSPCR0_DSS_LSB = 0;
constexpr uint32_t SPI_SSPCR0_DSS_8BIT = 7;
// SSPCR1: MS 0 is master (changed only while SSE is 0); LBM loops the transmitter to the receiver.
constexpr uint32_t SPI_SSPCR1_SOD = 1u << 3;
constexpr uint32_t SPI_SSPCR1_MS = 1u << 2;
constexpr uint32_t SPI_SSPCR1_SSE = 1u << 1;
constexpr uint32_t SPI_SSPCR1_LBM = 1u << 0;
// SSPSR: both FIFOs are 8 frames deep.
constexpr uint32_t SPI_SSPSR_BSY = 1u << 4;
constexpr uint32_t SPI_SSPSR_RFF = 1u << 3;
constexpr uint32_t SPI_SSPSR_RNE = 1u << 2;
constexpr uint32_t SPI_SSPSR_TNF = 1u << 1;
constexpr uint32_t SPI_SSPSR_TFE = 1u << 0;
constexpr uint32_t kSpiFifoDepth = 8;
// SSPRIS / SSPICR: the receive overrun (a frame arrived with the receive FIFO full, and was lost).
constexpr uint32_t SPI_SSPRIS_RORRIS = 1u << 0;
constexpr uint32_t SPI_SSPICR_RORIC = 1u << 0;

constexpr uint32_t spi0_reg(uint32_t offset) { return SPI0_BASE + offset; }

// RESETS_RESET / RESET_DONE bit of SPI0.
constexpr uint32_t RESETS_SPI0 = 1u << 16;
// IO_BANK0 GPIOx_CTRL FUNCSEL 1: spi0_sclk on GPIO 2, spi0_tx on GPIO 3, spi0_rx on GPIO 4.
constexpr uint32_t IO_BANK0_GPIO_CTRL_FUNCSEL_SPI = 1;

}  // namespace chip
