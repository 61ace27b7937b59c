// Test image: USB serial writes where the USB interrupt cannot be taken. Sent 'm', it prints 2000
// bytes with interrupts masked; a rising edge on GPIO 26 prints 2000 bytes from inside the pin
// interrupt's handler. Either is more than the port buffers, so the writes must wait for the host
// there. Sent 'r', it says how many bytes the last burst put in and how long that took.
const int kTrigger = 26;
const int kLines = 40;  // of 50 bytes

const char* volatile g_where = "none";
volatile size_t g_sent;
volatile uint32_t g_took_us;

void burst(const char* where) {
  uint32_t start = micros();
  size_t sent = 0;
  for (int i = 0; i < kLines; i++) {
    // "<where> NN ....", 48 characters and CR LF
    char line[50];
    size_t n = 0;
    for (const char* p = where; *p; p++) line[n++] = *p;
    line[n++] = ' ';
    line[n++] = '0' + i / 10;
    line[n++] = '0' + i % 10;
    line[n++] = ' ';
    while (n < 48) line[n++] = '.';
    line[48] = '\r';
    line[49] = '\n';
    sent += Serial.write(reinterpret_cast<const uint8_t*>(line), sizeof line);
  }
  g_where = where;
  g_sent = sent;
  g_took_us = micros() - start;
}

void fromHandler() { burst("handler"); }

void setup() {
  Serial.begin(115200);
  pinMode(kTrigger, INPUT_PULLDOWN);
  attachInterrupt(digitalPinToInterrupt(kTrigger), fromHandler, RISING);
}

void loop() {
  int c = Serial.read();
  if (c == 'm') {
    noInterrupts();
    burst("masked");
    interrupts();
  } else if (c == 'r') {
    Serial.print(g_where);
    Serial.print(" sent ");
    Serial.print(g_sent);
    Serial.print(" in ");
    Serial.print(g_took_us);
    Serial.println(" us");
  }
}
