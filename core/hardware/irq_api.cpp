// Shared interrupt handlers: an interrupt with any points its vector entry at one dispatcher,
// which reads the interrupt's number from IPSR and calls that interrupt's handlers from a list
// kept in call order.
#include "hardware/irq.h"

#include "hardware/sync.h"
#include "pico/platform.h"

extern "C" void isr_unhandled();

namespace {

constexpr uint8_t kNone = 0xff;

struct Slot {
  irq_handler_t handler;  // nullptr: free
  uint8_t priority;
  uint8_t next;  // next slot of the same interrupt, or kNone
};

Slot g_slots[PICO_MAX_SHARED_IRQ_HANDLERS];
uint8_t g_first[NUM_IRQS];  // 0 stands for none, else the first slot + 1, so it starts in .bss

uint8_t first(uint num) { return g_first[num] ? static_cast<uint8_t>(g_first[num] - 1) : kNone; }
void set_first(uint num, uint8_t slot) { g_first[num] = slot == kNone ? 0 : static_cast<uint8_t>(slot + 1); }

void dispatch() {
  uint32_t ipsr;
  __asm volatile("mrs %0, ipsr" : "=r"(ipsr));
  uint num = (ipsr & 0x3fu) - 16;
  // The next slot read before the call: a handler may remove itself.
  for (uint8_t s = first(num); s != kNone;) {
    uint8_t next = g_slots[s].next;
    g_slots[s].handler();
    s = next;
  }
}

bool empty_entry(irq_handler_t h) { return h == isr_unhandled || h == nullptr; }

}  // namespace

extern "C" {

void irq_add_shared_handler(uint num, irq_handler_t handler, uint8_t order_priority) {
  valid_params_if(IRQ, num < NUM_IRQS);
  uint32_t save = save_and_disable_interrupts();
  irq_handler_t current = irq_get_vtable_handler(num);
  if (current != dispatch && !empty_entry(current)) {
    restore_interrupts(save);
    panic("irq %u has an exclusive handler", num);
  }
  uint8_t slot = kNone;
  for (uint8_t s = 0; s < PICO_MAX_SHARED_IRQ_HANDLERS; ++s) {
    if (!g_slots[s].handler) {
      slot = s;
      break;
    }
  }
  if (slot == kNone) {
    restore_interrupts(save);
    panic("no shared irq handler slot left");
  }
  // After every handler of the same or a higher priority.
  uint8_t before = kNone;
  uint8_t at = first(num);
  while (at != kNone && g_slots[at].priority >= order_priority) {
    before = at;
    at = g_slots[at].next;
  }
  g_slots[slot] = {handler, order_priority, at};
  if (before == kNone) {
    set_first(num, slot);
  } else {
    g_slots[before].next = slot;
  }
  irq_set_exclusive_handler(num, dispatch);
  restore_interrupts(save);
}

void irq_remove_handler(uint num, irq_handler_t handler) {
  valid_params_if(IRQ, num < NUM_IRQS);
  uint32_t save = save_and_disable_interrupts();
  if (irq_get_vtable_handler(num) == handler) {
    irq_set_exclusive_handler(num, isr_unhandled);
  } else {
    uint8_t before = kNone;
    for (uint8_t s = first(num); s != kNone; before = s, s = g_slots[s].next) {
      if (g_slots[s].handler != handler) continue;
      if (before == kNone) {
        set_first(num, g_slots[s].next);
      } else {
        g_slots[before].next = g_slots[s].next;
      }
      g_slots[s].handler = nullptr;
      break;
    }
    if (first(num) == kNone && irq_get_vtable_handler(num) == dispatch) irq_set_exclusive_handler(num, isr_unhandled);
  }
  restore_interrupts(save);
}

bool irq_has_shared_handler(uint num) { return irq_get_vtable_handler(num) == dispatch; }

irq_handler_t irq_get_exclusive_handler(uint num) {
  irq_handler_t h = irq_get_vtable_handler(num);
  return h == dispatch || empty_entry(h) ? nullptr : h;
}

}  // extern "C"
