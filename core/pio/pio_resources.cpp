#include "pio/pio_resources.h"

#include "chip/pio_regs.h"
#include "chip/resets.h"
#include "chip/rp2040.h"
#include "pio/pio_allocator.h"
#include "pio/pio_asm.h"

using namespace chip;

namespace core {
namespace {

PioAllocator g_pio;
// Written only by pio_add_code and pio_remove_code: without them the compiler folds it to 0.
PioAdded g_added;
bool g_unreset;  // both blocks out of reset

void unreset_once() {
  if (!g_unreset) {
    unreset(RESETS_PIO0 | RESETS_PIO1);
    g_unreset = true;
  }
}

void load(uint8_t pio, const uint16_t* code, uint8_t length, uint8_t offset) {
  unreset_once();
  uint32_t base = pio_base(pio);
  for (uint8_t i = 0; i < length; i++) {
    reg(base + pio_instr_mem(offset + i)) = pio_asm::jmp_relocated(code[i], offset);
  }
}

}  // namespace

// Masked: tone's duration ends in the tick interrupt and releases from there.
bool pio_claim(const PioProgram& program, PioSm& sm, uint8_t& offset) {
  uint32_t saved = irq_save();
  PioAllocator::Claim c;
  bool ok = g_pio.claim(program, c, g_added);
  if (ok) {
    if (c.load) load(c.pio, program.code, program.length, c.offset);
    sm = {c.pio, c.sm};
    offset = c.offset;
  }
  irq_restore(saved);
  return ok;
}

void pio_release(const PioSm& sm, const PioProgram& program) {
  uint32_t saved = irq_save();
  g_pio.release(sm.pio, sm.sm, program);
  irq_restore(saved);
}

// Masked as above: tone may release from an interrupt between a look and a change.
bool pio_claim_sm(uint8_t pio, uint8_t sm) {
  uint32_t saved = irq_save();
  bool ok = g_pio.claim_sm(pio, sm);
  irq_restore(saved);
  return ok;
}

int pio_claim_free_sm(uint8_t pio) {
  uint32_t saved = irq_save();
  int sm = g_pio.claim_free_sm(pio);
  irq_restore(saved);
  return sm;
}

void pio_unclaim_sm(uint8_t pio, uint8_t sm) {
  uint32_t saved = irq_save();
  g_pio.unclaim_sm(pio, sm);
  irq_restore(saved);
}

bool pio_sm_claimed(uint8_t pio, uint8_t sm) { return g_pio.sm_claimed(pio, sm); }

void pio_unreset() {
  uint32_t saved = irq_save();
  unreset_once();
  irq_restore(saved);
}

int pio_add_code(uint8_t pio, const uint16_t* code, uint8_t length, int8_t origin) {
  uint32_t saved = irq_save();
  int at = g_pio.add_slots(g_added, pio, length, origin);
  if (at >= 0) load(pio, code, length, static_cast<uint8_t>(at));
  irq_restore(saved);
  return at;
}

bool pio_can_add_code(uint8_t pio, uint8_t length, int8_t origin) {
  uint32_t saved = irq_save();
  bool ok = g_pio.can_add_slots(g_added, pio, length, origin);
  irq_restore(saved);
  return ok;
}

void pio_remove_code(uint8_t pio, uint8_t offset, uint8_t length) {
  uint32_t saved = irq_save();
  PioAllocator::remove_slots(g_added, pio, offset, length);
  irq_restore(saved);
}

void pio_clear_added_code(uint8_t pio) {
  if (pio >= PioAllocator::kBlocks) return;
  uint32_t saved = irq_save();
  for (uint8_t i = 0; i < kPioInstrSlots; i++) {
    if (g_added[pio] >> i & 1u) reg(pio_base(pio) + pio_instr_mem(i)) = 0;
  }
  g_added[pio] = 0;
  irq_restore(saved);
}

uint8_t pio_free_sms() { return g_pio.free_sms(); }
uint8_t pio_free_instruction_slots() { return g_pio.free_slots(g_added); }

}  // namespace core
