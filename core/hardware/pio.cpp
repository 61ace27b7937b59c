// The chip API's PIO calls that are more than a register write: claims and program loading on
// the core's bookkeeping (pio/pio_resources.h), and the calls that run instructions on a state
// machine to reach its pins.
// Part of the core: no start-up entry of its own (hardware/pio.h).
#define HARDWARE_API_NO_START_UP
#include "hardware/pio.h"

#include "pico/platform.h"

#include "pio/pio_resources.h"
#include "pio/pio_sm.h"

namespace {

uint8_t index_of(PIO pio) { return static_cast<uint8_t>(pio_get_index(pio)); }

// PINCTRL with only SET_BASE and SET_COUNT: no side-set, so an executed SET side-sets nothing.
uint32_t set_pins_only(uint pin, uint count) {
  return (pin & 31u) << PIO_SM0_PINCTRL_SET_BASE_LSB | count << PIO_SM0_PINCTRL_SET_COUNT_LSB;
}

// Runs SET instructions on the state machine with its PINCTRL and EXECCTRL set aside (side-set
// off), and puts both back: for each pin in mask, `value_of` its bit.
void set_with_mask(PIO pio, uint sm, enum pio_src_dest dest, uint32_t values, uint32_t mask) {
  uint32_t pinctrl = pio->sm[sm].pinctrl;
  uint32_t execctrl = pio->sm[sm].execctrl;
  hw_clear_bits(&pio->sm[sm].execctrl, PIO_SM0_EXECCTRL_SIDE_EN_BITS | PIO_SM0_EXECCTRL_OUT_STICKY_BITS);
  while (mask) {
    uint pin = static_cast<uint>(__builtin_ctz(mask));
    pio->sm[sm].pinctrl = set_pins_only(pin, 1);
    pio_sm_exec(pio, sm, pio_encode_set(dest, (values >> pin) & 1u));
    mask &= mask - 1;
  }
  pio->sm[sm].pinctrl = pinctrl;
  pio->sm[sm].execctrl = execctrl;
}

}  // namespace

extern "C" {

void pio_sm_claim(PIO pio, uint sm) {
  if (!core::pio_claim_sm(index_of(pio), static_cast<uint8_t>(sm))) panic("state machine already claimed");
}

void pio_claim_sm_mask(PIO pio, uint sm_mask) {
  for (uint sm = 0; sm < NUM_PIO_STATE_MACHINES; sm++) {
    if (sm_mask & (1u << sm)) pio_sm_claim(pio, sm);
  }
}

int pio_claim_unused_sm(PIO pio, bool required) {
  int sm = core::pio_claim_free_sm(index_of(pio));
  if (sm < 0 && required) panic("no free state machine");
  return sm;
}

void pio_sm_unclaim(PIO pio, uint sm) { core::pio_unclaim_sm(index_of(pio), static_cast<uint8_t>(sm)); }

void pio_api_unreset() { core::pio_unreset(); }

bool pio_sm_is_claimed(PIO pio, uint sm) { return core::pio_sm_claimed(index_of(pio), static_cast<uint8_t>(sm)); }

bool pio_can_add_program(PIO pio, const pio_program_t *program) {
  return core::pio_can_add_code(index_of(pio), program->length, program->origin);
}

bool pio_can_add_program_at_offset(PIO pio, const pio_program_t *program, uint offset) {
  if (offset >= PIO_INSTRUCTION_COUNT || (program->origin >= 0 && static_cast<uint>(program->origin) != offset)) return false;
  return core::pio_can_add_code(index_of(pio), program->length, static_cast<int8_t>(offset));
}

uint pio_add_program(PIO pio, const pio_program_t *program) {
  int at = core::pio_add_code(index_of(pio), program->instructions, program->length, program->origin);
  if (at < 0) panic("no room for the program");
  return static_cast<uint>(at);
}

void pio_add_program_at_offset(PIO pio, const pio_program_t *program, uint offset) {
  if (!pio_can_add_program_at_offset(pio, program, offset)) panic("no room for the program");
  core::pio_add_code(index_of(pio), program->instructions, program->length, static_cast<int8_t>(offset));
}

void pio_remove_program(PIO pio, const pio_program_t *program, uint loaded_offset) {
  core::pio_remove_code(index_of(pio), static_cast<uint8_t>(loaded_offset), program->length);
}

void pio_clear_instruction_memory(PIO pio) { core::pio_clear_added_code(index_of(pio)); }

void pio_sm_init(PIO pio, uint sm, uint initial_pc, const pio_sm_config *config) {
  pio_sm_set_enabled(pio, sm, false);
  pio_sm_config defaults;
  if (!config) {
    defaults = pio_get_default_sm_config();
    config = &defaults;
  }
  pio_sm_set_config(pio, sm, config);
  pio_sm_clear_fifos(pio, sm);
  // FDEBUG's flags are write-1-to-clear.
  pio->fdebug = (1u << (PIO_FDEBUG_RXSTALL_LSB + sm)) | (1u << (PIO_FDEBUG_RXUNDER_LSB + sm)) |
                (1u << (PIO_FDEBUG_TXOVER_LSB + sm)) | (1u << (PIO_FDEBUG_TXSTALL_LSB + sm));
  pio_sm_restart(pio, sm);
  pio_sm_clkdiv_restart(pio, sm);
  pio_sm_exec(pio, sm, pio_encode_jmp(initial_pc));
}

void pio_sm_drain_tx_fifo(PIO pio, uint sm) {
  uint instr = (pio->sm[sm].shiftctrl & PIO_SM0_SHIFTCTRL_AUTOPULL_BITS) ? pio_encode_out(pio_null, 32)
                                                                         : pio_encode_pull(false, false);
  while (!pio_sm_is_tx_fifo_empty(pio, sm)) pio_sm_exec(pio, sm, instr);
}

void pio_gpio_init(PIO pio, uint pin) {
  core::pio_gpio_hand_over({index_of(pio), 0}, static_cast<uint8_t>(pin));
}

// SET takes five pins at most: runs of five from pin_base, wrapping past GPIO 31.
void pio_sm_set_consecutive_pindirs(PIO pio, uint sm, uint pin_base, uint pin_count, bool is_out) {
  uint32_t pinctrl = pio->sm[sm].pinctrl;
  uint32_t execctrl = pio->sm[sm].execctrl;
  hw_clear_bits(&pio->sm[sm].execctrl, PIO_SM0_EXECCTRL_SIDE_EN_BITS | PIO_SM0_EXECCTRL_OUT_STICKY_BITS);
  while (pin_count) {
    uint n = pin_count < 5 ? pin_count : 5;
    pio->sm[sm].pinctrl = set_pins_only(pin_base, n);
    pio_sm_exec(pio, sm, pio_encode_set(pio_pindirs, is_out ? 0x1fu : 0u));
    pin_count -= n;
    pin_base = (pin_base + n) & 31u;
  }
  pio->sm[sm].pinctrl = pinctrl;
  pio->sm[sm].execctrl = execctrl;
}

void pio_sm_set_pins(PIO pio, uint sm, uint32_t pin_values) { set_with_mask(pio, sm, pio_pins, pin_values, 0xffffffffu); }

void pio_sm_set_pins_with_mask(PIO pio, uint sm, uint32_t pin_values, uint32_t pin_mask) {
  set_with_mask(pio, sm, pio_pins, pin_values, pin_mask);
}

void pio_sm_set_pindirs_with_mask(PIO pio, uint sm, uint32_t pin_dirs, uint32_t pin_mask) {
  set_with_mask(pio, sm, pio_pindirs, pin_dirs, pin_mask);
}

}  // extern "C"
