#include "TinyIR.h"

#include "hardware/clocks.h"
#include "hardware/gpio.h"
#include "hardware/pwm.h"
#include "pico/time.h"

namespace {

constexpr uint32_t kCarrierHz = 38000;
// NEC, in half microseconds: a 9 ms mark and 4.5 ms space lead; each bit is a 562.5 us mark and
// a space of 562.5 us (0) or 1687.5 us (1), least significant bit first.
constexpr uint32_t kLeaderMark = 18000, kLeaderSpace = 9000;
constexpr uint32_t kBitMark = 1125, kZeroSpace = 1125, kOneSpace = 3375;

// From one mark's start to the next, in microseconds: the leader 13500, a 0 1125, a 1 2250.
constexpr uint32_t kLeaderMin = 12500, kLeaderMax = 14500;
constexpr uint32_t kZeroMin = 900, kZeroMax = 1400;
constexpr uint32_t kOneMin = 1900, kOneMax = 2600;

TinyIRReceiver* g_receiver;

}  // namespace

void TinyIRSender::begin(uint pin) {
  pin_ = pin;
  slice_ = pwm_gpio_to_slice_num(pin);
  uint32_t counts = (clock_get_hz(clk_sys) + kCarrierHz / 2) / kCarrierHz;
  pwm_set_clkdiv_int_frac(slice_, 1, 0);
  pwm_set_wrap(slice_, counts - 1);
  pwm_set_chan_level(slice_, pwm_gpio_to_channel(pin), counts / 3);
  pwm_set_enabled(slice_, true);
  // Between marks the pin is the SIO's, low.
  gpio_init(pin);
  gpio_set_dir(pin, GPIO_OUT);
}

bool TinyIRSender::send(uint8_t address, uint8_t command) {
  if (busy()) return false;
  frame_ = address | (uint32_t)(uint8_t)~address << 8 | (uint32_t)command << 16 | (uint32_t)(uint8_t)~command << 24;
  phase_ = 0;
  due_half_us_ = 0;
  add_alarm_in_us(10, on_alarm, this, true);
  return true;
}

int64_t TinyIRSender::on_alarm(alarm_id_t, void* self) { return static_cast<TinyIRSender*>(self)->step(); }

// One phase begins: a mark starts the carrier from its period's start (on at once), a space
// (and the end of the last mark) gives the pin back to the SIO, low. The alarm is set again from
// when it was due, so the phases' times never drift; each rounded to the alarm's microsecond.
int64_t TinyIRSender::step() {
  uint32_t p = phase_;
  if (p % 2 == 0 && p < kPhases) {
    pwm_set_counter(slice_, 0);
    gpio_set_function(pin_, GPIO_FUNC_PWM);
  } else {
    gpio_set_function(pin_, GPIO_FUNC_SIO);
  }
  phase_ = p + 1;
  if (p == kPhases) return 0;
  uint32_t length;
  if (p == 0) length = kLeaderMark;
  else if (p == 1) length = kLeaderSpace;
  else if (p % 2 == 0) length = kBitMark;
  else length = (frame_ >> ((p - 3) / 2) & 1) ? kOneSpace : kZeroSpace;
  uint32_t from = due_half_us_ / 2;
  due_half_us_ += length;
  return -(int64_t)(due_half_us_ / 2 - from);
}

void TinyIRReceiver::begin(uint pin) {
  pin_ = pin;
  g_receiver = this;
  critical_section_init(&lock_);
  gpio_init(pin);
  gpio_pull_up(pin);
  gpio_set_irq_enabled_with_callback(pin, GPIO_IRQ_EDGE_FALL, true, on_edge);
}

void TinyIRReceiver::on_edge(uint gpio, uint32_t events) {
  if (g_receiver && gpio == g_receiver->pin_ && (events & GPIO_IRQ_EDGE_FALL)) g_receiver->fell(time_us_32());
}

void TinyIRReceiver::fell(uint32_t now_us) {
  critical_section_enter_blocking(&lock_);
  uint32_t gap = now_us - last_fall_us_;
  last_fall_us_ = now_us;
  if (gap >= kLeaderMin && gap <= kLeaderMax) {
    count_ = 0;
    bits_ = 0;
  } else if (count_ >= 0 && gap >= kZeroMin && gap <= kOneMax && (gap <= kZeroMax || gap >= kOneMin)) {
    if (gap >= kOneMin) bits_ |= 1u << count_;
    if (++count_ == 32) {
      // Each byte is followed by its complement: a frame that breaks that is dropped.
      if (((bits_ ^ (bits_ >> 8)) & 0x00ff00ffu) == 0x00ff00ffu) {
        frame_ = bits_;
        ready_ = true;
      }
      count_ = -1;
    }
  } else {
    count_ = -1;
  }
  critical_section_exit(&lock_);
}

bool TinyIRReceiver::read(uint8_t* address, uint8_t* command) {
  critical_section_enter_blocking(&lock_);
  bool got = ready_;
  if (got) {
    *address = frame_ & 0xff;
    *command = frame_ >> 16 & 0xff;
    ready_ = false;
  }
  critical_section_exit(&lock_);
  return got;
}
