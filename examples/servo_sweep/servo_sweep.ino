// Sweeps a hobby servo on D1 from one end to the other and back, 10 degrees every 200 ms, with
// the Servo library: a pulse every 20 ms, 544 us long at 0 degrees and 2400 us at 180.
#include <Servo.h>

Servo servo;

void setup() {
  servo.attach(D1);
}

void loop() {
  for (int angle = 0; angle <= 180; angle += 10) {
    servo.write(angle);
    delay(200);
  }
  for (int angle = 180; angle >= 0; angle -= 10) {
    servo.write(angle);
    delay(200);
  }
}
