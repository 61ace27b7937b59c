void setup() {
  Serial.begin(115200);
  delay(1000);
  Serial.println("Pot test started");
}

void loop() {
  int value = analogRead(29);
  Serial.print("Pot value: ");
  Serial.println(value, 10);
  delay(150);
}
