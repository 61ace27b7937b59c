#include "drivers/i2c.h"

#include <initializer_list>

#include "chip/clocks.h"
#include "chip/i2c_regs.h"
#include "chip/resets.h"
#include "chip/rp2040.h"
#include "drivers/gpio.h"
#include "drivers/i2c_timing.h"
#include "drivers/timebase.h"

using namespace chip;

namespace core {
namespace {

// Disabling, or an ABORT, waits for the byte under way to end: nine clocks and a STOP; twice
// that is given.
constexpr uint32_t kByteEndBits = 20;
// The bit-banged recovery clock: 100 kHz, which every device takes.
constexpr uint32_t kRecoveryHalfPeriodNs = 5000;
constexpr uint32_t kRecoveryClocks = 9;

bool elapsed(uint32_t since, uint32_t us) { return us && time_us() - since >= us; }

uint32_t byte_end_us(uint32_t hz) { return kByteEndBits * 1000000 / (hz < kI2cMinHz ? kI2cMinHz : hz) + 1; }

// Open drain as GPIO: the line driven low, or let go to its pull-ups; never driven high.
void line_low(uint32_t pin, bool low) { reg(low ? SIO_GPIO_OE_SET : SIO_GPIO_OE_CLR) = 1u << pin; }

void pull_up(uint32_t pin) { reg(pads_bank0_gpio(pin)) = reg(pads_bank0_gpio(pin)) | PADS_BANK0_GPIO_PUE; }

}  // namespace

uint32_t I2cMaster::base() const { return block_ ? I2C1_BASE : I2C0_BASE; }
uint32_t I2cMaster::reset_bit() const { return block_ ? RESETS_I2C1 : RESETS_I2C0; }

void I2cMaster::begin() {
  reset(reset_bit());
  unreset(reset_bit());
  configure();
  // The pads' own pull-ups keep an unwired bus idle (a missing device then answers with a NACK);
  // at 50..80 kohm they are far too weak to set the rise time, which the bus's own pull-ups do.
  for (uint32_t pin : {uint32_t{sda_}, uint32_t{scl_}}) {
    gpio_set_function(pin, IO_BANK0_GPIO_CTRL_FUNCSEL_I2C);
    pull_up(pin);
  }
  held_ = false;
  target_ = 0xff;
  started_ = true;
}

void I2cMaster::set_clock(uint32_t hz) {
  hz_ = hz;
  if (!started_) return;
  // The counts are written only while the block is disabled; the next transfer enables it.
  disable();
  held_ = false;
  target_ = 0xff;
  configure();
}

void I2cMaster::end() {
  if (!started_) return;
  disable();
  reset(reset_bit());
  // The driver polls and never enables I2Cn_IRQ, but IC_INTR_MASK's reset value lets the block
  // raise it, and the NVIC keeps it pending after the reset has dropped it: cleared here, so a
  // later user of the interrupt does not find it pending from this bus.
  constexpr uint32_t kI2c0Irq = 23;
  reg(PPB_NVIC_ICPR) = 1u << (kI2c0Irq + block_);
  gpio_make_input(sda_, Pull::kNone);
  gpio_make_input(scl_, Pull::kNone);
  started_ = false;
}

// Master only, 7-bit addresses, RESTART allowed; TX_EMPTY tells when the last byte has gone.
void I2cMaster::configure() {
  volatile uint32_t* ic = &reg(base());
  const I2cTiming t = i2c_timing(clk_sys_hz(), hz_);
  ic[IC_CON / 4] = IC_CON_MASTER_MODE | t.speed << IC_CON_SPEED_LSB | IC_CON_IC_RESTART_EN | IC_CON_IC_SLAVE_DISABLE |
                   IC_CON_TX_EMPTY_CTRL;
  bool standard = t.speed == IC_CON_SPEED_STANDARD;
  ic[(standard ? IC_SS_SCL_HCNT : IC_FS_SCL_HCNT) / 4] = t.hcnt;
  ic[(standard ? IC_SS_SCL_LCNT : IC_FS_SCL_LCNT) / 4] = t.lcnt;
  ic[IC_FS_SPKLEN / 4] = t.spklen;
  ic[IC_SDA_HOLD / 4] = t.sda_tx_hold;
}

// ABORT: the controller ends the byte under way, sends a STOP, flushes its FIFO and raises
// TX_ABRT, cleared here. ABORT is taken only while ENABLE is already set. False if the byte does
// not end (SCL held by a device).
bool I2cMaster::abort() {
  volatile uint32_t* ic = &reg(base());
  ic[IC_ENABLE / 4] = IC_ENABLE_ENABLE;
  ic[IC_ENABLE / 4] = IC_ENABLE_ENABLE | IC_ENABLE_ABORT;
  uint32_t since = time_us();
  while (ic[IC_ENABLE / 4] & IC_ENABLE_ABORT) {
    if (elapsed(since, byte_end_us(hz_))) return false;
  }
  (void)ic[IC_CLR_TX_ABRT / 4];
  return true;
}

// False if the block is still busy with a byte when the wait ends (SCL held by a device).
bool I2cMaster::disable() {
  volatile uint32_t* ic = &reg(base());
  // Disabling sends no STOP: a master still in a transfer (one left without its STOP) would keep
  // the bus. An ABORT ends it with one first.
  if ((ic[IC_ENABLE_STATUS / 4] & IC_ENABLE_STATUS_IC_EN) && (ic[IC_STATUS / 4] & IC_STATUS_MST_ACTIVITY) && !abort()) {
    return false;
  }
  ic[IC_ENABLE / 4] = 0;
  uint32_t since = time_us();
  while (ic[IC_ENABLE_STATUS / 4] & IC_ENABLE_STATUS_IC_EN) {
    if (elapsed(since, byte_end_us(hz_))) return false;
  }
  return true;
}

// The block ready for a transfer to `address`: IC_TAR is written only while it is disabled, and
// disabling ends a transfer the bus was kept for (another device's) with the ABORT's STOP.
bool I2cMaster::start(uint8_t address) {
  if (!(held_ && address == target_)) {
    held_ = false;
    if (!disable()) return false;
    // A device left driving SDA low (its byte cut short by a time-out) keeps the bus busy for
    // ever: clock it out first.
    if (!gpio_read(sda_)) clock_out_bus();
    reg(base() + IC_TAR) = address;
    reg(base() + IC_ENABLE) = IC_ENABLE_ENABLE;
    target_ = address;
  }
  volatile uint32_t* ic = &reg(base());
  (void)ic[IC_CLR_TX_ABRT / 4];
  (void)ic[IC_CLR_STOP_DET / 4];
  return true;
}

I2cStatus I2cMaster::write(uint8_t address, const uint8_t* data, size_t length, bool stop, uint32_t timeout_us) {
  if (length == 0) {
    uint8_t byte;
    size_t got;
    return read(address, &byte, 1, stop, timeout_us, &got);
  }
  if (!started_ || address > 0x7f) return I2cStatus::kOther;
  // After a transfer that kept the bus, this one begins with a repeated START.
  uint32_t restart = held_ && address == target_ ? IC_DATA_CMD_RESTART : 0;
  if (!start(address)) return I2cStatus::kTimeout;
  held_ = false;
  volatile uint32_t* ic = &reg(base());
  uint32_t progress_at = time_us();
  for (size_t i = 0; i < length;) {
    if (ic[IC_RAW_INTR_STAT / 4] & IC_RAW_INTR_STAT_TX_ABRT) break;
    if (ic[IC_STATUS / 4] & IC_STATUS_TFNF) {
      // The last byte carries the STOP: without one, the controller holds SCL low once the FIFO
      // runs dry, waiting for more.
      uint32_t cmd = data[i] | (i == 0 ? restart : 0) | (i + 1 == length && stop ? IC_DATA_CMD_STOP : 0);
      ic[IC_DATA_CMD / 4] = cmd;
      ++i;
      progress_at = time_us();
    } else if (elapsed(progress_at, timeout_us)) {
      return I2cStatus::kTimeout;
    }
  }
  return finish(stop, timeout_us, progress_at);
}

I2cStatus I2cMaster::read(uint8_t address, uint8_t* data, size_t length, bool stop, uint32_t timeout_us, size_t* got) {
  *got = 0;
  if (!started_ || address > 0x7f) return I2cStatus::kOther;
  if (length == 0) return I2cStatus::kOk;
  uint32_t restart = held_ && address == target_ ? IC_DATA_CMD_RESTART : 0;
  if (!start(address)) return I2cStatus::kTimeout;
  held_ = false;
  volatile uint32_t* ic = &reg(base());
  uint32_t progress_at = time_us();
  size_t queued = 0;
  // A master that meets an empty FIFO after a byte read holds SCL low; whether it has ACKed the
  // byte first or NACKed it, ending the device's read, the documents do not say. So the FIFO
  // never runs dry before the last command: no handler may hold this loop up until that is
  // queued. Past it the master needs nothing more, and interrupts are taken again (and while
  // the bus stands still for a byte's time, a device stretching SCL).
  uint32_t primask = irq_save();
  const uint32_t stall_us = byte_end_us(hz_);
  I2cStatus status = I2cStatus::kOk;
  while (*got < length) {
    if (ic[IC_RAW_INTR_STAT / 4] & IC_RAW_INTR_STAT_TX_ABRT) break;
    bool progress = false;
    // One read command a byte; never more outstanding than the RX FIFO holds.
    if (queued < length && queued - *got < kI2cFifoDepth && (ic[IC_STATUS / 4] & IC_STATUS_TFNF)) {
      ic[IC_DATA_CMD / 4] = IC_DATA_CMD_CMD_READ | (queued == 0 ? restart : 0) |
                            (queued + 1 == length && stop ? IC_DATA_CMD_STOP : 0);
      if (++queued == length) irq_restore(primask);
      progress = true;
    }
    if (ic[IC_RXFLR / 4]) {
      data[(*got)++] = ic[IC_DATA_CMD / 4] & IC_DATA_CMD_DAT_BITS;
      progress = true;
    }
    if (progress) {
      progress_at = time_us();
    } else if (elapsed(progress_at, timeout_us)) {
      status = I2cStatus::kTimeout;
      break;
    } else if (queued < length && elapsed(progress_at, stall_us)) {
      irq_restore(primask);
      primask = irq_save();
    }
  }
  irq_restore(primask);
  if (status == I2cStatus::kTimeout) return status;
  status = finish(stop, timeout_us, progress_at);
  if (status != I2cStatus::kOk) *got = 0;
  return status;
}

// Waits for the transfer's end: its STOP, or with none, the last byte on the bus (the bus then
// held); or for the abort the controller ends with a STOP of its own.
I2cStatus I2cMaster::finish(bool stop, uint32_t timeout_us, uint32_t progress_at) {
  volatile uint32_t* ic = &reg(base());
  uint32_t level = ic[IC_TXFLR / 4];
  for (;;) {
    uint32_t raw = ic[IC_RAW_INTR_STAT / 4];
    if (raw & IC_RAW_INTR_STAT_TX_ABRT) {
      uint32_t source = ic[IC_TX_ABRT_SOURCE / 4];
      // After a NACK the controller sends its STOP; after a lost arbitration it just lets go.
      uint32_t since = time_us();
      while (ic[IC_STATUS / 4] & IC_STATUS_MST_ACTIVITY) {
        if (elapsed(since, timeout_us)) return I2cStatus::kTimeout;
      }
      (void)ic[IC_CLR_TX_ABRT / 4];
      (void)ic[IC_CLR_STOP_DET / 4];
      if (source & IC_TX_ABRT_SOURCE_ABRT_7B_ADDR_NOACK) return I2cStatus::kAddressNack;
      if (source & IC_TX_ABRT_SOURCE_ABRT_TXDATA_NOACK) return I2cStatus::kDataNack;
      return I2cStatus::kOther;
    }
    if (stop ? raw & IC_RAW_INTR_STAT_STOP_DET : raw & IC_RAW_INTR_STAT_TX_EMPTY) {
      (void)ic[IC_CLR_STOP_DET / 4];
      held_ = !stop;
      return I2cStatus::kOk;
    }
    uint32_t now = ic[IC_TXFLR / 4];
    if (now != level) {
      level = now;
      progress_at = time_us();
    } else if (elapsed(progress_at, timeout_us)) {
      return I2cStatus::kTimeout;
    }
  }
}

void I2cMaster::recover(bool recover_bus) {
  held_ = false;
  target_ = 0xff;
  volatile uint32_t* ic = &reg(base());
  bool stopped = disable();
  (void)ic[IC_CLR_TX_ABRT / 4];
  (void)ic[IC_CLR_STOP_DET / 4];
  // A controller that cannot end its byte (a device holds SCL low) is freed only by a reset.
  if (stopped && !recover_bus) return;
  reset(reset_bit());
  unreset(reset_bit());
  if (recover_bus) clock_out_bus();
  configure();
}

// A device that still drives SDA low is in the middle of a byte it sends: nine clocks as GPIO
// with SDA let go finish any byte and end it with a NACK, so the device lets go; then a STOP
// resets every device's bus logic.
void I2cMaster::clock_out_bus() {
  for (uint32_t pin : {uint32_t{sda_}, uint32_t{scl_}}) {
    reg(SIO_GPIO_OUT_CLR) = 1u << pin;
    gpio_make_input(pin, Pull::kUp);
  }
  if (gpio_read(scl_)) {
    if (!gpio_read(sda_)) {
      for (uint32_t i = 0; i < kRecoveryClocks; ++i) {
        line_low(scl_, true);
        spin_ns(kRecoveryHalfPeriodNs);
        line_low(scl_, false);
        spin_ns(kRecoveryHalfPeriodNs);
      }
    }
    line_low(scl_, true);
    spin_ns(kRecoveryHalfPeriodNs);
    line_low(sda_, true);
    spin_ns(kRecoveryHalfPeriodNs);
    line_low(scl_, false);
    spin_ns(kRecoveryHalfPeriodNs);
    line_low(sda_, false);
    spin_ns(kRecoveryHalfPeriodNs);
  }
  for (uint32_t pin : {uint32_t{sda_}, uint32_t{scl_}}) {
    gpio_set_function(pin, IO_BANK0_GPIO_CTRL_FUNCSEL_I2C);
    pull_up(pin);
  }
}

}  // namespace core
