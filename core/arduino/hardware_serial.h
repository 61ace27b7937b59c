// Serial1: the board's UART (TX on D6 / GPIO 0, RX on D7 / GPIO 1), as Arduino sketches know a
// hardware serial port: a Stream for what arrives, a Print for what it sends. Buffering and
// timing are the driver's (drivers/uart.h): receive by interrupt into a 128-byte ring, transmit
// through the 32-byte FIFO and a 128-byte ring.
//
// begin() with a rate the UART cannot make (0, above about 12.5 Mbaud, below 191 baud) or an
// unknown config leaves the port closed: `if (Serial1)` is false, writes return 0 and send
// nothing, reads find nothing. Before begin() and after end() the port is closed the same way.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "arduino/stream.h"

// Frame formats: data bits, parity (N none, E even, O odd), stop bits.
#define SERIAL_5N1 0x00
#define SERIAL_6N1 0x01
#define SERIAL_7N1 0x02
#define SERIAL_8N1 0x03
#define SERIAL_5N2 0x04
#define SERIAL_6N2 0x05
#define SERIAL_7N2 0x06
#define SERIAL_8N2 0x07
#define SERIAL_5E1 0x08
#define SERIAL_6E1 0x09
#define SERIAL_7E1 0x0a
#define SERIAL_8E1 0x0b
#define SERIAL_5E2 0x0c
#define SERIAL_6E2 0x0d
#define SERIAL_7E2 0x0e
#define SERIAL_8E2 0x0f
#define SERIAL_5O1 0x10
#define SERIAL_6O1 0x11
#define SERIAL_7O1 0x12
#define SERIAL_8O1 0x13
#define SERIAL_5O2 0x14
#define SERIAL_6O2 0x15
#define SERIAL_7O2 0x16
#define SERIAL_8O2 0x17

class HardwareSerial : public Stream {
 public:
  constexpr HardwareSerial() = default;

  void begin(unsigned long baud) { begin(baud, SERIAL_8N1); }
  void begin(unsigned long baud, uint16_t config);
  // Sends what is buffered, then closes the port and lets its pins go.
  void end();

  int available() override;
  int peek() override;
  int read() override;
  int availableForWrite() override;
  // Waits until the last stop bit of everything written has left the pin.
  void flush() override;

  size_t write(uint8_t c) override { return write(&c, 1); }
  // Waits while the transmit ring is full (also with interrupts off or in an interrupt handler);
  // never drops a byte of an open port.
  size_t write(const uint8_t* buffer, size_t size) override;
  using Print::write;

  // True while the port is open (begin() took its rate and config).
  explicit operator bool();
};

extern HardwareSerial Serial1;
