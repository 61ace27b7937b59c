// Counts on a 16x2 character LCD (HD44780) behind a PCF8574 I2C backpack: "XIAO counter" on the
// first line, the count on the second, rewritten every 200 ms. The backpack's pins: P0 RS, P1 RW,
// P2 E, P3 the backlight, P4..P7 the LCD's D4..D7, so the LCD runs its 4-bit interface.
// Wiring: SDA to D4, SCL to D5, VCC to 5V (or 3V3 for a 3.3 V module), GND; address 0x27 (a
// PCF8574A backpack answers at 0x3F).
#include <Wire.h>

const uint8_t lcd = 0x27;
const uint8_t RS = 0x01;
const uint8_t E = 0x04;
const uint8_t BACKLIGHT = 0x08;

// One nibble: the lines set with E low, E raised, E lowered again (the LCD latches on the fall),
// each step a byte to the PCF8574 (about 90 us at 100 kHz, far beyond the LCD's E timing).
void nibble(uint8_t value, uint8_t rs) {
  uint8_t lines = (value << 4) | rs | BACKLIGHT;
  Wire.beginTransmission(lcd);
  Wire.write(lines);
  Wire.write(lines | E);
  Wire.write(lines);
  Wire.endTransmission();
}

// A byte, high nibble first; an instruction takes 37 us, less than the next nibble's transfer.
void send(uint8_t value, uint8_t rs) {
  nibble(value >> 4, rs);
  nibble(value & 0x0f, rs);
}

void command(uint8_t value) {
  send(value, 0);
}

void print(const char* s) {
  for (; *s; s++) send(*s, RS);
}

// Initialisation by instruction for the 4-bit interface (HD44780U figure 24): the LCD starts with
// an 8-bit interface, so the first nibbles are whole 8-bit function sets.
void lcd_begin() {
  delay(50);  // more than 40 ms after power-on
  nibble(0x3, 0);
  delay(5);  // more than 4.1 ms
  nibble(0x3, 0);
  delayMicroseconds(150);  // more than 100 us
  nibble(0x3, 0);
  nibble(0x2, 0);  // now 4 bits wide
  command(0x28);   // function set: 4 bits, 2 lines, 5x8 dots
  command(0x0c);   // display on, no cursor, no blink
  command(0x01);   // clear
  delay(2);        // 1.52 ms
  command(0x06);   // entry mode: increment, no shift
}

void setup() {
  Serial.begin(115200);
  Wire.begin();
  lcd_begin();
  print("XIAO counter");
  while (!Serial && millis() < 1500) {
  }
  Serial.println("ready");
}

unsigned long count = 0;

void loop() {
  // "count: " and the number, padded with spaces to the line's 16 places.
  char line[17] = "count:          ";
  char digits[11];
  int n = 0;
  unsigned long value = count++;
  do digits[n++] = '0' + value % 10;
  while ((value /= 10) && n < 9);
  for (int i = 0; i < n; i++) line[7 + i] = digits[n - 1 - i];
  command(0xc0);  // DDRAM address 0x40: the second line's first place
  print(line);
  delay(200);
}
