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
bool g_unreset;  // both blocks out of reset

void load(uint8_t pio, const PioProgram& program, uint8_t offset) {
  if (!g_unreset) {
    unreset(RESETS_PIO0 | RESETS_PIO1);
    g_unreset = true;
  }
  uint32_t base = pio_base(pio);
  for (uint8_t i = 0; i < program.length; i++) {
    reg(base + pio_instr_mem(offset + i)) = pio_asm::jmp_relocated(program.code[i], offset);
  }
}

}  // namespace

// Masked: tone's duration ends in the tick interrupt and releases from there.
bool pio_claim(const PioProgram& program, PioSm& sm, uint8_t& offset) {
  uint32_t saved = irq_save();
  PioAllocator::Claim c;
  bool ok = g_pio.claim(program, c);
  if (ok) {
    if (c.load) load(c.pio, program, c.offset);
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

uint8_t pio_free_sms() { return g_pio.free_sms(); }
uint8_t pio_free_instruction_slots() { return g_pio.free_slots(); }

}  // namespace core
