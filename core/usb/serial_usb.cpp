#include "usb/serial_usb.h"

#include "chip/rp2040.h"
#include "drivers/timebase.h"
#include "usb/usb_stack.h"

SerialUSB Serial;

namespace {

constexpr uint32_t kWriteTimeoutUs = 1000000;

// The last moment a write (or a flush) made progress: one deadline for all of them. On the
// microsecond counter, which runs on whether or not the tick's interrupt can be taken.
uint32_t g_last_progress_us;

bool timed_out() { return core::time_us() - g_last_progress_us >= kWriteTimeoutUs; }

// Hands `size` bytes to the port, waiting for room while the host keeps reading; with `drain`,
// then waits until the host has taken everything. Returns how many bytes went in.
size_t transfer(const uint8_t* buffer, size_t size, bool drain) {
  usb::CdcAcm& port = usb::serial_port();
  size_t done = 0;
  size_t last_pending = 0;
  for (bool first = true;; first = false) {
    uint32_t masked = chip::irq_save();
    if (!port.port_open()) {
      chip::irq_restore(masked);
      break;  // nobody is listening: dropped
    }
    size_t n = port.write(buffer + done, size - done);
    size_t pending = port.tx_pending();
    if (n || (!first && pending < last_pending)) g_last_progress_us = core::time_us();
    last_pending = pending;
    done += n;
    if ((done == size && (!drain || pending == 0)) || timed_out()) {
      chip::irq_restore(masked);
      break;  // done, or the host stopped reading: the rest is dropped
    }
    usb::wait_and_unmask(masked);
  }
  return done;
}

}  // namespace

size_t SerialUSB::write(const uint8_t* buffer, size_t size) { return transfer(buffer, size, false); }

void SerialUSB::flush() { transfer(nullptr, 0, true); }

int SerialUSB::available() {
  uint32_t masked = chip::irq_save();
  int n = static_cast<int>(usb::serial_port().available());
  chip::irq_restore(masked);
  return n;
}

int SerialUSB::peek() {
  uint32_t masked = chip::irq_save();
  int c = usb::serial_port().peek();
  chip::irq_restore(masked);
  return c;
}

int SerialUSB::read() {
  uint32_t masked = chip::irq_save();
  int c = usb::serial_port().read();
  chip::irq_restore(masked);
  return c;
}

int SerialUSB::availableForWrite() {
  uint32_t masked = chip::irq_save();
  int n = static_cast<int>(usb::serial_port().write_room());
  chip::irq_restore(masked);
  return n;
}

SerialUSB::operator bool() {
  uint32_t masked = chip::irq_save();
  bool open = usb::serial_port().port_open();
  chip::irq_restore(masked);
  return open;
}
