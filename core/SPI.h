// SPI: the board's SPI bus as a master (SCK D8 = GPIO 2, MOSI D10 = GPIO 3, MISO D9 = GPIO 4),
// on the chip's SPI0. The chip select is any pin the sketch drives itself (PIN_SPI_SS is D7).
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "Arduino.h"

// Libraries look for this before they use transactions.
#define SPI_HAS_TRANSACTION 1

// The mode's number: CPOL (the clock's idle level) is bit 1, CPHA (1: data sampled on the
// second edge of each bit) bit 0.
constexpr uint8_t SPI_MODE0 = 0;
constexpr uint8_t SPI_MODE1 = 1;
constexpr uint8_t SPI_MODE2 = 2;
constexpr uint8_t SPI_MODE3 = 3;

// A transaction's clock in Hz, bit order and mode. The clock runs at the fastest rate not
// above the one asked for that the chip's divisors make from its 200 MHz peripheral clock
// (200 MHz / an even number, e.g. 3 MHz gives 2.94 MHz); above 100 MHz it is 100 MHz, below
// about 3.1 kHz (0 included) about 3.1 kHz. Any bit order but LSBFIRST is MSBFIRST; a mode
// other than SPI_MODE0..3 is SPI_MODE0. The default: 4 MHz, MSBFIRST, SPI_MODE0.
class SPISettings {
 public:
  constexpr SPISettings() : SPISettings(4000000, MSBFIRST, SPI_MODE0) {}
  constexpr SPISettings(uint32_t clock, uint8_t bitOrder, uint8_t dataMode)
      : clock_(clock), lsb_first_(bitOrder == LSBFIRST), mode_(dataMode <= SPI_MODE3 ? dataMode : SPI_MODE0) {}

 private:
  friend class SPIClass;
  uint32_t clock_;
  bool lsb_first_;
  uint8_t mode_;
};

class SPIClass {
 public:
  constexpr SPIClass() = default;

  // Gives the three pins to the bus, in the last transaction's settings (the default ones at
  // first); end() gives them back as plain inputs once the last frame is out.
  void begin();
  void end();
  // Takes the settings for the transfers that follow; endTransaction() keeps them.
  void beginTransaction(SPISettings settings);
  void endTransaction() {}

  // Each sends its data and returns (or puts in place of it) what came back at the same time,
  // and returns when the last clock edge has passed. Before begin() (or after end()) nothing is
  // sent and 0 comes back (the buffer is left as it was). transfer16 is two 8-bit frames, the
  // word's high byte first (MSBFIRST) or its low byte first with every bit reversed (LSBFIRST):
  // either way the word's 16 bits in order on the pins.
  uint8_t transfer(uint8_t data);
  uint16_t transfer16(uint16_t data);
  void transfer(void* buf, size_t count);

 private:
  void apply();

  SPISettings settings_;
  uint32_t divisor_clock_ = 0;  // the clock the divisors below were found for (0: none yet)
  uint8_t cpsdvsr_ = 0;
  uint8_t scr_ = 0;
  bool begun_ = false;
};

extern SPIClass SPI;
