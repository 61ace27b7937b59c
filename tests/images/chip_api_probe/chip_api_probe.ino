// Test image: code written for the chip API (pico/stdlib.h and the hardware/ headers) on this
// core. In turn: the knob read through the ADC; GPIO 12 pulled up and given no function; pin interrupts on GPIO 6 (rising) and
// 7 (falling) through one callback; PWM on GPIO 14 (slice 7, set up without pwm_init) and on
// GPIO 10 and 11 (slice 5, through pwm_init); SPI0 frames to two parts (8-bit mode 0, then
// 16-bit mode 3); two repeating timers (fixed rate on GPIO 8, fixed gap on GPIO 9); an alarm set again by its
// callback's return (GPIO 13) and one cancelled before it fires (GPIO 15); a mutex
// given back by a timer's interrupt, then one nobody gives back. The board test reads the
// tables below.
#include "hardware/adc.h"
#include "hardware/gpio.h"
#include "hardware/pwm.h"
#include "hardware/spi.h"
#include "pico/mutex.h"
#include "pico/sem.h"
#include "pico/stdlib.h"

constexpr uint kRisePin = 6;
constexpr uint kFallPin = 7;
constexpr uint kRatePin = 8;
constexpr uint kGapPin = 9;
constexpr uint kPwmPin = 10;
constexpr uint kSck = 2, kMosi = 3, kMiso = 4;
constexpr uint kCs8 = 26, kCs16 = 27;
constexpr uint kPulledPin = 12;
constexpr uint kBarePwmPin = 14;
constexpr uint kAlarmPin = 13;
constexpr uint kCancelledPin = 15;
constexpr uint32_t kRuns = 6;
constexpr uint32_t kBusyUs = 300;

// Pin events as the callback got them: pin, events, time.
volatile uint32_t irq_log[8][3];
volatile uint32_t irq_count;

volatile uint32_t spi_baud;
volatile uint32_t knob_pad, knob_reading, knob_input = 9;
volatile uint32_t temp_sensor_on = 9, temp_reading;
volatile uint32_t timer_runs;
volatile uint32_t mutex_wait_from_us, mutex_released_us, mutex_taken_us;
volatile uint32_t timeout_from_us, timeout_to_us, timeout_result = 2;
volatile uint32_t alarm_calls, cancelled_result = 2;
volatile uint32_t done;

semaphore_t timers_done;
mutex_t held;
repeating_timer_t timer;

void on_pin(uint gpio, uint32_t events) {
  uint32_t n = irq_count;
  if (n < 8) {
    irq_log[n][0] = gpio;
    irq_log[n][1] = events;
    irq_log[n][2] = time_us_32();
    irq_count = n + 1;
  }
}

// Marks the callback's start at its pin, then takes 300 us: a fixed rate does not count that
// time into the period, a fixed gap does.
bool tick(repeating_timer_t *rt) {
  gpio_xor_mask(1u << reinterpret_cast<uint>(rt->user_data));
  busy_wait_us_32(kBusyUs);
  if (++timer_runs < kRuns) return true;
  sem_release(&timers_done);
  return false;
}

bool give_back(repeating_timer_t *) {
  mutex_released_us = time_us_32();
  mutex_exit(&held);
  return false;
}

// Three calls: again 700 us after it was due, then 400 us after it returns, then done.
int64_t alarm_fired(alarm_id_t, void *) {
  gpio_xor_mask(1u << kAlarmPin);
  busy_wait_us_32(100);
  switch (++alarm_calls) {
    case 1: return -700;
    case 2: return 400;
    default: return 0;
  }
}

int64_t never_fired(alarm_id_t, void *) {
  gpio_xor_mask(1u << kCancelledPin);
  return 0;
}

void run_timer(int64_t delay_us, uint pin) {
  timer_runs = 0;
  add_repeating_timer_us(delay_us, tick, reinterpret_cast<void *>(pin), &timer);
  sem_acquire_blocking(&timers_done);
}

void setup() {
  // The knob on GPIO 29, the converter's input 3.
  adc_init();
  adc_gpio_init(29);
  knob_pad = pads_bank0_hw->io[29];
  adc_select_input(3);
  knob_reading = adc_read();
  knob_input = adc_get_selected_input();
  // The temperature sensor powered, then the knob read again: the sensor stays on, and input 4
  // reads it.
  adc_set_temp_sensor_enabled(true);
  adc_read();
  temp_sensor_on = (adc_hw->cs & ADC_CS_TS_EN_BITS) != 0;
  adc_select_input(4);
  temp_reading = adc_read();
  adc_set_temp_sensor_enabled(false);

  // A pin's pulls stay as they are when it is given a function.
  gpio_pull_up(kPulledPin);
  gpio_set_function(kPulledPin, GPIO_FUNC_NULL);

  gpio_init(kRisePin);
  gpio_init(kFallPin);
  gpio_set_irq_enabled_with_callback(kRisePin, GPIO_IRQ_EDGE_RISE, true, on_pin);
  gpio_set_irq_enabled(kFallPin, GPIO_IRQ_EDGE_FALL, true);

  // A slice set up without pwm_init (the block still in reset until a pin is given to it), then
  // one through pwm_init with a configuration.
  gpio_set_function(kBarePwmPin, GPIO_FUNC_PWM);
  uint bare = pwm_gpio_to_slice_num(kBarePwmPin);
  pwm_set_wrap(bare, 99);
  pwm_set_chan_level(bare, pwm_gpio_to_channel(kBarePwmPin), 25);
  pwm_set_enabled(bare, true);

  gpio_set_function(kPwmPin, GPIO_FUNC_PWM);
  gpio_set_function(kPwmPin + 1, GPIO_FUNC_PWM);
  uint slice = pwm_gpio_to_slice_num(kPwmPin);
  pwm_config config = pwm_get_default_config();
  pwm_config_set_wrap(&config, 999);
  pwm_config_set_clkdiv(&config, 2.5f);
  pwm_init(slice, &config, false);
  pwm_set_gpio_level(kPwmPin, 250);
  pwm_set_chan_level(slice, PWM_CHAN_B, 600);
  pwm_set_enabled(slice, true);

  spi_baud = spi_init(spi0, 1000000);
  gpio_set_function(kSck, GPIO_FUNC_SPI);
  gpio_set_function(kMosi, GPIO_FUNC_SPI);
  gpio_set_function(kMiso, GPIO_FUNC_SPI);
  const uint chip_selects[] = {kCs8, kCs16};
  for (uint cs : chip_selects) {
    gpio_init(cs);
    gpio_put(cs, 1);
    gpio_set_dir(cs, GPIO_OUT);
  }
  const uint8_t bytes[] = {0xa5, 0x3c, 0x81};
  gpio_put(kCs8, 0);
  spi_write_blocking(spi0, bytes, sizeof bytes);
  gpio_put(kCs8, 1);
  spi_set_format(spi0, 16, SPI_CPOL_1, SPI_CPHA_1, SPI_MSB_FIRST);
  const uint16_t words[] = {0xbeef, 0x1234};
  gpio_put(kCs16, 0);
  spi_write16_blocking(spi0, words, 2);
  gpio_put(kCs16, 1);

  const uint timer_pins[] = {kRatePin, kGapPin};
  for (uint pin : timer_pins) {
    gpio_init(pin);
    gpio_set_dir(pin, GPIO_OUT);
  }
  sem_init(&timers_done, 0, 1);
  sleep_ms(10);
  run_timer(-1000, kRatePin);
  sleep_ms(2);
  run_timer(1000, kGapPin);

  const uint alarm_pins[] = {kAlarmPin, kCancelledPin};
  for (uint pin : alarm_pins) {
    gpio_init(pin);
    gpio_set_dir(pin, GPIO_OUT);
  }
  add_alarm_in_us(1500, alarm_fired, nullptr, false);
  alarm_id_t cancelled = add_alarm_in_ms(1, never_fired, nullptr, false);
  cancelled_result = cancel_alarm(cancelled);
  sleep_ms(4);

  mutex_init(&held);
  mutex_enter_blocking(&held);
  add_repeating_timer_us(-2000, give_back, nullptr, &timer);
  mutex_wait_from_us = time_us_32();
  mutex_enter_blocking(&held);
  mutex_taken_us = time_us_32();

  timeout_from_us = time_us_32();
  timeout_result = mutex_enter_timeout_us(&held, 3000);
  timeout_to_us = time_us_32();
  done = 1;
}

void loop() {}
