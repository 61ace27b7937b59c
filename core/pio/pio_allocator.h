// Bookkeeping of the two PIO blocks' resources, without touching hardware: which state machines
// are claimed, which instruction slots hold which program, and how many claims share each
// loaded program. A program is known by its code table (PioProgram::code), so every copy of a
// program's description shares one load.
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
  // Gives up a claim made for `program`; the program's slots are freed with its last claim.
  // False, with nothing changed, if that state machine holds no claim for that program.
  bool release(uint8_t pio, uint8_t sm, const PioProgram& program);

  uint8_t free_sms() const;
  uint8_t free_slots() const;
  // Where `program` is loaded in block `pio`, or -1.
  int offset_of(uint8_t pio, const PioProgram& program) const;

 private:
  static constexpr uint8_t kNone = 0xff;
  struct Loaded {
    const uint16_t* code;  // nullptr: entry unused
    uint8_t length;
    uint8_t offset;
    uint8_t refs;
  };
  struct Block {
    uint32_t used_slots;
    uint8_t program_of_sm[kSmsPerBlock];  // index into loaded[], or kNone when free
    Loaded loaded[kSmsPerBlock];          // every loaded program has a claim, so at most 4
  };

  int find_loaded(const Block& b, const PioProgram& program) const;
  static int free_sm(const Block& b);
  static int place(const Block& b, const PioProgram& program);
  static uint32_t mask(uint8_t offset, uint8_t length);

  Block blocks_[kBlocks] = {{0, {kNone, kNone, kNone, kNone}, {}}, {0, {kNone, kNone, kNone, kNone}, {}}};
};

}  // namespace core
