// A counter on eight LEDs through a 74HC595 and eight switches read through a 74HC165, both on
// the hardware SPI bus: each transfer shifts the count out to the '595 while the '165's
// switches come in. The count and the switches are printed on the USB serial port.
//   SCK D8 to the '595's SRCLK and the '165's CLK; MOSI D10 to the '595's SER; MISO D9 from
//   the '165's QH; the '595's RCLK on D7, the '165's SH/LD on D6.
#include <SPI.h>

const int latchPin = D7;
const int loadPin = D6;
// Both parts shift on the clock's rising edge: mode 0. 1 MHz is well within 74HC timing.
const SPISettings shiftRegisters(1000000, MSBFIRST, SPI_MODE0);

byte count = 0;

void setup() {
  pinMode(latchPin, OUTPUT);
  pinMode(loadPin, OUTPUT);
  digitalWrite(loadPin, HIGH);
  SPI.begin();
}

void loop() {
  // The switches into the '165, then eight clocks: the count goes out as they come in.
  digitalWrite(loadPin, LOW);
  delayMicroseconds(1);
  digitalWrite(loadPin, HIGH);
  SPI.beginTransaction(shiftRegisters);
  byte switches = SPI.transfer(count);
  SPI.endTransaction();
  // The '595 shows what it shifted in at RCLK's rising edge.
  digitalWrite(latchPin, HIGH);
  digitalWrite(latchPin, LOW);

  Serial.print("count ");
  Serial.print(count);
  Serial.print(", switches 0x");
  Serial.println(switches, HEX);
  count++;
  delay(100);
}
