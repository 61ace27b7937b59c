void setup() {
  pinMode(1, OUTPUT);
  analogReadResolution(12);
}

void loop() {
  int value = analogRead(29);
  int freq = map(value, 0, 4095, 120, 2000);
  tone(1, freq, 0);
  delay(20);
}
