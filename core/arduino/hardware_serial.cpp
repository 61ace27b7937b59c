#include "arduino/hardware_serial.h"

#include "drivers/uart.h"

HardwareSerial Serial1;

void HardwareSerial::begin(unsigned long baud, uint16_t config) {
  // SERIAL_xPy: data bits - 5 in bits 1..0, two stop bits in bit 2, parity in bits 4..3.
  uint32_t parity = (config >> 3) & 3;
  core::UartFrame frame{static_cast<uint8_t>(5 + (config & 3)), static_cast<core::UartParity>(parity),
                        static_cast<uint8_t>(config & 4 ? 2 : 1)};
  if (config > SERIAL_8O2) frame.data_bits = 0;  // refused by the driver
  core::uart_begin(static_cast<uint32_t>(baud), frame);
}

void HardwareSerial::end() { core::uart_end(); }

int HardwareSerial::available() { return static_cast<int>(core::uart_available()); }
int HardwareSerial::peek() { return core::uart_peek(); }
int HardwareSerial::read() { return core::uart_read(); }
int HardwareSerial::availableForWrite() { return static_cast<int>(core::uart_write_room()); }
void HardwareSerial::flush() { core::uart_flush(); }
size_t HardwareSerial::write(const uint8_t* buffer, size_t size) { return core::uart_write(buffer, size); }
HardwareSerial::operator bool() { return core::uart_running(); }
