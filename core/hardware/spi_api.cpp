// The chip API's SPI: the block's registers, with the core's divisor search.
#include "hardware/spi.h"

#include "chip/resets.h"
#include "drivers/spi_format.h"
#include "hardware/clocks.h"
#include "hardware/structs/resets.h"

namespace {

// The receive FIFO's depth: never more frames in flight than it holds, so it cannot overrun.
constexpr size_t kFifoDepth = 8;

uint32_t reset_bit(spi_inst_t* spi) {
  return spi_get_index(spi) ? RESETS_RESET_SPI1_BITS : RESETS_RESET_SPI0_BITS;
}

// Frames out of `src` (or `fill`), answers into `dst` (or dropped), `len` of them.
template <typename T>
int transfer(spi_inst_t* spi, const T* src, T fill, T* dst, size_t len) {
  spi_hw_t* hw = spi_get_hw(spi);
  size_t sent = 0;
  size_t received = 0;
  while (received < len) {
    uint32_t sr = hw->sr;
    if (sent < len && (sr & SPI_SSPSR_TNF_BITS) && sent - received < kFifoDepth) {
      hw->dr = src ? src[sent] : fill;
      ++sent;
    }
    if (sr & SPI_SSPSR_RNE_BITS) {
      T frame = static_cast<T>(hw->dr);
      if (dst) dst[received] = frame;
      ++received;
    }
  }
  // The last answer is in before its frame has ended on the pins.
  while (hw->sr & SPI_SSPSR_BSY_BITS) tight_loop_contents();
  return static_cast<int>(len);
}

}  // namespace

extern "C" {

uint spi_set_baudrate(spi_inst_t* spi, uint baudrate) {
  uint32_t clk = clock_get_hz(clk_peri);
  core::SpiDivisors d = core::spi_divisors(clk, baudrate);
  spi_hw_t* hw = spi_get_hw(spi);
  hw->cpsr = d.cpsdvsr;
  hw_write_masked(&hw->cr0, d.scr << SPI_SSPCR0_SCR_LSB, SPI_SSPCR0_SCR_BITS);
  return core::spi_rate_hz(clk, d);
}

uint spi_get_baudrate(const spi_inst_t* spi) {
  const spi_hw_t* hw = spi_get_const_hw(spi);
  core::SpiDivisors d{hw->cpsr & SPI_SSPCPSR_CPSDVSR_BITS, (hw->cr0 & SPI_SSPCR0_SCR_BITS) >> SPI_SSPCR0_SCR_LSB};
  return d.cpsdvsr ? core::spi_rate_hz(clock_get_hz(clk_peri), d) : 0;
}

void spi_set_format(spi_inst_t* spi, uint data_bits, spi_cpol_t cpol, spi_cpha_t cpha, spi_order_t order) {
  valid_params_if(SPI, data_bits >= 4 && data_bits <= 16);
  valid_params_if(SPI, order == SPI_MSB_FIRST);
  spi_hw_t* hw = spi_get_hw(spi);
  uint32_t enabled = hw->cr1 & SPI_SSPCR1_SSE_BITS;
  hw_clear_bits(&hw->cr1, SPI_SSPCR1_SSE_BITS);
  hw_write_masked(&hw->cr0,
                  ((data_bits - 1) << SPI_SSPCR0_DSS_LSB) | (static_cast<uint32_t>(cpol) << SPI_SSPCR0_SPO_LSB) |
                      (static_cast<uint32_t>(cpha) << SPI_SSPCR0_SPH_LSB),
                  SPI_SSPCR0_DSS_BITS | SPI_SSPCR0_SPO_BITS | SPI_SSPCR0_SPH_BITS);
  hw_set_bits(&hw->cr1, enabled);
}

void spi_set_slave(spi_inst_t* spi, bool slave) {
  spi_hw_t* hw = spi_get_hw(spi);
  uint32_t enabled = hw->cr1 & SPI_SSPCR1_SSE_BITS;
  hw_clear_bits(&hw->cr1, SPI_SSPCR1_SSE_BITS);
  hw_write_masked(&hw->cr1, slave ? SPI_SSPCR1_MS_BITS : 0u, SPI_SSPCR1_MS_BITS);
  hw_set_bits(&hw->cr1, enabled);
}

uint spi_init(spi_inst_t* spi, uint baudrate) {
  chip::reset(reset_bit(spi));
  chip::unreset(reset_bit(spi));
  // The format first: SSPCR0 comes out of reset with DSS 0, a reserved frame size, which the
  // divisor's write (SCR shares the register) would otherwise keep.
  spi_set_format(spi, 8, SPI_CPOL_0, SPI_CPHA_0, SPI_MSB_FIRST);
  uint set = spi_set_baudrate(spi, baudrate);
  spi_hw_t* hw = spi_get_hw(spi);
  hw->dmacr = SPI_SSPDMACR_TXDMAE_BITS | SPI_SSPDMACR_RXDMAE_BITS;
  hw_set_bits(&hw->cr1, SPI_SSPCR1_SSE_BITS);
  return set;
}

void spi_deinit(spi_inst_t* spi) {
  spi_hw_t* hw = spi_get_hw(spi);
  hw_clear_bits(&hw->cr1, SPI_SSPCR1_SSE_BITS);
  hw->dmacr = 0;
  chip::reset(reset_bit(spi));
}

int spi_write_read_blocking(spi_inst_t* spi, const uint8_t* src, uint8_t* dst, size_t len) {
  return transfer<uint8_t>(spi, src, 0, dst, len);
}

int spi_write_blocking(spi_inst_t* spi, const uint8_t* src, size_t len) {
  return transfer<uint8_t>(spi, src, 0, nullptr, len);
}

int spi_read_blocking(spi_inst_t* spi, uint8_t repeated_tx_data, uint8_t* dst, size_t len) {
  return transfer<uint8_t>(spi, nullptr, repeated_tx_data, dst, len);
}

int spi_write16_read16_blocking(spi_inst_t* spi, const uint16_t* src, uint16_t* dst, size_t len) {
  return transfer<uint16_t>(spi, src, 0, dst, len);
}

int spi_write16_blocking(spi_inst_t* spi, const uint16_t* src, size_t len) {
  return transfer<uint16_t>(spi, src, 0, nullptr, len);
}

int spi_read16_blocking(spi_inst_t* spi, uint16_t repeated_tx_data, uint16_t* dst, size_t len) {
  return transfer<uint16_t>(spi, nullptr, repeated_tx_data, dst, len);
}

}  // extern "C"
