#include "Wire.h"

#include "board/board.h"

TwoWire Wire(1, board::kWireSdaPin, board::kWireSclPin);

void TwoWire::begin() { bus_.begin(); }

void TwoWire::end() { bus_.end(); }

void TwoWire::setClock(uint32_t hz) { bus_.set_clock(hz); }

void TwoWire::beginTransmission(int address) {
  // An address beyond 7 bits fails in endTransmission, before the bus is touched.
  tx_address_ = address >= 0 && address <= 0x7f ? address : 0xff;
  tx_length_ = 0;
  tx_overflow_ = false;
  transmitting_ = true;
}

size_t TwoWire::write(uint8_t byte) { return write(&byte, 1); }

size_t TwoWire::write(const uint8_t* data, size_t length) {
  if (!transmitting_) return 0;
  size_t n = 0;
  for (; n < length; ++n) {
    if (tx_length_ == BUFFER_LENGTH) {
      tx_overflow_ = true;
      break;
    }
    tx_[tx_length_++] = data[n];
  }
  return n;
}

uint8_t TwoWire::timed_out(core::I2cStatus status) {
  if (status == core::I2cStatus::kTimeout) {
    timed_out_ = true;
    bus_.recover(reset_on_timeout_);
  }
  return static_cast<uint8_t>(status);
}

uint8_t TwoWire::endTransmission(bool sendStop) {
  if (!transmitting_) return static_cast<uint8_t>(core::I2cStatus::kOther);
  transmitting_ = false;
  if (tx_overflow_) return 1;
  return timed_out(bus_.write(tx_address_, tx_, tx_length_, sendStop, timeout_us_));
}

uint8_t TwoWire::requestFrom(int address, int quantity, int sendStop) {
  rx_length_ = 0;
  rx_index_ = 0;
  if (quantity <= 0 || address < 0 || address > 0x7f) return 0;
  if (quantity > BUFFER_LENGTH) quantity = BUFFER_LENGTH;
  size_t got = 0;
  timed_out(bus_.read(address, rx_, quantity, sendStop, timeout_us_, &got));
  rx_length_ = got;
  return got;
}

int TwoWire::available() { return rx_length_ - rx_index_; }

int TwoWire::read() { return rx_index_ < rx_length_ ? rx_[rx_index_++] : -1; }

int TwoWire::peek() { return rx_index_ < rx_length_ ? rx_[rx_index_] : -1; }

void TwoWire::setWireTimeout(uint32_t timeout_us, bool reset_with_timeout) {
  timeout_us_ = timeout_us;
  reset_on_timeout_ = reset_with_timeout;
  timed_out_ = false;
}
