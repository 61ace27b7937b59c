// The PIO blocks' state machines and instruction memory as owned resources: who claims a state
// machine releases it, and a program stays loaded while any claim made for it lasts.
#pragma once
#include <stdint.h>

#include "pio/pio_program.h"

namespace core {

struct PioSm {
  uint8_t pio;  // block: 0 or 1
  uint8_t sm;   // state machine in the block: 0..3
};

// Claims a free state machine on either block for `program`, preferring a block that already
// holds it, else loading it (JMP targets relocated) into a block with room. `offset` is where
// the program starts. False, with nothing claimed or loaded, when no block can run it.
bool pio_claim(const PioProgram& program, PioSm& sm, uint8_t& offset);
// Gives up the claim and its reference on the program; the program's instruction memory is
// free again with the last reference. Does not stop the state machine: disable it first.
void pio_release(const PioSm& sm, const PioProgram& program);

// For tests and the bench.
uint8_t pio_free_sms();
uint8_t pio_free_instruction_slots();

}  // namespace core
