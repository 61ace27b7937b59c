// Arduino's SPI, on the core's SPI0 driver.
#include "SPI.h"

#include "chip/clocks.h"
#include "drivers/spi.h"

SPIClass SPI;

void SPIClass::apply() {
  // The divisors are searched for once for each new clock (up to 127 prescalers to try).
  if (divisor_clock_ != settings_.clock_ || !cpsdvsr_) {
    core::SpiDivisors d = core::spi_divisors(chip::clk_sys_hz(), settings_.clock_);
    cpsdvsr_ = static_cast<uint8_t>(d.cpsdvsr);
    scr_ = static_cast<uint8_t>(d.scr);
    divisor_clock_ = settings_.clock_;
  }
  core::SpiDivisors d{cpsdvsr_, scr_};
  if (begun_) {
    core::spi_set_format(d, settings_.mode_);
  } else {
    core::spi_open(d, settings_.mode_);
    begun_ = true;
  }
}

void SPIClass::begin() {
  begun_ = false;
  apply();
}

void SPIClass::end() {
  if (!begun_) return;
  core::spi_close();
  begun_ = false;
}

void SPIClass::beginTransaction(SPISettings settings) {
  settings_ = settings;
  if (begun_) apply();
}

void SPIClass::transfer(void* buf, size_t count) {
  if (begun_) core::spi_transfer(static_cast<uint8_t*>(buf), count, settings_.lsb_first_);
}

uint8_t SPIClass::transfer(uint8_t data) {
  if (!begun_) return 0;
  transfer(&data, 1);
  return data;
}

uint16_t SPIClass::transfer16(uint16_t data) {
  if (!begun_) return 0;
  bool lsb = settings_.lsb_first_;
  uint8_t bytes[2] = {static_cast<uint8_t>(lsb ? data : data >> 8), static_cast<uint8_t>(lsb ? data >> 8 : data)};
  transfer(bytes, 2);
  return lsb ? static_cast<uint16_t>(bytes[1] << 8 | bytes[0]) : static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
}
