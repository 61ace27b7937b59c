// Wire: the board's I2C bus as Arduino sketches know it, master only, on SDA GPIO 6 (D4) and
// SCL GPIO 7 (D5) through the chip's I2C1. The bus needs its pull-up resistors (a few kohm to
// 3V3, as most device boards carry); the pads' own pull-ups only keep an unwired bus idle.
//
// Return values of endTransmission: 0 done, 1 more bytes written than the buffer holds (nothing
// sent), 2 no device answered the address, 3 the device refused a data byte, 4 another error
// (Wire not begun, an address beyond 7 bits, arbitration lost), 5 time-out. requestFrom returns
// the bytes read: all asked for (up to BUFFER_LENGTH), or 0 on any error.
//
// Time-out: a transfer ends with 5 (or requestFrom with 0) when the bus makes no progress for
// 25 ms (setWireTimeout changes it; 0 waits for ever, as the reference has it), and sets the flag
// getWireTimeoutFlag reads. The transfer is then aborted so that the next can start; with
// reset_with_timeout (the default until setWireTimeout says otherwise) the I2C block is reset
// too. A device found holding SDA low before a transfer (its byte cut short) is clocked free
// with nine SCL pulses and a STOP.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "arduino/stream.h"
#include "drivers/i2c.h"

#define BUFFER_LENGTH 32
#define WIRE_HAS_TIMEOUT 1

class TwoWire : public Stream {
 public:
  constexpr TwoWire(uint8_t block, uint8_t sda, uint8_t scl) : bus_(block, sda, scl) {}

  // Master at 100 kHz, or the rate setClock gave before.
  void begin();
  void end();
  // 10 kHz to 1 MHz (100 kHz standard mode, 400 kHz fast mode, 1 MHz fast mode plus); slower or
  // faster asks get the nearest end. The bus never runs faster than asked.
  void setClock(uint32_t hz);

  // Collects bytes for `address` (0..127) until endTransmission sends them; at most
  // BUFFER_LENGTH, further writes return 0.
  void beginTransmission(int address);
  // Sends the collected bytes, then a STOP unless `sendStop` is false: the bus then stays held
  // for a repeated START to the same device (a register address before requestFrom, say).
  // With no bytes collected, the address alone is tried (as a one-byte read): a bus scan.
  uint8_t endTransmission(bool sendStop = true);
  // Reads `quantity` bytes (at most BUFFER_LENGTH) from `address` into the buffer that
  // available, read and peek take from.
  uint8_t requestFrom(int address, int quantity, int sendStop = true);

  size_t write(uint8_t byte) override;
  size_t write(const uint8_t* data, size_t length) override;
  // Numbers are written as a byte (their low eight bits), so that write(0) is the byte 0.
  size_t write(int n) { return write(static_cast<uint8_t>(n)); }
  size_t write(unsigned int n) { return write(static_cast<uint8_t>(n)); }
  size_t write(long n) { return write(static_cast<uint8_t>(n)); }
  size_t write(unsigned long n) { return write(static_cast<uint8_t>(n)); }
  using Print::write;
  int available() override;
  int read() override;
  int peek() override;
  void flush() override {}

  void setWireTimeout(uint32_t timeout_us = 25000, bool reset_with_timeout = false);
  bool getWireTimeoutFlag() const { return timed_out_; }
  void clearWireTimeoutFlag() { timed_out_ = false; }

 private:
  uint8_t timed_out(core::I2cStatus status);

  core::I2cMaster bus_;
  uint8_t tx_[BUFFER_LENGTH] = {};
  uint8_t rx_[BUFFER_LENGTH] = {};
  uint8_t tx_address_ = 0;
  uint8_t tx_length_ = 0;
  uint8_t rx_length_ = 0;
  uint8_t rx_index_ = 0;
  bool transmitting_ = false;
  bool tx_overflow_ = false;
  bool timed_out_ = false;
  bool reset_on_timeout_ = true;
  uint32_t timeout_us_ = 25000;
};

extern TwoWire Wire;
