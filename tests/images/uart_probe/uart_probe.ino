// Test image: Serial1 driven by commands over the USB serial port, one a line, each answered:
//   B <baud> <config>   Serial1.begin(baud, config)  -> "open" or "closed"
//   S <text>            Serial1.print(text)          -> "sent <what write returned>"
//   M <n>               n bytes a..z over and over, interrupts off -> "sent <what write returned>"
//   F                   Serial1.flush()              -> "flushed at <micros() on its return>"
//   E                   Serial1.end()                -> "ended"
//   R                   what Serial1 has received    -> "got <n>" and each byte in hex

void setup() {
  Serial.setTimeout(100000);
}

void loop() {
  if (!Serial.available()) return;
  String command = Serial.readStringUntil('\n');
  char what = command.length() ? command[0] : '?';
  String rest = command.length() > 2 ? command.substring(2) : String();
  if (what == 'B') {
    int space = rest.indexOf(' ');
    unsigned long baud = strtoul(rest.c_str(), nullptr, 10);
    uint16_t config = space < 0 ? SERIAL_8N1 : static_cast<uint16_t>(strtoul(rest.c_str() + space + 1, nullptr, 0));
    Serial1.begin(baud, config);
    Serial.println(Serial1 ? "open" : "closed");
  } else if (what == 'S') {
    Serial.print("sent ");
    Serial.println(Serial1.print(rest));
  } else if (what == 'M') {
    static uint8_t bytes[512];
    size_t n = strtoul(rest.c_str(), nullptr, 10) % sizeof bytes;
    for (size_t i = 0; i < n; i++) bytes[i] = 'a' + i % 26;
    noInterrupts();
    size_t sent = Serial1.write(bytes, n);
    interrupts();
    Serial.print("sent ");
    Serial.println(sent);
  } else if (what == 'F') {
    Serial1.flush();
    unsigned long at = micros();
    Serial.print("flushed at ");
    Serial.println(at);
  } else if (what == 'E') {
    Serial1.end();
    Serial.println("ended");
  } else if (what == 'R') {
    Serial.print("got ");
    Serial.print(Serial1.available());
    while (Serial1.available()) {
      Serial.print(' ');
      Serial.print(Serial1.read(), HEX);
    }
    Serial.println();
  }
}
