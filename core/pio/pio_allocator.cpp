#include "pio/pio_allocator.h"

namespace core {

uint32_t PioAllocator::mask(uint8_t offset, uint8_t length) {
  uint32_t bits = length >= 32 ? 0xffffffffu : (1u << length) - 1;
  return bits << offset;
}

int PioAllocator::find_loaded(const Block& b, const PioProgram& program) const {
  for (int i = 0; i < kSmsPerBlock; i++) {
    if (b.loaded[i].code == program.code && b.loaded[i].length == program.length) return i;
  }
  return -1;
}

int PioAllocator::free_sm(const Block& b) {
  for (int i = 0; i < kSmsPerBlock; i++) {
    if (b.program_of_sm[i] == kNone) return i;
  }
  return -1;
}

// A free run of slots for the program: its origin if it has one, else the highest free run, so
// low offsets stay open for programs that need a fixed origin.
int PioAllocator::place(const Block& b, const PioProgram& program) {
  if (program.length == 0 || program.length > kSlotsPerBlock) return -1;
  int last = kSlotsPerBlock - program.length;
  if (program.origin >= 0) {
    if (program.origin > last) return -1;
    return (b.used_slots & mask(program.origin, program.length)) ? -1 : program.origin;
  }
  for (int at = last; at >= 0; at--) {
    if (!(b.used_slots & mask(at, program.length))) return at;
  }
  return -1;
}

bool PioAllocator::claim(const PioProgram& program, Claim& out) {
  // First a block that already holds the program.
  for (uint8_t p = 0; p < kBlocks; p++) {
    Block& b = blocks_[p];
    int index = find_loaded(b, program);
    int sm = free_sm(b);
    if (index < 0 || sm < 0) continue;
    b.loaded[index].refs++;
    b.program_of_sm[sm] = static_cast<uint8_t>(index);
    out = {p, static_cast<uint8_t>(sm), b.loaded[index].offset, false};
    return true;
  }
  // Then a block with a free state machine and room for it.
  for (uint8_t p = 0; p < kBlocks; p++) {
    Block& b = blocks_[p];
    int sm = free_sm(b);
    int at = place(b, program);
    if (sm < 0 || at < 0 || find_loaded(b, program) >= 0) continue;
    int index = 0;
    while (b.loaded[index].code) index++;  // a free state machine means a free entry
    b.loaded[index] = {program.code, program.length, static_cast<uint8_t>(at), 1};
    b.used_slots |= mask(static_cast<uint8_t>(at), program.length);
    b.program_of_sm[sm] = static_cast<uint8_t>(index);
    out = {p, static_cast<uint8_t>(sm), static_cast<uint8_t>(at), true};
    return true;
  }
  return false;
}

bool PioAllocator::release(uint8_t pio, uint8_t sm, const PioProgram& program) {
  if (pio >= kBlocks || sm >= kSmsPerBlock) return false;
  Block& b = blocks_[pio];
  int index = find_loaded(b, program);
  if (index < 0 || b.program_of_sm[sm] != index) return false;
  b.program_of_sm[sm] = kNone;
  Loaded& l = b.loaded[index];
  if (--l.refs == 0) {
    b.used_slots &= ~mask(l.offset, l.length);
    l = {};
  }
  return true;
}

uint8_t PioAllocator::free_sms() const {
  uint8_t n = 0;
  for (const Block& b : blocks_) {
    for (uint8_t s : b.program_of_sm) n += s == kNone;
  }
  return n;
}

uint8_t PioAllocator::free_slots() const {
  uint8_t n = 0;
  for (const Block& b : blocks_) n += static_cast<uint8_t>(kSlotsPerBlock - __builtin_popcount(b.used_slots));
  return n;
}

int PioAllocator::offset_of(uint8_t pio, const PioProgram& program) const {
  if (pio >= kBlocks) return -1;
  int index = find_loaded(blocks_[pio], program);
  return index < 0 ? -1 : blocks_[pio].loaded[index].offset;
}

}  // namespace core
