// Test image: a running slice's frequency changed in the middle of a servo pulse (50 Hz, 1.5 ms),
// one slice a case, one after another, at moments the board test knows from `results`.
volatile uint32_t results[5];  // micros() at each case's first change

constexpr uint32_t kRange = 20000;  // a value in microseconds of a 20 ms period
constexpr uint32_t kPulse = 1500;

// A servo pulse on `pin`, then, two periods and 0.7 ms on (inside the third pulse), `pin` at
// 1 kHz and half duty: returns the moment of that change.
uint32_t servo_then_1khz(uint8_t pin) {
  analogWriteFreq(50);
  uint32_t start = micros();
  analogWrite(pin, kPulse);
  while (micros() - start < 40700) {
  }
  uint32_t at = micros();
  analogWriteFreq(1000);
  analogWrite(pin, kRange / 2);
  return at;
}

void setup() {
  analogWriteRange(kRange);

  // GPIO 26: 1 kHz from the next wrap.
  results[0] = servo_then_1khz(26);
  delay(5);

  // GPIO 28: changed again before the wrap, to 500 Hz: no 1 kHz period at all.
  results[1] = servo_then_1khz(28);
  delayMicroseconds(500);
  analogWriteFreq(500);
  analogWrite(28, kRange / 2);
  delay(25);

  // GPIO 2: changed back to 50 Hz and 1.5 ms before the wrap: the servo's pulses go on.
  results[2] = servo_then_1khz(2);
  delayMicroseconds(500);
  analogWriteFreq(50);
  analogWrite(2, kPulse);
  delay(5);

  // GPIO 5 at 3 ms beside GPIO 4 in the same slice; GPIO 4 taken back before the wrap: 5 keeps
  // its duty at 1 kHz from the wrap.
  analogWriteFreq(50);
  analogWrite(5, 2 * kPulse);
  results[3] = servo_then_1khz(4);
  delayMicroseconds(500);
  digitalWrite(4, LOW);
  delay(5);

  // GPIO 6: the wrap comes while a pin interrupt's handler runs (21 ms, longer than a period):
  // the divider is still written at the wrap, the PWM interrupt taking the core from the handler.
  pinMode(7, OUTPUT);
  attachInterrupt(digitalPinToInterrupt(7), hold_the_core, RISING);
  results[4] = servo_then_1khz(6);
  digitalWrite(7, HIGH);
}

// Busy in a handler well past the wrap.
void hold_the_core() {
  uint32_t start = micros();
  while (micros() - start < 21000) {
  }
}

void loop() {}
