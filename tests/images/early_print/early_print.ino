// Test image: prints at once in setup(), long before a host can have opened the USB serial
// port (it opens some 100 ms after reset, once enumeration is done), then a line every half
// second, which arrives.
void setup() {
  Serial.begin(115200);
  Serial.println("printed in setup");  // 16 characters and CR LF: dropped
}

void loop() {
  delay(500);
  Serial.println("printed in loop");
}
