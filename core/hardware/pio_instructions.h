// PIO instructions built at run time, with the chip API's names, for code that makes an
// instruction to execute (pio_sm_exec) or patches a program. The fields are those of the
// datasheet's PIO instruction table: opcode in bits 15:13, Delay/side-set in 12:8, the
// arguments in 7:0. Out-of-range arguments are masked to their fields.
#pragma once
#include "pico/types.h"

#ifdef __cplusplus
extern "C" {
#endif

enum pio_instr_bits {
  pio_instr_bits_jmp = 0x0000,
  pio_instr_bits_wait = 0x2000,
  pio_instr_bits_in = 0x4000,
  pio_instr_bits_out = 0x6000,
  pio_instr_bits_push = 0x8000,
  pio_instr_bits_pull = 0x8080,
  pio_instr_bits_mov = 0xa000,
  pio_instr_bits_irq = 0xc000,
  pio_instr_bits_set = 0xe000,
};

// Sources and destinations by their 3-bit field value. The same value means different things
// to different instructions (4 is PINDIRS for OUT and SET, EXEC for MOV), hence the aliases.
enum pio_src_dest {
  pio_pins = 0u,
  pio_x = 1u,
  pio_y = 2u,
  pio_null = 3u,
  pio_pindirs = 4u,
  pio_exec_mov = 4u,
  pio_status = 5u,
  pio_pc = 5u,
  pio_isr = 6u,
  pio_osr = 7u,
  pio_exec_out = 7u,
};

static inline uint _pio_major_instr_bits(uint instr) { return instr & 0xe000u; }

static inline uint _pio_encode_instr_and_args(enum pio_instr_bits instr_bits, uint arg1, uint arg2) {
  return (uint)instr_bits | (arg1 & 7u) << 5 | (arg2 & 0x1fu);
}

// The delay, to OR into an instruction. It shares bits 12:8 with side-set: with side-set in
// use only the low 5 - SIDESET_COUNT bits are delay.
static inline uint pio_encode_delay(uint cycles) { return (cycles & 0x1fu) << 8; }

// A side-set value for a program whose side-set takes sideset_bit_count bits (PINCTRL
// SIDESET_COUNT, no enable bit): the top bits of the Delay/side-set field.
static inline uint pio_encode_sideset(uint sideset_bit_count, uint value) {
  return (value << (13u - sideset_bit_count)) & 0x1f00u;
}

// The same for optional side-set (EXECCTRL SIDE_EN), sideset_bit_count not counting the enable
// bit, which is bit 12.
static inline uint pio_encode_sideset_opt(uint sideset_bit_count, uint value) {
  return 0x1000u | ((value << (12u - sideset_bit_count)) & 0x0f00u);
}

// JMP conditions are bits 7:5.
static inline uint pio_encode_jmp(uint addr) { return _pio_encode_instr_and_args(pio_instr_bits_jmp, 0, addr); }
static inline uint pio_encode_jmp_not_x(uint addr) { return _pio_encode_instr_and_args(pio_instr_bits_jmp, 1, addr); }
static inline uint pio_encode_jmp_x_dec(uint addr) { return _pio_encode_instr_and_args(pio_instr_bits_jmp, 2, addr); }
static inline uint pio_encode_jmp_not_y(uint addr) { return _pio_encode_instr_and_args(pio_instr_bits_jmp, 3, addr); }
static inline uint pio_encode_jmp_y_dec(uint addr) { return _pio_encode_instr_and_args(pio_instr_bits_jmp, 4, addr); }
static inline uint pio_encode_jmp_x_ne_y(uint addr) { return _pio_encode_instr_and_args(pio_instr_bits_jmp, 5, addr); }
static inline uint pio_encode_jmp_pin(uint addr) { return _pio_encode_instr_and_args(pio_instr_bits_jmp, 6, addr); }
static inline uint pio_encode_jmp_not_osre(uint addr) { return _pio_encode_instr_and_args(pio_instr_bits_jmp, 7, addr); }

// WAIT: polarity bit 7, source bits 6:5 (GPIO 0, PIN 1, IRQ 2), index 4:0.
static inline uint _pio_encode_wait(uint polarity, uint source, uint index) {
  return _pio_encode_instr_and_args(pio_instr_bits_wait, (polarity ? 4u : 0u) | source, index);
}
static inline uint pio_encode_wait_gpio(bool polarity, uint gpio) { return _pio_encode_wait(polarity, 0, gpio); }
static inline uint pio_encode_wait_pin(bool polarity, uint pin) { return _pio_encode_wait(polarity, 1, pin); }
// IRQ index: flag 0..7, bit 4 adds the state machine's number (REL).
static inline uint pio_encode_wait_irq(bool polarity, bool relative, uint irq) {
  return _pio_encode_wait(polarity, 2, (relative ? 0x10u : 0u) | (irq & 7u));
}

// Bit counts 1..32; 32 is encoded as 0.
static inline uint pio_encode_in(enum pio_src_dest src, uint count) {
  return _pio_encode_instr_and_args(pio_instr_bits_in, src, count);
}
static inline uint pio_encode_out(enum pio_src_dest dest, uint count) {
  return _pio_encode_instr_and_args(pio_instr_bits_out, dest, count);
}

// PUSH/PULL: bit 7 PULL, bit 6 IfFull/IfEmpty, bit 5 Block.
static inline uint pio_encode_push(bool if_full, bool block) {
  return (uint)pio_instr_bits_push | (if_full ? 0x40u : 0u) | (block ? 0x20u : 0u);
}
static inline uint pio_encode_pull(bool if_empty, bool block) {
  return (uint)pio_instr_bits_pull | (if_empty ? 0x40u : 0u) | (block ? 0x20u : 0u);
}

// MOV: destination bits 7:5, operation 4:3 (none, invert, bit-reverse), source 2:0.
static inline uint _pio_encode_mov(enum pio_src_dest dest, uint op, enum pio_src_dest src) {
  return _pio_encode_instr_and_args(pio_instr_bits_mov, dest, (op & 3u) << 3 | ((uint)src & 7u));
}
static inline uint pio_encode_mov(enum pio_src_dest dest, enum pio_src_dest src) { return _pio_encode_mov(dest, 0, src); }
static inline uint pio_encode_mov_not(enum pio_src_dest dest, enum pio_src_dest src) { return _pio_encode_mov(dest, 1, src); }
static inline uint pio_encode_mov_reverse(enum pio_src_dest dest, enum pio_src_dest src) { return _pio_encode_mov(dest, 2, src); }

// IRQ: bit 6 Clr, bit 5 Wait, index as for WAIT IRQ.
static inline uint _pio_encode_irq(bool relative, uint irq) { return (relative ? 0x10u : 0u) | (irq & 7u); }
static inline uint pio_encode_irq_set(bool relative, uint irq) {
  return (uint)pio_instr_bits_irq | _pio_encode_irq(relative, irq);
}
static inline uint pio_encode_irq_wait(bool relative, uint irq) {
  return (uint)pio_instr_bits_irq | 0x20u | _pio_encode_irq(relative, irq);
}
static inline uint pio_encode_irq_clear(bool relative, uint irq) {
  return (uint)pio_instr_bits_irq | 0x40u | _pio_encode_irq(relative, irq);
}

static inline uint pio_encode_set(enum pio_src_dest dest, uint value) {
  return _pio_encode_instr_and_args(pio_instr_bits_set, dest, value);
}

// MOV Y, Y: an instruction that changes nothing.
static inline uint pio_encode_nop(void) { return pio_encode_mov(pio_y, pio_y); }

#ifdef __cplusplus
}
#endif
