// Test image: one PWM slice shared by the chip API and analogWrite, both ways round. Slice 1:
// its period set through the API (wrap 999, divider 2.5) with GPIO 2 on channel A, then
// analogWrite on GPIO 3. Slice 2: analogWrite on GPIO 4, a new analogWriteFreq leaving a divider
// waiting for the wrap, then the API's divider 5 and wrap 1999 with GPIO 5 on channel B, then
// analogWriteFreq(500) and analogWrite on GPIO 4 again. Slice 3: its period set through the
// API before any pin is given to it, then a servo asked for on GPIO 7 (servo_channel: 0 for
// refused). The board test reads the pins.
#include <Arduino.h>
#include <Servo.h>

#include "hardware/gpio.h"
#include "hardware/pwm.h"

volatile uint32_t done;
volatile uint32_t servo_channel = 99;
Servo servo;

void setup() {
  gpio_set_function(2, GPIO_FUNC_PWM);
  pwm_set_wrap(1, 999);
  pwm_set_clkdiv(1, 2.5f);
  pwm_set_chan_level(1, PWM_CHAN_A, 250);
  pwm_set_enabled(1, true);
  analogWrite(3, 128);

  analogWrite(4, 64);
  delay(2);
  analogWriteFreq(2000);
  analogWrite(4, 64);
  pwm_set_clkdiv(2, 5.0f);
  pwm_set_wrap(2, 1999);
  pwm_set_chan_level(2, PWM_CHAN_B, 500);
  gpio_set_function(5, GPIO_FUNC_PWM);
  analogWriteFreq(500);
  analogWrite(4, 64);

  pwm_set_wrap(3, 999);
  pwm_set_enabled(3, true);
  servo_channel = servo.attach(7);
  delay(3);
  done = 1;
}

void loop() {}
