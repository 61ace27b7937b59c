// Slot timings in microseconds, within the DS18B20's windows (its datasheet, 1-Wire signaling):
// reset low at least 480, presence sampled inside the device's 60..240 pulse that starts 15..60
// after the release; a write-1 slot low 1..15, a write-0 slot low 60..120, every slot at least
// 60 long with 1 of recovery; a read slot low at least 1, sampled within 15 of its start. The
// parts that a late interrupt would push out of their window run with interrupts masked.
#include "TinyOneWire.h"

namespace {
constexpr unsigned kResetLowUs = 480;
constexpr unsigned kPresenceSampleUs = 70;
constexpr unsigned kResetRestUs = 410;
constexpr unsigned kWrite1LowUs = 6;
constexpr unsigned kWrite1RestUs = 64;
constexpr unsigned kWrite0LowUs = 60;
constexpr unsigned kWrite0RestUs = 10;
constexpr unsigned kReadLowUs = 3;
constexpr unsigned kReadSampleUs = 9;
constexpr unsigned kReadRestUs = 53;
}  // namespace

void TinyOneWire::low() {
  digitalWrite(pin_, LOW);
  pinMode(pin_, OUTPUT);
}

void TinyOneWire::release() { pinMode(pin_, INPUT); }

bool TinyOneWire::reset() {
  low();
  delayMicroseconds(kResetLowUs);  // longer does no harm
  noInterrupts();
  release();
  delayMicroseconds(kPresenceSampleUs);
  bool present = digitalRead(pin_) == LOW;
  interrupts();
  delayMicroseconds(kResetRestUs);
  return present;
}

void TinyOneWire::write_bit(bool bit) {
  noInterrupts();
  low();
  delayMicroseconds(bit ? kWrite1LowUs : kWrite0LowUs);
  release();
  interrupts();
  delayMicroseconds(bit ? kWrite1RestUs : kWrite0RestUs);
}

bool TinyOneWire::read_bit() {
  noInterrupts();
  low();
  delayMicroseconds(kReadLowUs);
  release();
  delayMicroseconds(kReadSampleUs);
  bool bit = digitalRead(pin_) == HIGH;
  interrupts();
  delayMicroseconds(kReadRestUs);
  return bit;
}

void TinyOneWire::write(uint8_t byte) {
  for (int i = 0; i < 8; i++) write_bit(byte >> i & 1);
}

uint8_t TinyOneWire::read() {
  uint8_t byte = 0;
  for (int i = 0; i < 8; i++) byte |= read_bit() << i;
  return byte;
}
