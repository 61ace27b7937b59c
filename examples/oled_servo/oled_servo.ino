// A servo on D1 sweeping 0..180 degrees and back every 6 s, and a 128x64 SSD1306 OLED redrawn 30
// times a second showing where its arm is: a border, a bar at the arm's angle, and along the top a
// tick a frame that starts again each second. The whole 1024-byte picture goes out every frame,
// as the common display libraries send it: the window set to the whole panel, then the data in
// transfers of as many bytes as Wire's buffer takes after their control byte.
// Wiring: OLED SDA to D4, SCL to D5 (the module carries the pull-ups), VCC 3V3, GND (address
// 0x3C); servo signal to D1, its power from 5V and GND.
#include <Servo.h>
#include <Wire.h>

const uint8_t oled = 0x3c;
const uint32_t kFramesPerSecond = 30;
const int kBarWidth = 8;
uint8_t screen[8 * 128];
Servo servo;
uint32_t frame = 0;
uint32_t started_at = 0;

// A run of commands after one control byte 0x00 (Co 0, D/C# 0).
void commands(const uint8_t* bytes, int count) {
  Wire.beginTransmission(oled);
  Wire.write(0x00);
  Wire.write(bytes, count);
  Wire.endTransmission();
}

// The power-on sequence of a 128x64 module with its charge pump: display off, clock, multiplex 64,
// no offset, start line 0, charge pump on, horizontal addressing, column 127 on SEG0, COM scanned
// from COM63, alternative COM pins, contrast, pre-charge, VCOMH, RAM shown, not inverted, no
// scroll, display on.
const uint8_t init_sequence[] = {
  0xae, 0xd5, 0x80, 0xa8, 0x3f, 0xd3, 0x00, 0x40, 0x8d, 0x14, 0x20, 0x00, 0xa1, 0xc8,
  0xda, 0x12, 0x81, 0xcf, 0xd9, 0xf1, 0xdb, 0x40, 0xa4, 0xa6, 0x2e, 0xaf,
};

void pixel(int x, int y) {
  screen[(y / 8) * 128 + x] |= 1 << (y % 8);
}

// The arm's angle for a frame: up by 2 degrees a frame to 180, then back down.
int angle_at(uint32_t n) {
  uint32_t step = n % 180;
  return step <= 90 ? step * 2 : (180 - step) * 2;
}

void draw(int angle) {
  memset(screen, 0, sizeof screen);
  for (int x = 0; x < 128; x++) {
    pixel(x, 0);
    pixel(x, 63);
  }
  for (int y = 0; y < 64; y++) {
    pixel(0, y);
    pixel(127, y);
  }
  // Ticks: one 4-pixel mark a frame of this second, on row 3.
  for (uint32_t t = 0; t <= frame % kFramesPerSecond; t++) {
    for (int x = 0; x < 3; x++) pixel(2 + t * 4 + x, 3);
  }
  int left = 2 + angle * (124 - kBarWidth) / 180;
  for (int x = left; x < left + kBarWidth; x++) {
    for (int y = 8; y < 62; y++) pixel(x, y);
  }
}

// The whole buffer: the window over all columns and pages, then the data after a control byte
// 0x40 (Co 0, D/C# 1), BUFFER_LENGTH - 1 bytes a transfer.
void show() {
  const uint8_t window[] = {0x21, 0, 127, 0x22, 0, 7};
  commands(window, sizeof window);
  const int chunk = BUFFER_LENGTH - 1;
  for (int i = 0; i < (int)sizeof screen; i += chunk) {
    int n = (int)sizeof screen - i < chunk ? (int)sizeof screen - i : chunk;
    Wire.beginTransmission(oled);
    Wire.write(0x40);
    Wire.write(screen + i, n);
    Wire.endTransmission();
  }
}

void setup() {
  servo.attach(D1);
  Wire.begin();
  Wire.setClock(400000);
  commands(init_sequence, sizeof init_sequence);
  started_at = millis();
}

// Frame n is due at n / 30 s from the start: the wait to it sleeps.
void loop() {
  uint32_t due = started_at + frame * 1000 / kFramesPerSecond;
  int32_t wait = (int32_t)(due - millis());
  if (wait > 0) delay(wait);
  int angle = angle_at(frame);
  servo.write(angle);
  draw(angle);
  show();
  frame++;
}
