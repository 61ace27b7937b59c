// Serial1, the board's UART: whatever arrives on D7 goes straight back out of D6 in capitals,
// and each line that arrives is shown on the USB serial port with its number. Waiting for a
// byte (readBytes, up to its one-second time-out) sleeps until the UART's interrupt brings one.
//
// Wiring: a 3.3 V USB-serial adapter (or another board) at 115200 baud, 8N1: its TX to D7
// (GPIO 1), its RX to D6 (GPIO 0), GND to GND.

char line[80];
size_t length;
unsigned long lines;

void setup() {
  Serial1.begin(115200);
  Serial1.println("serial1_echo: send me a line");
}

void loop() {
  char c;
  if (!Serial1.readBytes(&c, 1)) return;
  Serial1.write(toUpperCase(c));
  if (c == '\n') {
    lines++;
    Serial.print("line ");
    Serial.print(lines);
    Serial.print(": ");
    Serial.write(line, length);
    Serial.println();
    length = 0;
  } else if (c != '\r' && length < sizeof line) {
    line[length++] = c;
  }
}
