// Test image: DS18B20s on D0, each command of the datasheet at moments the board test knows.
// The 1-Wire slots as the ds18b20_thermometer example times them.
volatile uint32_t found;            // codes the ROM search found (CRC good)
volatile uint8_t roms[4][8];
volatile uint32_t alarmFound;       // codes the ALARM SEARCH found
volatile uint8_t alarmRoms[4][8];
volatile uint32_t early;            // first device's temperature register read right after CONVERT T
volatile uint32_t late;             // the same after the conversion
volatile uint32_t lateCrcOk;
volatile uint32_t nineBitUs;        // a 9-bit conversion, polled: CONVERT T to the first 1
volatile uint32_t nineBit;          // its temperature register
volatile uint32_t recalled;         // TH | TL << 8 | config << 16 after COPY, a change, and RECALL E²
volatile uint32_t power;            // READ POWER SUPPLY's bit
volatile uint32_t done;

const int busPin = D0;

bool resetPulse() {
  noInterrupts();
  pinMode(busPin, OUTPUT);
  delayMicroseconds(500);
  pinMode(busPin, INPUT);
  delayMicroseconds(70);
  bool present = digitalRead(busPin) == LOW;
  interrupts();
  delayMicroseconds(430);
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

uint8_t crc8(const volatile uint8_t* bytes, int count) {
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

int search(uint8_t command, volatile uint8_t out[][8]) {
  int n = 0;
  int lastFork = -1;
  uint8_t rom[8] = {0};
  do {
    if (!resetPulse()) return n;
    writeByte(command);
    int fork = -1;
    for (int i = 0; i < 64; i++) {
      int bit = readBit();
      int complement = readBit();
      if (bit && complement) return n;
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
    if (crc8(rom, 7) == rom[7] && n < 4) {
      for (int j = 0; j < 8; j++) out[n][j] = rom[j];
      n++;
    }
  } while (lastFork >= 0);
  return n;
}

void select(int n) {
  resetPulse();
  writeByte(0x55);
  for (int j = 0; j < 8; j++) writeByte(roms[n][j]);
}

// The first device's scratchpad; returns bytes 0 and 1, and whether the CRC held.
uint32_t readScratchpad(int n, uint8_t pad[9]) {
  select(n);
  writeByte(0xBE);
  for (int j = 0; j < 9; j++) pad[j] = readByte();
  return pad[0] | pad[1] << 8;
}

void setup() {
  uint8_t pad[9];
  found = search(0xF0, roms);

  // All convert; the first read right away, before the 750 ms are up, the second after.
  resetPulse();
  writeByte(0xCC);
  writeByte(0x44);
  early = readScratchpad(0, pad);
  delay(800);
  late = readScratchpad(0, pad);
  lateCrcOk = crc8(pad, 8) == pad[8];

  alarmFound = search(0xEC, alarmRoms);

  // Device 0 at 9 bits (TH 40, TL -5): a conversion polled to its end.
  select(0);
  writeByte(0x4E);
  writeByte(40);
  writeByte((uint8_t)-5);
  writeByte(0x1F);
  select(0);
  writeByte(0x44);
  uint32_t start = micros();
  while (!readBit()) {}
  nineBitUs = micros() - start;
  nineBit = readScratchpad(0, pad);

  // COPY SCRATCHPAD (polled to its end), another TH, then RECALL E² brings the copy back.
  select(0);
  writeByte(0x48);
  while (!readBit()) {}
  select(0);
  writeByte(0x4E);
  writeByte(99);
  writeByte(99);
  writeByte(0x7F);
  select(0);
  writeByte(0xB8);
  while (!readBit()) {}
  readScratchpad(0, pad);
  recalled = pad[2] | pad[3] << 8 | pad[4] << 16;

  select(0);
  writeByte(0xB4);
  power = readBit();

  // Then the timing wrong, once each: a 300 us low (neither a slot nor a reset), a slot 100 us
  // after a reset (inside the presence pulse), a write slot 30 us low.
  delay(5);
  noInterrupts();
  pinMode(busPin, OUTPUT);
  delayMicroseconds(300);
  pinMode(busPin, INPUT);
  delayMicroseconds(200);
  pinMode(busPin, OUTPUT);
  delayMicroseconds(500);
  pinMode(busPin, INPUT);
  delayMicroseconds(100);
  pinMode(busPin, OUTPUT);
  delayMicroseconds(2);
  pinMode(busPin, INPUT);
  delayMicroseconds(200);
  pinMode(busPin, OUTPUT);
  delayMicroseconds(30);
  pinMode(busPin, INPUT);
  interrupts();
  done = 1;
}

void loop() {}
