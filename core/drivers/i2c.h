// An I2C bus master on one of the chip's I2C blocks (DW_apb_i2c), polled: each transfer waits
// for its own end. 7-bit addresses only.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace core {

// What a transfer came to; the numbers are those Arduino's endTransmission returns.
enum class I2cStatus : uint8_t {
  kOk = 0,
  kAddressNack = 2,  // no device answered its address
  kDataNack = 3,     // the device refused a byte written to it
  kOther = 4,        // another error: arbitration lost, a bus that will not come free
  kTimeout = 5,      // the bus made no progress for the time-out
};

class I2cMaster {
 public:
  // `block` 0 or 1; `sda` and `scl` pins of that block's function F3.
  constexpr I2cMaster(uint8_t block, uint8_t sda, uint8_t scl) : block_(block), sda_(sda), scl_(scl) {}

  // Takes the block out of reset and the pins (pulled up): a master at the rate set_clock gave,
  // 100 kHz if none (see i2c_timing).
  void begin();
  // A new bus rate, for the next transfer; before begin, remembered for it.
  void set_clock(uint32_t hz);
  // The block back in reset, the pins plain inputs.
  void end();

  // Writes `length` bytes to `address`, then a STOP if `stop`; otherwise the bus stays held
  // (SCL low) for a repeated START to the same device. `timeout_us` bounds each wait for the
  // bus to make progress (0: none). A length of 0 probes the address with a one-byte read: the
  // controller cannot send an address alone.
  I2cStatus write(uint8_t address, const uint8_t* data, size_t length, bool stop, uint32_t timeout_us);
  // Reads `length` bytes (1 or more) from `address` into `data`; `*got` is how many came.
  I2cStatus read(uint8_t address, uint8_t* data, size_t length, bool stop, uint32_t timeout_us, size_t* got);

  // After a time-out, with `recover_bus`: the block reset and set up again, and a device still
  // holding SDA low clocked free (nine SCL pulses, then a STOP). Without it, the transfer is only
  // aborted, and the block reset only if it will not stop. Either way the next transfer can
  // start; each also clocks SDA free first if a device holds it.
  void recover(bool recover_bus);

 private:
  uint32_t base() const;
  uint32_t reset_bit() const;
  void configure();
  bool abort();
  bool disable();
  bool start(uint8_t address);
  I2cStatus finish(bool stop, uint32_t timeout_us, uint32_t progress_at);
  void clock_out_bus();

  uint8_t block_;
  uint8_t sda_;
  uint8_t scl_;
  bool started_ = false;
  bool held_ = false;  // the last transfer ended without a STOP: the bus is ours, SCL low
  uint8_t target_ = 0xff;
  uint32_t hz_ = 100000;
};

}  // namespace core
