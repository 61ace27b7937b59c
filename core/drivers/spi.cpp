#include "drivers/spi.h"

#include "board/board.h"
#include "chip/resets.h"
#include "chip/rp2040.h"
#include "chip/spi_regs.h"
#include "drivers/gpio.h"

using namespace chip;

namespace core {
namespace {

constexpr uint8_t kPins[] = {board::kSpiSckPin, board::kSpiMosiPin, board::kSpiMisoPin};

// SSPCR0 for 8-bit Motorola frames: SPO is the mode's CPOL (bit 1), SPH its CPHA (bit 0).
uint32_t cr0(const SpiDivisors& d, uint32_t mode) {
  return d.scr << SPI_SSPCR0_SCR_LSB | (mode & 2 ? SPI_SSPCR0_SPO : 0) | (mode & 1 ? SPI_SSPCR0_SPH : 0) |
         SPI_SSPCR0_FRF_MOTOROLA << SPI_SSPCR0_FRF_LSB | SPI_SSPCR0_DSS_8BIT << SPI_SSPCR0_DSS_LSB;
}

void wait_idle() {
  while (reg(spi0_reg(SPI_SSPSR)) & SPI_SSPSR_BSY) {
  }
}

}  // namespace

void spi_set_format(const SpiDivisors& divisors, uint32_t mode) {
  uint32_t value = cr0(divisors, mode);
  if (reg(spi0_reg(SPI_SSPCR0)) == value && reg(spi0_reg(SPI_SSPCPSR)) == divisors.cpsdvsr) return;
  // The format is changed with the port disabled, so no frame starts half set up.
  wait_idle();
  reg(spi0_reg(SPI_SSPCR1)) = 0;
  reg(spi0_reg(SPI_SSPCPSR)) = divisors.cpsdvsr;
  reg(spi0_reg(SPI_SSPCR0)) = value;
  // Enabled again here, not at the next transfer: a disabled block's SCK need not be at SPO, and
  // it must be at the new CPOL before the caller selects a part.
  reg(spi0_reg(SPI_SSPCR1)) = SPI_SSPCR1_SSE;  // MS 0: master
}

void spi_open(const SpiDivisors& divisors, uint32_t mode) {
  reset(RESETS_SPI0);
  unreset(RESETS_SPI0);
  spi_set_format(divisors, mode);
  for (uint8_t pin : kPins) gpio_set_function(pin, IO_BANK0_GPIO_CTRL_FUNCSEL_SPI);
}

void spi_transfer(uint8_t* data, size_t count, bool lsb_first) {
  size_t sent = 0;
  size_t received = 0;
  while (received < count) {
    uint32_t sr = reg(spi0_reg(SPI_SSPSR));
    // A frame is sent only while the receive FIFO has room for its answer and every frame
    // before it, so the receiver never overruns.
    if (sent < count && (sr & SPI_SSPSR_TNF) && sent - received < kSpiFifoDepth) {
      uint8_t b = data[sent++];
      reg(spi0_reg(SPI_SSPDR)) = lsb_first ? spi_reverse_bits(b) : b;
    }
    if (sr & SPI_SSPSR_RNE) {
      uint8_t b = static_cast<uint8_t>(reg(spi0_reg(SPI_SSPDR)));
      data[received++] = lsb_first ? spi_reverse_bits(b) : b;
    }
  }
  // The last byte is in before its frame has ended on the pins (SSPSR.BSY).
  wait_idle();
}

void spi_close() {
  wait_idle();
  reg(spi0_reg(SPI_SSPCR1)) = 0;
  for (uint8_t pin : kPins) gpio_make_input(pin, Pull::kNone);
  reset(RESETS_SPI0);
}

}  // namespace core
