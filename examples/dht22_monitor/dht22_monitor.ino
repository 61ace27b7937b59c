// Reads an AM2302 (DHT22) temperature and humidity sensor on D2 every 2 s and prints
// "t=21.5 h=40.0". The sensor's single wire is open drain: the sketch pulls it low as an output
// and lets it go as an input, and the module's resistor pulls it high. A read is a start signal
// (the line low for 2 ms; at least 1 ms), then the sensor's answer: 80 us low, 80 us high and
// 40 bits, each 50 us low then high for 26 us (a 0) or 70 us (a 1), timed here with micros()
// with interrupts off. The sensor sends what it measured at the previous read, and wants 2 s
// between reads (and 1 s after power-up before the first).

const int dhtPin = D2;

// Waits while the line reads `level`, at most `limitUs`; returns the microseconds it waited, or
// -1 if the line never changed.
long waitWhile(int level, unsigned long limitUs) {
  unsigned long start = micros();
  while (digitalRead(dhtPin) == level) {
    if (micros() - start > limitUs) return -1;
  }
  return micros() - start;
}

// What a read came to.
const int kOk = 0, kNoAnswer = 1, kLostBits = 2, kChecksum = 3;

int readDht(uint8_t data[5]) {
  pinMode(dhtPin, OUTPUT);  // drives low: the start signal
  delay(2);
  noInterrupts();
  pinMode(dhtPin, INPUT);   // let go: the sensor answers 20..40 us later
  int result = kOk;
  if (waitWhile(HIGH, 100) < 0 || waitWhile(LOW, 100) < 0 || waitWhile(HIGH, 100) < 0) result = kNoAnswer;
  for (int i = 0; i < 40 && result == kOk; i++) {
    long high = waitWhile(LOW, 100) < 0 ? -1 : waitWhile(HIGH, 100);
    if (high < 0) result = kLostBits;
    data[i / 8] = (data[i / 8] << 1) | (high > 48 ? 1 : 0);  // 26 us or 70 us
  }
  interrupts();
  if (result == kOk && ((data[0] + data[1] + data[2] + data[3]) & 0xff) != data[4]) result = kChecksum;
  return result;
}

// A tenths value as "-12.3".
void printTenths(int tenths) {
  if (tenths < 0) {
    Serial.print('-');
    tenths = -tenths;
  }
  Serial.print(tenths / 10);
  Serial.print('.');
  Serial.print(tenths % 10);
}

void setup() {
  Serial.begin(115200);
  pinMode(dhtPin, INPUT);
}

void loop() {
  delay(2000);
  uint8_t data[5] = {0, 0, 0, 0, 0};
  int result = readDht(data);
  if (result == kNoAnswer) {
    Serial.println("error: no answer");
  } else if (result == kLostBits) {
    Serial.println("error: bits lost");
  } else if (result == kChecksum) {
    Serial.println("error: checksum");
  } else {
    int humidity = (data[0] << 8) | data[1];
    int temperature = ((data[2] & 0x7f) << 8) | data[3];
    if (data[2] & 0x80) temperature = -temperature;  // a sign bit, not two's complement
    Serial.print("t=");
    printTenths(temperature);
    Serial.print(" h=");
    printTenths(humidity);
    Serial.println();
  }
}
