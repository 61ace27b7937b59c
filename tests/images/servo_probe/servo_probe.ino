// Test image: the Servo library at the pins. Attaches refused and taken, then one servo through
// the ends and the middle of its range, 100 ms each, and detached; the board test knows the times.
#include <Servo.h>

Servo blocked, a, twin, b;
// attach on D3, D1, GPIO 11, D0; read() after write(90); attached() after detach; micros() at
// the detach.
volatile int results[7];

void setup() {
  analogWrite(D2, 128);             // slice 6 at 1 kHz
  results[0] = blocked.attach(D3);  // slice 6's other channel: refused, D2 untouched
  results[1] = a.attach(D1);        // slice 5 B: channel 12, 1500 us pulses
  results[2] = twin.attach(11);     // slice 5 B again, a's channel: refused
  results[3] = b.attach(D0);        // slice 5 A: channel 11, sharing a's 50 Hz
  b.writeMicroseconds(1000);
  delay(100);
  a.write(0);
  delay(100);
  a.write(180);
  delay(100);
  a.write(90);
  results[4] = a.read();
  delay(100);
  a.writeMicroseconds(1000);
  delay(100);
  results[6] = micros();
  a.detach();
  results[5] = a.attached();
}

void loop() {}
