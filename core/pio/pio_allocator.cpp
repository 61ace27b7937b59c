#include "pio/pio_allocator.h"

namespace core {
namespace {

uint32_t mask(uint32_t offset, uint32_t length) {
  return (length >= 32 ? 0xffffffffu : (1u << length) - 1) << offset;
}

// What a state machine claimed by itself holds: no program's code is this table, and its
// length 0 holds no slots.
const uint16_t kNoProgram[1] = {};

}  // namespace

int PioAllocator::free_sm(const Block& b) {
  for (int i = 0; i < kSmsPerBlock; i++) {
    if (!b.sms[i].code) return i;
  }
  return -1;
}

int PioAllocator::find(const Block& b, const PioProgram& program) {
  for (const Holder& h : b.sms) {
    if (h.code && h.code == program.code && h.length == program.length) return h.offset;
  }
  return -1;
}

// Copies of one program in a block share their slots, so or-ing every holder's is exact.
uint32_t PioAllocator::used_slots(const Block& b, uint32_t added) {
  uint32_t used = added;
  for (const Holder& h : b.sms) {
    if (h.code) used |= mask(h.offset, h.length);
  }
  return used;
}

// A free run of slots for the program: its origin if it has one, else the highest free run, so
// low offsets stay open for programs that need a fixed origin.
int PioAllocator::place(const Block& b, uint32_t added, const PioProgram& program) {
  int last = kSlotsPerBlock - program.length;
  if (program.length == 0 || last < 0 || program.origin > last) return -1;
  uint32_t used = used_slots(b, added);
  for (int at = program.origin >= 0 ? program.origin : last; at >= 0; at--) {
    if (!(used & mask(static_cast<uint32_t>(at), program.length))) return at;
    if (program.origin >= 0) break;
  }
  return -1;
}

bool PioAllocator::claim(const PioProgram& program, Claim& out, const PioAdded& added) {
  // A block that already holds the program wins; else the first with room for it.
  int pick = -1, at = -1;
  bool load = false;
  for (int p = 0; p < kBlocks; p++) {
    const Block& b = blocks_[p];
    if (free_sm(b) < 0) continue;
    int loaded = find(b, program);
    if (loaded >= 0) {
      pick = p;
      at = loaded;
      load = false;
      break;
    }
    int room = pick < 0 ? place(b, added[p], program) : -1;
    if (room >= 0) {
      pick = p;
      at = room;
      load = true;
    }
  }
  if (pick < 0) return false;
  int sm = free_sm(blocks_[pick]);
  blocks_[pick].sms[sm] = {program.code, program.length, static_cast<uint8_t>(at)};
  out = {static_cast<uint8_t>(pick), static_cast<uint8_t>(sm), static_cast<uint8_t>(at), load};
  return true;
}

bool PioAllocator::release(uint8_t pio, uint8_t sm, const PioProgram& program) {
  if (pio >= kBlocks || sm >= kSmsPerBlock) return false;
  Holder& h = blocks_[pio].sms[sm];
  if (!h.code || h.code != program.code || h.length != program.length) return false;
  h.code = nullptr;
  return true;
}

uint8_t PioAllocator::free_sms() const {
  uint8_t n = 0;
  for (const Block& b : blocks_) {
    for (const Holder& h : b.sms) n += !h.code;
  }
  return n;
}

uint8_t PioAllocator::free_slots(const PioAdded& added) const {
  uint8_t n = 0;
  for (int p = 0; p < kBlocks; p++) n += static_cast<uint8_t>(kSlotsPerBlock - __builtin_popcount(used_slots(blocks_[p], added[p])));
  return n;
}

bool PioAllocator::claim_sm(uint8_t pio, uint8_t sm) {
  if (pio >= kBlocks || sm >= kSmsPerBlock || blocks_[pio].sms[sm].code) return false;
  blocks_[pio].sms[sm] = {kNoProgram, 0, 0};
  return true;
}

int PioAllocator::claim_free_sm(uint8_t pio) {
  int sm = pio < kBlocks ? free_sm(blocks_[pio]) : -1;
  if (sm >= 0) blocks_[pio].sms[sm] = {kNoProgram, 0, 0};
  return sm;
}

bool PioAllocator::unclaim_sm(uint8_t pio, uint8_t sm) {
  if (pio >= kBlocks || sm >= kSmsPerBlock || blocks_[pio].sms[sm].code != kNoProgram) return false;
  blocks_[pio].sms[sm].code = nullptr;
  return true;
}

bool PioAllocator::sm_claimed(uint8_t pio, uint8_t sm) const {
  return pio < kBlocks && sm < kSmsPerBlock && blocks_[pio].sms[sm].code;
}

namespace {
PioProgram shape(uint8_t length, int8_t origin) { return {nullptr, length, origin, 0, false, 0, 0}; }
}  // namespace

int PioAllocator::add_slots(PioAdded& added, uint8_t pio, uint8_t length, int8_t origin) const {
  int at = pio < kBlocks ? place(blocks_[pio], added[pio], shape(length, origin)) : -1;
  if (at >= 0) added[pio] |= mask(static_cast<uint32_t>(at), length);
  return at;
}

bool PioAllocator::can_add_slots(const PioAdded& added, uint8_t pio, uint8_t length, int8_t origin) const {
  return pio < kBlocks && place(blocks_[pio], added[pio], shape(length, origin)) >= 0;
}

void PioAllocator::remove_slots(PioAdded& added, uint8_t pio, uint8_t offset, uint8_t length) {
  if (pio < kBlocks && offset < kSlotsPerBlock) added[pio] &= ~mask(offset, length);
}

int PioAllocator::offset_of(uint8_t pio, const PioProgram& program) const {
  return pio < kBlocks ? find(blocks_[pio], program) : -1;
}

}  // namespace core
