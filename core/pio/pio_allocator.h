// Bookkeeping of the two PIO blocks' resources, without touching hardware: which state machines
// are claimed, for which program, and where each program sits in its block's instruction
// memory. A program is known by its code table (PioProgram::code), so every copy of a program's
// description shares one load. Each claimed state machine holds a reference to its program: a
// program stays loaded while any state machine of its block holds it, and its slots are free
// again with the last release.
#pragma once
#include <stdint.h>

#include "pio/pio_program.h"

namespace core {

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
  bool claim(const PioProgram& program, Claim& out);
  // Gives up a claim made for `program`. False, with nothing changed, if that state machine
  // holds no claim for that program.
  bool release(uint8_t pio, uint8_t sm, const PioProgram& program);

  uint8_t free_sms() const;
  uint8_t free_slots() const;
  // Where `program` is loaded in block `pio`, or -1.
  int offset_of(uint8_t pio, const PioProgram& program) const;

 private:
  // What a state machine holds: its program (code nullptr when free) and where it is loaded.
  struct Holder {
    const uint16_t* code;
    uint8_t length;
    uint8_t offset;
  };
  using Block = Holder[kSmsPerBlock];

  static int free_sm(const Block& b);
  static int find(const Block& b, const PioProgram& program);  // offset, or -1
  static uint32_t used_slots(const Block& b);
  static int place(const Block& b, const PioProgram& program);

  // All zero when nothing is claimed, so a global allocator starts in .bss.
  Block blocks_[kBlocks] = {};
};

}  // namespace core
