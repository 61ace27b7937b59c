// SPI0 as a bus master on the board's SPI pins (SCK GPIO 2, TX GPIO 3, RX GPIO 4), in 8-bit
// Motorola SPI frames. The chip select is the caller's own pin.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "drivers/spi_format.h"

namespace core {

// SPI0 out of reset, enabled as master with `divisors` and `mode` (0..3: CPOL is bit 1, CPHA
// bit 0), and the three pins given to it.
void spi_open(const SpiDivisors& divisors, uint32_t mode);
// A new clock or mode, between transfers.
void spi_set_format(const SpiDivisors& divisors, uint32_t mode);
// Sends `count` bytes from `data` and puts the bytes received in their place; with `lsb_first`
// each byte's least significant bit goes first (and comes first). Frames follow each other
// while there are bytes to send, never more in flight than the receive FIFO holds, and it
// returns when the last frame has ended on the pins.
void spi_transfer(uint8_t* data, size_t count, bool lsb_first);
// Waits for the bus to be idle, stops SPI0 and gives the pins back as plain inputs.
void spi_close();

}  // namespace core
