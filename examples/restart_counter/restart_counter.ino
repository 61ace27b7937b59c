// Counts its own restarts in EEPROM: each start adds one to the count kept there, commits it
// and prints it over USB serial once a second. Unplug it, plug it back: the count goes on.

#include <EEPROM.h>

struct Counter {
  uint32_t magic;  // tells a count of ours from a new board's erased bytes
  uint32_t starts;
};
const uint32_t kMagic = 0xC0DE0001;

Counter counter;
bool saved;

void setup() {
  Serial.begin(115200);
  EEPROM.begin(sizeof(Counter));
  EEPROM.get(0, counter);
  if (counter.magic != kMagic) counter = {kMagic, 0};
  counter.starts++;
  EEPROM.put(0, counter);
  saved = EEPROM.commit();
}

void loop() {
  Serial.print("starts: ");
  Serial.print(counter.starts);
  Serial.println(saved ? "" : " (not saved)");
  delay(1000);
}
