// TinyIR: two NEC frames sent from D2 and received on D3 (wired to an IR receiver module that
// sees D2's LED). What the receiver decoded is kept in `got`: address and command of each.
#include <TinyIR.h>

TinyIRSender sender;
TinyIRReceiver receiver;
volatile uint32_t got[2][2];
volatile uint32_t received;

void setup() {
  receiver.begin(D3);
  sender.begin(D2);
  const uint8_t frames[2][2] = {{0x5a, 0xc3}, {0x07, 0x1e}};
  for (auto& f : frames) {
    delay(5);
    sender.send(f[0], f[1]);
    while (sender.busy()) {
    }
    uint8_t address, command;
    uint32_t start = millis();
    while (!receiver.read(&address, &command)) {
      if (millis() - start > 20) return;
    }
    got[received][0] = address;
    got[received][1] = command;
    received = received + 1;
  }
}

void loop() {}
