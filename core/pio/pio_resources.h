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

// The chip API's claims (hardware/pio.h), on the same bookkeeping as the drivers' claims above.
// A state machine claimed by itself: false if it is taken (by either kind of claim).
bool pio_claim_sm(uint8_t pio, uint8_t sm);
// The lowest free state machine of the block, claimed; -1 when none is free.
int pio_claim_free_sm(uint8_t pio);
// Gives up a claim made by the two above; a driver's claim stays.
void pio_unclaim_sm(uint8_t pio, uint8_t sm);
bool pio_sm_claimed(uint8_t pio, uint8_t sm);
// Both blocks out of reset (once), for chip API code that writes a block before loading into it.
void pio_unreset();
// Loads `code` (JMP targets relocated by where it lands) into slots held for it by themselves,
// at `origin` or, with -1, anywhere: the offset, or -1 with nothing loaded.
int pio_add_code(uint8_t pio, const uint16_t* code, uint8_t length, int8_t origin);
bool pio_can_add_code(uint8_t pio, uint8_t length, int8_t origin);
// Frees slots pio_add_code held; words stay in the memory until overwritten.
void pio_remove_code(uint8_t pio, uint8_t offset, uint8_t length);
// Frees every slot pio_add_code held in the block and clears those words; the drivers'
// programs stay.
void pio_clear_added_code(uint8_t pio);

// For tests and the bench.
uint8_t pio_free_sms();
uint8_t pio_free_instruction_slots();

}  // namespace core
