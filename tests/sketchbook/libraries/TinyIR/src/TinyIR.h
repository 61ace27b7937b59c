// NEC infrared frames through the chip API. The sender drives an IR LED's pin with a 38 kHz
// carrier (a third of each period on) from the pin's PWM slice during each mark; the receiver
// reads an IR receiver module's output (low while it sees the carrier) and decodes a frame from
// the times between its falling edges.
#pragma once
#include <Arduino.h>

#include "pico/critical_section.h"
#include "pico/time.h"

class TinyIRSender {
 public:
  // Takes the pin's PWM slice (both its channels: the carrier's period is the slice's).
  void begin(uint pin);
  // Starts sending address, ~address, command, ~command; false if a frame is still going out.
  bool send(uint8_t address, uint8_t command);
  bool busy() const { return phase_ <= kPhases; }

 private:
  // The leader's mark and space, 32 bits' mark and space, the last mark (phases 0..66); 67 ends it.
  static constexpr uint32_t kPhases = 67;
  static int64_t on_alarm(alarm_id_t id, void* self);
  int64_t step();
  uint pin_ = 0;
  uint slice_ = 0;
  uint32_t frame_ = 0;
  uint32_t due_half_us_ = 0;  // the phase's start from the frame's, in half microseconds
  volatile uint32_t phase_ = kPhases + 1;  // idle
};

class TinyIRReceiver {
 public:
  // The module's output on `pin` (pulled up; the module's is open collector).
  void begin(uint pin);
  // A whole frame came since the last read: its address and command.
  bool read(uint8_t* address, uint8_t* command);

 private:
  static void on_edge(uint gpio, uint32_t events);
  void fell(uint32_t now_us);
  critical_section_t lock_;
  uint pin_ = 0;
  uint32_t last_fall_us_ = 0;
  uint32_t bits_ = 0;
  int32_t count_ = -1;  // bits so far; -1 waiting for a leader
  uint32_t frame_ = 0;
  bool ready_ = false;
};
