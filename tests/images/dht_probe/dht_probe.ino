// Test image: an AM2302 (DHT22) on D2 read at set moments, each with the start signal given,
// one too short and one too soon after the read before it. results[i] is read i's outcome:
// 0 no answer, 1 the 40 bits arrived, then (bits 8..) the checksum held; words[i] its first
// four bytes (humidity, temperature).
volatile uint32_t results[4];
volatile uint32_t words[4];
volatile uint32_t done;

const int dhtPin = D2;

long waitWhile(int level, unsigned long limitUs) {
  unsigned long start = micros();
  while (digitalRead(dhtPin) == level) {
    if (micros() - start > limitUs) return -1;
  }
  return micros() - start;
}

void readDht(int n, unsigned int startUs) {
  uint8_t data[5] = {0, 0, 0, 0, 0};
  noInterrupts();
  pinMode(dhtPin, OUTPUT);
  delayMicroseconds(startUs);
  pinMode(dhtPin, INPUT);
  uint32_t result = 1;
  if (waitWhile(HIGH, 100) < 0 || waitWhile(LOW, 100) < 0 || waitWhile(HIGH, 100) < 0) result = 0;
  for (int i = 0; i < 40 && result; i++) {
    long high = waitWhile(LOW, 100) < 0 ? -1 : waitWhile(HIGH, 100);
    if (high < 0) result = 0;
    data[i / 8] = (data[i / 8] << 1) | (high > 48 ? 1 : 0);
  }
  interrupts();
  if (result && ((data[0] + data[1] + data[2] + data[3]) & 0xff) == data[4]) result |= 1 << 8;
  results[n] = result;
  words[n] = (uint32_t)data[0] << 24 | (uint32_t)data[1] << 16 | data[2] << 8 | data[3];
}

void setup() {
  delay(1200);
  readDht(0, 500);   // t = 1.2 s: too short a start (1 ms at least)
  delay(100);
  readDht(1, 1100);  // a good start: answered
  delay(500);
  readDht(2, 1100);  // 0.5 s after the last answered one: too soon
  delay(1600);
  readDht(3, 1100);  // 2.1 s after the last answered one
  done = 1;
}

void loop() {}
