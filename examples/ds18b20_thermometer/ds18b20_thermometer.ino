// Finds every DS18B20 thermometer on D0 by the 1-Wire ROM search, has them all convert at once,
// then reads each one's scratchpad and prints its ROM code and temperature:
// "28d1c2b3a4958601 t=21.5000". The line is open drain with a 4.7 kΩ pull-up to 3V3: the sketch
// pulls it low as an output and lets it go as an input. Each time slot is timed with
// delayMicroseconds with interrupts off, as the DS18B20 datasheet gives them: a reset 500 us
// low, the presence pulse sampled 70 us after it; a 1 written as a 2 us low, a 0 as 65 us, each
// slot at least 60 us; a bit read 10 us after a short low, inside the 15 us it is valid. Every
// ROM code and scratchpad is checked against its CRC.

const int busPin = D0;
const int kMaxSensors = 8;

bool resetPulse() {
  noInterrupts();
  pinMode(busPin, OUTPUT);
  delayMicroseconds(500);
  pinMode(busPin, INPUT);
  delayMicroseconds(70);
  bool present = digitalRead(busPin) == LOW;
  interrupts();
  delayMicroseconds(430);  // 480 us at least before the first slot
  return present;
}

void writeBit(int bit) {
  noInterrupts();
  pinMode(busPin, OUTPUT);
  delayMicroseconds(bit ? 2 : 65);
  pinMode(busPin, INPUT);
  interrupts();
  delayMicroseconds(bit ? 65 : 5);
}

int readBit() {
  noInterrupts();
  pinMode(busPin, OUTPUT);
  delayMicroseconds(1);
  pinMode(busPin, INPUT);
  delayMicroseconds(8);
  int bit = digitalRead(busPin);
  interrupts();
  delayMicroseconds(55);
  return bit;
}

void writeByte(uint8_t value) {
  for (int i = 0; i < 8; i++) writeBit((value >> i) & 1);
}

uint8_t readByte() {
  uint8_t value = 0;
  for (int i = 0; i < 8; i++) value |= readBit() << i;
  return value;
}

// Dallas/Maxim CRC-8 (x^8 + x^5 + x^4 + 1), least significant bit first.
uint8_t crc8(const uint8_t* bytes, int count) {
  uint8_t crc = 0;
  for (int i = 0; i < count; i++) {
    uint8_t b = bytes[i];
    for (int j = 0; j < 8; j++) {
      bool mix = (crc ^ b) & 1;
      crc >>= 1;
      if (mix) crc ^= 0x8c;
      b >>= 1;
    }
  }
  return crc;
}

// The ROM search: at each bit every device still in the search sends its bit and then its
// complement (the line ANDs them); both 0 means devices differ there. The branch taken at the
// last such place is the 0 branch the first time and the 1 branch the next, so each pass finds
// one more device. Returns how many codes were found with a good CRC.
int searchRoms(uint8_t roms[][8], int most) {
  int found = 0;
  int lastFork = -1;  // the deepest place the previous pass took the 0 branch
  uint8_t rom[8] = {0};
  do {
    if (!resetPulse()) return found;
    writeByte(0xF0);
    int fork = -1;
    for (int i = 0; i < 64; i++) {
      int bit = readBit();
      int complement = readBit();
      if (bit && complement) return found;  // no device answered
      int choice;
      if (bit != complement) {
        choice = bit;
      } else {
        choice = i < lastFork ? (rom[i / 8] >> (i % 8)) & 1 : i == lastFork;
        if (!choice) fork = i;
      }
      if (choice) rom[i / 8] |= 1 << (i % 8);
      else rom[i / 8] &= ~(1 << (i % 8));
      writeBit(choice);
    }
    lastFork = fork;
    if (crc8(rom, 7) == rom[7] && found < most) {
      for (int j = 0; j < 8; j++) roms[found][j] = rom[j];
      found++;
    }
  } while (lastFork >= 0);
  return found;
}

void printHex(uint8_t b) {
  if (b < 0x10) Serial.print('0');
  Serial.print(b, HEX);
}

// 1/16 °C counts as "-10.1250".
void printCelsius(int16_t counts) {
  long tenThousandths = (long)counts * 625;
  if (tenThousandths < 0) {
    Serial.print('-');
    tenThousandths = -tenThousandths;
  }
  Serial.print(tenThousandths / 10000);
  Serial.print('.');
  long fraction = tenThousandths % 10000;
  for (long place = 1000; place > 0; place /= 10) Serial.print((int)(fraction / place % 10));
}

void setup() {
  Serial.begin(115200);
  pinMode(busPin, INPUT);
}

void loop() {
  uint8_t roms[kMaxSensors][8];
  int count = searchRoms(roms, kMaxSensors);
  if (count == 0) {
    Serial.println("no sensors");
    delay(1000);
    return;
  }
  // Every sensor converts at once (SKIP ROM, CONVERT T); read slots answer 0 until all are done.
  resetPulse();
  writeByte(0xCC);
  writeByte(0x44);
  while (!readBit()) delay(10);
  for (int n = 0; n < count; n++) {
    resetPulse();
    writeByte(0x55);  // MATCH ROM
    for (int j = 0; j < 8; j++) writeByte(roms[n][j]);
    writeByte(0xBE);  // READ SCRATCHPAD
    uint8_t pad[9];
    for (int j = 0; j < 9; j++) pad[j] = readByte();
    for (int j = 0; j < 8; j++) printHex(roms[n][j]);
    if (crc8(pad, 8) != pad[8]) {
      Serial.println(" CRC error");
    } else {
      Serial.print(" t=");
      printCelsius((int16_t)(pad[0] | pad[1] << 8));
      Serial.println();
    }
  }
  delay(1000);
}
