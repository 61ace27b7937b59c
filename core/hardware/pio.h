// The PIO blocks through the chip API's names and meanings, for libraries written against it
// (and the headers pioasm generates). State machines and instruction memory are claimed on the
// core's own bookkeeping (pio/pio_allocator.h), which the core's drivers (tone, the pixel
// driver) claim from too: a library never gets a state machine or a slot one of them holds.
//
// Register fields are the register map's (SMx_CLKDIV, _EXECCTRL, _SHIFTCTRL, _PINCTRL, CTRL,
// FSTAT, FDEBUG, FLEVEL, IRQ, INTE0). A "panic" of the chip API (a claim that must succeed but
// cannot) is pico/platform.h's panic().
#pragma once
#include "hardware/address_mapped.h"
#include "hardware/dreq.h"
#include "hardware/pio_instructions.h"
#include "hardware/regs/pio.h"
#include "hardware/structs/pio.h"
#include "pico/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef pio_hw_t *PIO;
#define pio0 pio0_hw
#define pio1 pio1_hw

#define NUM_PIOS 2u
#define NUM_PIO_STATE_MACHINES 4u
#define PIO_INSTRUCTION_COUNT 32u

// Both blocks leave reset before setup() in every image that includes this header (as the chip
// API's start-up releases every block), so a library may write a block's registers before it
// loads a program; images that do not include it keep them in reset until a driver loads one.
void pio_api_unreset(void);
#ifndef HARDWARE_API_NO_START_UP
__attribute__((constructor, used)) static void pio_api_unreset_at_start(void) { pio_api_unreset(); }
#endif


// A program as pioasm emits it: its words, with JMP targets relative to its first word, its
// length, and the offset it must load at (-1: anywhere). pio_version is what newer pioasm
// emits for the RP2040 (0); older headers leave it out.
typedef struct pio_program {
  const uint16_t *instructions;
  uint8_t length;
  int8_t origin;
  uint8_t pio_version;
} pio_program_t;

// A state machine's configuration: the four registers pio_sm_set_config writes.
typedef struct {
  uint32_t clkdiv;
  uint32_t execctrl;
  uint32_t shiftctrl;
  uint32_t pinctrl;
} pio_sm_config;

enum pio_fifo_join {
  PIO_FIFO_JOIN_NONE = 0,
  PIO_FIFO_JOIN_TX = 1,  // SHIFTCTRL FJOIN_TX: an eight-deep TX FIFO, no RX FIFO
  PIO_FIFO_JOIN_RX = 2,  // SHIFTCTRL FJOIN_RX
};

enum pio_mov_status_type {
  STATUS_TX_LESSTHAN = 0,  // EXECCTRL STATUS_SEL
  STATUS_RX_LESSTHAN = 1,
};

// INTR bit numbers, the sources of the blocks' two interrupt lines.
enum pio_interrupt_source {
  pis_sm0_rx_fifo_not_empty = PIO_INTR_SM0_RXNEMPTY_LSB,
  pis_sm1_rx_fifo_not_empty = PIO_INTR_SM1_RXNEMPTY_LSB,
  pis_sm2_rx_fifo_not_empty = PIO_INTR_SM2_RXNEMPTY_LSB,
  pis_sm3_rx_fifo_not_empty = PIO_INTR_SM3_RXNEMPTY_LSB,
  pis_sm0_tx_fifo_not_full = PIO_INTR_SM0_TXNFULL_LSB,
  pis_sm1_tx_fifo_not_full = PIO_INTR_SM1_TXNFULL_LSB,
  pis_sm2_tx_fifo_not_full = PIO_INTR_SM2_TXNFULL_LSB,
  pis_sm3_tx_fifo_not_full = PIO_INTR_SM3_TXNFULL_LSB,
  pis_interrupt0 = PIO_INTR_SM0_LSB,
  pis_interrupt1 = PIO_INTR_SM1_LSB,
  pis_interrupt2 = PIO_INTR_SM2_LSB,
  pis_interrupt3 = PIO_INTR_SM3_LSB,
};

static inline uint pio_get_index(PIO pio) { return pio == pio1 ? 1u : 0u; }

// --- configuration (no hardware touched) ---

// The register values as after reset, with the chip API's defaults: clock divider 1, wrap
// 0..31, both shifts to the right at 32 bits without autopush/autopull, OUT to 32 pins from 0,
// no SET pins, no side-set, jump pin 0, MOV STATUS on TX level below 0.
static inline pio_sm_config pio_get_default_sm_config(void) {
  pio_sm_config c;
  c.clkdiv = 1u << PIO_SM0_CLKDIV_INT_LSB;
  c.execctrl = 31u << PIO_SM0_EXECCTRL_WRAP_TOP_LSB;
  c.shiftctrl = PIO_SM0_SHIFTCTRL_OUT_SHIFTDIR_BITS | PIO_SM0_SHIFTCTRL_IN_SHIFTDIR_BITS;
  c.pinctrl = 32u << PIO_SM0_PINCTRL_OUT_COUNT_LSB;
  return c;
}

static inline uint32_t _pio_field(uint32_t reg, uint32_t bits, uint lsb, uint32_t value) {
  return (reg & ~bits) | ((value << lsb) & bits);
}

static inline void sm_config_set_out_pins(pio_sm_config *c, uint out_base, uint out_count) {
  c->pinctrl = _pio_field(c->pinctrl, PIO_SM0_PINCTRL_OUT_BASE_BITS, PIO_SM0_PINCTRL_OUT_BASE_LSB, out_base);
  c->pinctrl = _pio_field(c->pinctrl, PIO_SM0_PINCTRL_OUT_COUNT_BITS, PIO_SM0_PINCTRL_OUT_COUNT_LSB, out_count);
}

static inline void sm_config_set_set_pins(pio_sm_config *c, uint set_base, uint set_count) {
  c->pinctrl = _pio_field(c->pinctrl, PIO_SM0_PINCTRL_SET_BASE_BITS, PIO_SM0_PINCTRL_SET_BASE_LSB, set_base);
  c->pinctrl = _pio_field(c->pinctrl, PIO_SM0_PINCTRL_SET_COUNT_BITS, PIO_SM0_PINCTRL_SET_COUNT_LSB, set_count);
}

static inline void sm_config_set_in_pins(pio_sm_config *c, uint in_base) {
  c->pinctrl = _pio_field(c->pinctrl, PIO_SM0_PINCTRL_IN_BASE_BITS, PIO_SM0_PINCTRL_IN_BASE_LSB, in_base);
}

static inline void sm_config_set_sideset_pins(pio_sm_config *c, uint sideset_base) {
  c->pinctrl = _pio_field(c->pinctrl, PIO_SM0_PINCTRL_SIDESET_BASE_BITS, PIO_SM0_PINCTRL_SIDESET_BASE_LSB, sideset_base);
}

// bit_count: the bits side-set takes from the Delay/side-set field, the enable bit included
// when optional (pioasm passes them so for ".side_set 1 opt": 2, true).
static inline void sm_config_set_sideset(pio_sm_config *c, uint bit_count, bool optional, bool pindirs) {
  c->pinctrl = _pio_field(c->pinctrl, PIO_SM0_PINCTRL_SIDESET_COUNT_BITS, PIO_SM0_PINCTRL_SIDESET_COUNT_LSB, bit_count);
  c->execctrl = _pio_field(c->execctrl, PIO_SM0_EXECCTRL_SIDE_EN_BITS, PIO_SM0_EXECCTRL_SIDE_EN_LSB, optional);
  c->execctrl = _pio_field(c->execctrl, PIO_SM0_EXECCTRL_SIDE_PINDIR_BITS, PIO_SM0_EXECCTRL_SIDE_PINDIR_LSB, pindirs);
}

// clk_sys / (div_int + div_frac / 256); div_int 0 means 65536 (then div_frac must be 0).
static inline void sm_config_set_clkdiv_int_frac(pio_sm_config *c, uint16_t div_int, uint8_t div_frac) {
  c->clkdiv = (uint32_t)div_int << PIO_SM0_CLKDIV_INT_LSB | (uint32_t)div_frac << PIO_SM0_CLKDIV_FRAC_LSB;
}

// div in 1..65536, its fraction truncated to 1/256.
static inline void pio_calculate_clkdiv_from_float(float div, uint16_t *div_int, uint8_t *div_frac) {
  *div_int = (uint16_t)div;
  *div_frac = *div_int == 0 ? 0 : (uint8_t)((div - (float)*div_int) * 256.0f);
}

static inline void sm_config_set_clkdiv(pio_sm_config *c, float div) {
  uint16_t div_int;
  uint8_t div_frac;
  pio_calculate_clkdiv_from_float(div, &div_int, &div_frac);
  sm_config_set_clkdiv_int_frac(c, div_int, div_frac);
}

// Absolute instruction addresses: EXECCTRL WRAP_BOTTOM and WRAP_TOP.
static inline void sm_config_set_wrap(pio_sm_config *c, uint wrap_target, uint wrap) {
  c->execctrl = _pio_field(c->execctrl, PIO_SM0_EXECCTRL_WRAP_BOTTOM_BITS, PIO_SM0_EXECCTRL_WRAP_BOTTOM_LSB, wrap_target);
  c->execctrl = _pio_field(c->execctrl, PIO_SM0_EXECCTRL_WRAP_TOP_BITS, PIO_SM0_EXECCTRL_WRAP_TOP_LSB, wrap);
}

static inline void sm_config_set_jmp_pin(pio_sm_config *c, uint pin) {
  c->execctrl = _pio_field(c->execctrl, PIO_SM0_EXECCTRL_JMP_PIN_BITS, PIO_SM0_EXECCTRL_JMP_PIN_LSB, pin);
}

// Thresholds 1..32 (32 is written as 0).
static inline void sm_config_set_in_shift(pio_sm_config *c, bool shift_right, bool autopush, uint push_threshold) {
  c->shiftctrl = _pio_field(c->shiftctrl, PIO_SM0_SHIFTCTRL_IN_SHIFTDIR_BITS, PIO_SM0_SHIFTCTRL_IN_SHIFTDIR_LSB, shift_right);
  c->shiftctrl = _pio_field(c->shiftctrl, PIO_SM0_SHIFTCTRL_AUTOPUSH_BITS, PIO_SM0_SHIFTCTRL_AUTOPUSH_LSB, autopush);
  c->shiftctrl = _pio_field(c->shiftctrl, PIO_SM0_SHIFTCTRL_PUSH_THRESH_BITS, PIO_SM0_SHIFTCTRL_PUSH_THRESH_LSB, push_threshold & 0x1fu);
}

static inline void sm_config_set_out_shift(pio_sm_config *c, bool shift_right, bool autopull, uint pull_threshold) {
  c->shiftctrl = _pio_field(c->shiftctrl, PIO_SM0_SHIFTCTRL_OUT_SHIFTDIR_BITS, PIO_SM0_SHIFTCTRL_OUT_SHIFTDIR_LSB, shift_right);
  c->shiftctrl = _pio_field(c->shiftctrl, PIO_SM0_SHIFTCTRL_AUTOPULL_BITS, PIO_SM0_SHIFTCTRL_AUTOPULL_LSB, autopull);
  c->shiftctrl = _pio_field(c->shiftctrl, PIO_SM0_SHIFTCTRL_PULL_THRESH_BITS, PIO_SM0_SHIFTCTRL_PULL_THRESH_LSB, pull_threshold & 0x1fu);
}

static inline void sm_config_set_fifo_join(pio_sm_config *c, enum pio_fifo_join join) {
  c->shiftctrl = (c->shiftctrl & ~(PIO_SM0_SHIFTCTRL_FJOIN_TX_BITS | PIO_SM0_SHIFTCTRL_FJOIN_RX_BITS)) |
                 ((uint32_t)join << PIO_SM0_SHIFTCTRL_FJOIN_TX_LSB);
}

// EXECCTRL OUT_STICKY, INLINE_OUT_EN and OUT_EN_SEL.
static inline void sm_config_set_out_special(pio_sm_config *c, bool sticky, bool has_enable_pin, uint enable_pin_index) {
  c->execctrl = _pio_field(c->execctrl, PIO_SM0_EXECCTRL_OUT_STICKY_BITS, PIO_SM0_EXECCTRL_OUT_STICKY_LSB, sticky);
  c->execctrl = _pio_field(c->execctrl, PIO_SM0_EXECCTRL_INLINE_OUT_EN_BITS, PIO_SM0_EXECCTRL_INLINE_OUT_EN_LSB, has_enable_pin);
  c->execctrl = _pio_field(c->execctrl, PIO_SM0_EXECCTRL_OUT_EN_SEL_BITS, PIO_SM0_EXECCTRL_OUT_EN_SEL_LSB, enable_pin_index);
}

static inline void sm_config_set_mov_status(pio_sm_config *c, enum pio_mov_status_type status_sel, uint status_n) {
  c->execctrl = _pio_field(c->execctrl, PIO_SM0_EXECCTRL_STATUS_SEL_BITS, PIO_SM0_EXECCTRL_STATUS_SEL_LSB, status_sel);
  c->execctrl = _pio_field(c->execctrl, PIO_SM0_EXECCTRL_STATUS_N_BITS, PIO_SM0_EXECCTRL_STATUS_N_LSB, status_n);
}

// --- claims and instruction memory (on the core's bookkeeping) ---

void pio_sm_claim(PIO pio, uint sm);  // panics if the state machine is taken
void pio_claim_sm_mask(PIO pio, uint sm_mask);
// The lowest free state machine of the block, claimed; -1 if none (panic if required).
int pio_claim_unused_sm(PIO pio, bool required);
void pio_sm_unclaim(PIO pio, uint sm);
bool pio_sm_is_claimed(PIO pio, uint sm);

bool pio_can_add_program(PIO pio, const pio_program_t *program);
bool pio_can_add_program_at_offset(PIO pio, const pio_program_t *program, uint offset);
// Loads the program with its JMP targets moved by its offset: at its origin, or where there is
// room (the highest free run). Returns the offset; panics when it does not fit.
uint pio_add_program(PIO pio, const pio_program_t *program);
void pio_add_program_at_offset(PIO pio, const pio_program_t *program, uint offset);
// Frees the slots the program was loaded in; the words stay until overwritten.
void pio_remove_program(PIO pio, const pio_program_t *program, uint loaded_offset);
// Frees and clears every slot loaded through this API; programs the core's drivers hold stay.
void pio_clear_instruction_memory(PIO pio);

// --- one state machine ---

static inline void pio_sm_set_config(PIO pio, uint sm, const pio_sm_config *config) {
  pio->sm[sm].clkdiv = config->clkdiv;
  pio->sm[sm].execctrl = config->execctrl;
  pio->sm[sm].shiftctrl = config->shiftctrl;
  pio->sm[sm].pinctrl = config->pinctrl;
}

static inline void pio_sm_set_enabled(PIO pio, uint sm, bool enabled) {
  if (enabled) {
    hw_set_bits(&pio->ctrl, 1u << (PIO_CTRL_SM_ENABLE_LSB + sm));
  } else {
    hw_clear_bits(&pio->ctrl, 1u << (PIO_CTRL_SM_ENABLE_LSB + sm));
  }
}

// Several state machines of one block at once, so they start on the same cycle.
static inline void pio_set_sm_mask_enabled(PIO pio, uint32_t mask, bool enabled) {
  if (enabled) {
    hw_set_bits(&pio->ctrl, (mask & 0xfu) << PIO_CTRL_SM_ENABLE_LSB);
  } else {
    hw_clear_bits(&pio->ctrl, (mask & 0xfu) << PIO_CTRL_SM_ENABLE_LSB);
  }
}

// CTRL SM_RESTART: shift counters, delay and stall state cleared; PC, X, Y, OSR kept.
static inline void pio_sm_restart(PIO pio, uint sm) { hw_set_bits(&pio->ctrl, 1u << (PIO_CTRL_SM_RESTART_LSB + sm)); }
static inline void pio_restart_sm_mask(PIO pio, uint32_t mask) {
  hw_set_bits(&pio->ctrl, (mask & 0xfu) << PIO_CTRL_SM_RESTART_LSB);
}
// CTRL CLKDIV_RESTART: the divider starts again from phase 0.
static inline void pio_sm_clkdiv_restart(PIO pio, uint sm) {
  hw_set_bits(&pio->ctrl, 1u << (PIO_CTRL_CLKDIV_RESTART_LSB + sm));
}
static inline void pio_clkdiv_restart_sm_mask(PIO pio, uint32_t mask) {
  hw_set_bits(&pio->ctrl, (mask & 0xfu) << PIO_CTRL_CLKDIV_RESTART_LSB);
}

// Executes one instruction now (SMx_INSTR), also while disabled.
static inline void pio_sm_exec(PIO pio, uint sm, uint instr) { pio->sm[sm].instr = instr; }
static inline bool pio_sm_is_exec_stalled(PIO pio, uint sm) {
  return (pio->sm[sm].execctrl & PIO_SM0_EXECCTRL_EXEC_STALLED_BITS) != 0;
}
// For an instruction that may stall (a WAIT, a blocking PULL): returns once it completed.
static inline void pio_sm_exec_wait_blocking(PIO pio, uint sm, uint instr) {
  pio_sm_exec(pio, sm, instr);
  while (pio_sm_is_exec_stalled(pio, sm)) {
  }
}

static inline uint8_t pio_sm_get_pc(PIO pio, uint sm) { return (uint8_t)pio->sm[sm].addr; }

static inline void pio_sm_set_wrap(PIO pio, uint sm, uint wrap_target, uint wrap) {
  uint32_t e = pio->sm[sm].execctrl;
  e = _pio_field(e, PIO_SM0_EXECCTRL_WRAP_BOTTOM_BITS, PIO_SM0_EXECCTRL_WRAP_BOTTOM_LSB, wrap_target);
  pio->sm[sm].execctrl = _pio_field(e, PIO_SM0_EXECCTRL_WRAP_TOP_BITS, PIO_SM0_EXECCTRL_WRAP_TOP_LSB, wrap);
}

static inline void pio_sm_set_clkdiv_int_frac(PIO pio, uint sm, uint16_t div_int, uint8_t div_frac) {
  pio->sm[sm].clkdiv = (uint32_t)div_int << PIO_SM0_CLKDIV_INT_LSB | (uint32_t)div_frac << PIO_SM0_CLKDIV_FRAC_LSB;
}
static inline void pio_sm_set_clkdiv(PIO pio, uint sm, float div) {
  uint16_t div_int;
  uint8_t div_frac;
  pio_calculate_clkdiv_from_float(div, &div_int, &div_frac);
  pio_sm_set_clkdiv_int_frac(pio, sm, div_int, div_frac);
}

// Empties both FIFOs: toggling FJOIN_RX flushes them (twice, to keep the join).
static inline void pio_sm_clear_fifos(PIO pio, uint sm) {
  hw_xor_bits(&pio->sm[sm].shiftctrl, PIO_SM0_SHIFTCTRL_FJOIN_RX_BITS);
  hw_xor_bits(&pio->sm[sm].shiftctrl, PIO_SM0_SHIFTCTRL_FJOIN_RX_BITS);
}

// Disables the state machine, applies the configuration, clears both FIFOs and the state
// machine's FDEBUG flags, restarts it and its clock divider and jumps to initial_pc. It stays
// disabled: pio_sm_set_enabled starts it.
void pio_sm_init(PIO pio, uint sm, uint initial_pc, const pio_sm_config *config);

// --- FIFOs ---

static inline bool pio_sm_is_rx_fifo_full(PIO pio, uint sm) { return (pio->fstat & (1u << (PIO_FSTAT_RXFULL_LSB + sm))) != 0; }
static inline bool pio_sm_is_rx_fifo_empty(PIO pio, uint sm) { return (pio->fstat & (1u << (PIO_FSTAT_RXEMPTY_LSB + sm))) != 0; }
static inline bool pio_sm_is_tx_fifo_full(PIO pio, uint sm) { return (pio->fstat & (1u << (PIO_FSTAT_TXFULL_LSB + sm))) != 0; }
static inline bool pio_sm_is_tx_fifo_empty(PIO pio, uint sm) { return (pio->fstat & (1u << (PIO_FSTAT_TXEMPTY_LSB + sm))) != 0; }

// FLEVEL: four bits each, TX then RX, a byte per state machine.
static inline uint pio_sm_get_tx_fifo_level(PIO pio, uint sm) {
  return (pio->flevel >> (PIO_FLEVEL_TX1_LSB - PIO_FLEVEL_TX0_LSB) * sm >> PIO_FLEVEL_TX0_LSB) & 0xfu;
}
static inline uint pio_sm_get_rx_fifo_level(PIO pio, uint sm) {
  return (pio->flevel >> (PIO_FLEVEL_RX1_LSB - PIO_FLEVEL_RX0_LSB) * sm >> PIO_FLEVEL_RX0_LSB) & 0xfu;
}

// Writes the TX FIFO whether or not it is full (a write to a full FIFO is lost, FDEBUG TXOVER).
static inline void pio_sm_put(PIO pio, uint sm, uint32_t data) { pio->txf[sm] = data; }
static inline void pio_sm_put_blocking(PIO pio, uint sm, uint32_t data) {
  while (pio_sm_is_tx_fifo_full(pio, sm)) {
  }
  pio_sm_put(pio, sm, data);
}
static inline uint32_t pio_sm_get(PIO pio, uint sm) { return pio->rxf[sm]; }
static inline uint32_t pio_sm_get_blocking(PIO pio, uint sm) {
  while (pio_sm_is_rx_fifo_empty(pio, sm)) {
  }
  return pio_sm_get(pio, sm);
}

// Empties the TX FIFO through the state machine's OSR by executing pulls (an OUT NULL, 32 when
// autopull is on), the words lost.
void pio_sm_drain_tx_fifo(PIO pio, uint sm);

// For hardware/dma.h: the DREQ that paces a channel on this FIFO.
static inline uint pio_get_dreq(PIO pio, uint sm, bool is_tx) {
  return (pio_get_index(pio) ? DREQ_PIO1_TX0 : DREQ_PIO0_TX0) + sm + (is_tx ? 0u : DREQ_PIO0_RX0 - DREQ_PIO0_TX0);
}

// --- pins ---

// Hands the pin to the block (IO_BANK0 FUNCSEL PIO0/PIO1).
void pio_gpio_init(PIO pio, uint pin);
// Through the state machine (SET PINDIRS / SET PINS executed on it, its PINCTRL restored
// after): the directions of count pins from pin_base, and the pins' output levels.
void pio_sm_set_consecutive_pindirs(PIO pio, uint sm, uint pin_base, uint pin_count, bool is_out);
void pio_sm_set_pins(PIO pio, uint sm, uint32_t pin_values);
void pio_sm_set_pins_with_mask(PIO pio, uint sm, uint32_t pin_values, uint32_t pin_mask);
void pio_sm_set_pindirs_with_mask(PIO pio, uint sm, uint32_t pin_dirs, uint32_t pin_mask);

// --- IRQ flags and the blocks' interrupt lines ---

static inline bool pio_interrupt_get(PIO pio, uint pio_interrupt_num) { return (pio->irq >> (pio_interrupt_num & 7u)) & 1u; }
static inline void pio_interrupt_clear(PIO pio, uint pio_interrupt_num) { pio->irq = 1u << (pio_interrupt_num & 7u); }

static inline void pio_set_irq0_source_enabled(PIO pio, enum pio_interrupt_source source, bool enabled) {
  if (enabled) {
    hw_set_bits(&pio->inte0, 1u << source);
  } else {
    hw_clear_bits(&pio->inte0, 1u << source);
  }
}
static inline void pio_set_irq1_source_enabled(PIO pio, enum pio_interrupt_source source, bool enabled) {
  if (enabled) {
    hw_set_bits(&pio->inte1, 1u << source);
  } else {
    hw_clear_bits(&pio->inte1, 1u << source);
  }
}

#ifdef __cplusplus
}
#endif
