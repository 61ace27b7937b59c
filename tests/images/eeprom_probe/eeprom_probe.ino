// Test image: EEPROM across commits and power cuts. At start it loads the full 4080 bytes and
// says what it found (a generation whose every byte is in place, erased bytes, or a mix), tries
// the edges the header states, then commits the next generation; each 'c' from the USB host
// commits one more. The board tests read the results below.
#include <EEPROM.h>

const int kLength = EEPROM_MAX_LENGTH;
const uint32_t kErased = 0x100, kMixed = 0x200;

volatile uint32_t found;           // the generation found at start, or kErased, or kMixed
volatile uint32_t edges[8];        // the header's edge cases, in the order tried below
volatile uint32_t commits;         // commits that returned true
volatile uint32_t failedCommits;   // commits that returned false
volatile uint32_t commitStartMs, commitEndMs, commitStartUs, commitEndUs;
volatile uint32_t generation;      // what the last commit wrote

uint8_t pattern(uint32_t gen, int i) { return i == 0 ? gen : static_cast<uint8_t>(gen * 31 + i * 7 + (i >> 8)); }

uint32_t whatIsThere() {
  uint32_t gen = EEPROM[0];
  bool whole = true, erased = true;
  for (int i = 0; i < kLength; i++) {
    uint8_t b = EEPROM.read(i);
    whole = whole && b == pattern(gen, i);
    erased = erased && b == 0xff;
  }
  return erased ? kErased : whole ? gen : kMixed;
}

void commitNext() {
  generation = (generation + 1) & 0xff;
  for (int i = 0; i < kLength; i++) EEPROM[i] = pattern(generation, i);
  commitStartUs = micros();
  commitStartMs = millis();
  bool ok = EEPROM.commit();
  commitEndMs = millis();
  commitEndUs = micros();
  if (ok) commits++; else failedCommits++;
}

void setup() {
  edges[0] = EEPROM.length();               // 0 before begin()
  edges[1] = EEPROM.commit();               // false before begin()
  EEPROM.begin(kLength);
  found = whatIsThere();
  generation = found < kErased ? found : 0;
  edges[2] = EEPROM.read(kLength) | EEPROM.read(-1) << 8;  // 0 and 0
  EEPROM.write(kLength, 0x55);
  EEPROM[kLength + 10] = 0x66;
  edges[3] = EEPROM.read(kLength) | EEPROM[kLength + 10] << 8;  // still 0 and 0
  edges[4] = EEPROM.begin(0) | EEPROM.begin(kLength + 1) << 1;  // both refused
  edges[5] = EEPROM.length();                                   // still kLength
  edges[6] = EEPROM.commit();  // nothing changed: true, and nothing sent to the flash
  edges[7] = 1;                // the edges are done
  commitNext();
}

void loop() {
  if (Serial.read() == 'c') commitNext();
  delay(1);
}
