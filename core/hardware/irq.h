// Interrupts through the chip API: handlers in the core's vector table (the SRAM copy VTOR
// points at, the table chip/rp2040.h's irq_set_handler writes), enabling at the NVIC, and the
// NVIC's priorities. The numbers are the register map's (hardware/regs/intctrl.h).
#ifndef HARDWARE_IRQ_H
#define HARDWARE_IRQ_H

#include "pico.h"
#include "hardware/regs/intctrl.h"
#include "hardware/structs/ppb.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*irq_handler_t)(void);

// NVIC_IPRn keep the top two bits of each byte (two priority bits on the M0+): 0 is the highest.
#define PICO_HIGHEST_IRQ_PRIORITY 0x00
#define PICO_DEFAULT_IRQ_PRIORITY 0x80
#define PICO_LOWEST_IRQ_PRIORITY 0xc0

// The vector table in use: the exceptions' 16 entries, then the interrupts'.
static inline irq_handler_t *irq_vector_table(void) { return (irq_handler_t *)ppb_hw->vtor; }

// `handler` runs for interrupt `num` from now on, in place of whatever was there.
static inline void irq_set_exclusive_handler(uint num, irq_handler_t handler) {
  valid_params_if(IRQ, num < NUM_IRQS);
  irq_vector_table()[16 + num] = handler;
  __compiler_memory_barrier();
}
static inline irq_handler_t irq_get_vtable_handler(uint num) { return irq_vector_table()[16 + num]; }

// A pending request left from before is dropped on enabling, as the core does (the NVIC keeps it
// after its source is gone), and on disabling.
static inline void irq_set_enabled(uint num, bool enabled) {
  valid_params_if(IRQ, num < NUM_IRQS);
  __compiler_memory_barrier();
  if (enabled) {
    ppb_hw->nvic_icpr = 1u << num;
    ppb_hw->nvic_iser = 1u << num;
  } else {
    ppb_hw->nvic_icer = 1u << num;
    ppb_hw->nvic_icpr = 1u << num;
  }
  __compiler_memory_barrier();
}
static inline void irq_set_mask_enabled(uint32_t mask, bool enabled) {
  if (enabled) {
    ppb_hw->nvic_icpr = mask;
    ppb_hw->nvic_iser = mask;
  } else {
    ppb_hw->nvic_icer = mask;
  }
}
static inline bool irq_is_enabled(uint num) { return (ppb_hw->nvic_iser >> num) & 1u; }
static inline void irq_set_pending(uint num) { ppb_hw->nvic_ispr = 1u << num; }
static inline void irq_clear(uint num) { ppb_hw->nvic_icpr = 1u << num; }

// NVIC_IPRn take word writes only, so the byte is changed in its word.
static inline void irq_set_priority(uint num, uint8_t hardware_priority) {
  valid_params_if(IRQ, num < NUM_IRQS);
  io_rw_32 *ipr = &ppb_hw->nvic_ipr[num / 4];
  uint32_t shift = 8 * (num % 4);
  *ipr = (*ipr & ~(0xffu << shift)) | ((uint32_t)hardware_priority << shift);
}
static inline uint irq_get_priority(uint num) { return (ppb_hw->nvic_ipr[num / 4] >> (8 * (num % 4))) & 0xffu; }

// Shared handlers: several on one interrupt, each called every time it is raised, the higher
// order_priority first (those of equal priority in the order they were added). Eight at most
// over all the interrupts. An interrupt with an exclusive handler set takes no shared one (and
// the reverse): the call panics.
#define PICO_MAX_SHARED_IRQ_HANDLERS 8
#define PICO_SHARED_IRQ_HANDLER_HIGHEST_ORDER_PRIORITY 0xff
#define PICO_SHARED_IRQ_HANDLER_DEFAULT_ORDER_PRIORITY 0x80
#define PICO_SHARED_IRQ_HANDLER_LOWEST_ORDER_PRIORITY 0x00

void irq_add_shared_handler(uint num, irq_handler_t handler, uint8_t order_priority);
// Takes `handler` off interrupt `num`, shared or exclusive; with the last one gone the entry
// is empty again (an interrupt raised then restarts the chip, as an unhandled one does).
void irq_remove_handler(uint num, irq_handler_t handler);
bool irq_has_shared_handler(uint num);
// The exclusive handler set for `num`, or NULL when it has none (or has shared ones).
irq_handler_t irq_get_exclusive_handler(uint num);

#ifdef __cplusplus
}
#endif

#endif
