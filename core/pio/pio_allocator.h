// Bookkeeping of the two PIO blocks' resources, without touching hardware: which state machines
// are claimed, for which program, and where each program sits in its block's instruction
// memory. A program is known by its code table (PioProgram::code), so every copy of a program's
// description shares one load. Each claimed state machine holds a reference to its program: a
// program stays loaded while any state machine of its block holds it, and its slots are free
// again with the last release.
//
// The chip API (hardware/pio.h) claims the same resources the other way round, as its libraries
// expect: a state machine by itself (held with no program), and a program's slots by themselves
// (held until removed, whoever runs them). Both kinds of claim see each other, so a library and
// a driver never share a state machine or a slot.
#pragma once
#include <stdint.h>

#include "pio/pio_program.h"

namespace core {

// Slots the chip API holds by themselves, a mask per block. Kept apart from the allocator: an
// image that never adds a program that way reads a constant 0 here and carries none of it.
using PioAdded = uint32_t[2];
inline constexpr PioAdded kNothingAdded = {};

class PioAllocator {
 public:
  static constexpr uint8_t kBlocks = 2;
  static constexpr uint8_t kSmsPerBlock = 4;
  static constexpr uint8_t kSlotsPerBlock = 32;

  struct Claim {
    uint8_t pio;
    uint8_t sm;
    uint8_t offset;  // where the program starts in the block's instruction memory
    bool load;       // the program is new in this block: its words must be written
  };

  // Claims a free state machine, preferring a block that already holds the program, else one
  // with room to load it. False, with nothing changed, when no block can run it.
  bool claim(const PioProgram& program, Claim& out, const PioAdded& added = kNothingAdded);
  // Gives up a claim made for `program`. False, with nothing changed, if that state machine
  // holds no claim for that program.
  bool release(uint8_t pio, uint8_t sm, const PioProgram& program);

  // A state machine claimed by itself. False, with nothing changed, if it is taken.
  bool claim_sm(uint8_t pio, uint8_t sm);
  // The lowest free state machine of block `pio`, claimed by itself; -1 when none is free.
  int claim_free_sm(uint8_t pio);
  // Gives up a claim made by claim_sm or claim_free_sm; false for any other.
  bool unclaim_sm(uint8_t pio, uint8_t sm);
  // Claimed in either way.
  bool sm_claimed(uint8_t pio, uint8_t sm) const;

  // Slots for `length` words at `origin` (-1: anywhere, the highest free run first), held by
  // themselves in `added`: the offset, or -1 with nothing changed.
  int add_slots(PioAdded& added, uint8_t pio, uint8_t length, int8_t origin) const;
  bool can_add_slots(const PioAdded& added, uint8_t pio, uint8_t length, int8_t origin) const;
  // Frees slots held by add_slots; slots held for a driver's program stay held.
  static void remove_slots(PioAdded& added, uint8_t pio, uint8_t offset, uint8_t length);

  uint8_t free_sms() const;
  uint8_t free_slots(const PioAdded& added = kNothingAdded) const;
  // Where `program` is loaded in block `pio`, or -1.
  int offset_of(uint8_t pio, const PioProgram& program) const;

 private:
  // What a state machine holds: its program (code nullptr when free) and where it is loaded.
  struct Holder {
    const uint16_t* code;
    uint8_t length;
    uint8_t offset;
  };
  struct Block {
    Holder sms[kSmsPerBlock];
  };

  static int free_sm(const Block& b);
  static int find(const Block& b, const PioProgram& program);  // offset, or -1
  static uint32_t used_slots(const Block& b, uint32_t added);
  static int place(const Block& b, uint32_t added, const PioProgram& program);  // only length and origin

  // All zero when nothing is claimed, so a global allocator starts in .bss.
  Block blocks_[kBlocks] = {};
};

}  // namespace core
