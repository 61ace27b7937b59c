// PIO instructions encoded at compile time, so a program's table reads like PIO assembly:
//
//   using A = core::pio_asm::Encoder<1>;        // .side_set 1
//   constexpr uint16_t kCode[] = {
//       A::pull().side(0),                       // pull block      side 0
//       A::jmp(JmpCond::kXDec, 1).side(1).delay(3),  // jmp x--, 1  side 1 [3]
//   };
//
// The 5-bit Delay/side-set field (bits 12:8) is shared: the top PINCTRL SIDESET_COUNT bits are
// side-set (the very top one the enable flag when EXECCTRL SIDE_EN is set), the rest delay. The
// encoder knows the program's side-set width, so a delay or side-set value that does not fit,
// or a missing side-set where it is not optional, is a compile error. Used at run time (an
// instruction built from a variable), out-of-range fields are masked instead.
#pragma once
#include <stdint.h>

namespace core {
namespace pio_asm {

enum class JmpCond : uint8_t { kAlways, kNotX, kXDec, kNotY, kYDec, kXNotY, kPin, kNotOsre };
enum class WaitSrc : uint8_t { kGpio, kPin, kIrq };
enum class InSrc : uint8_t { kPins = 0, kX = 1, kY = 2, kNull = 3, kIsr = 6, kOsr = 7 };
enum class OutDest : uint8_t { kPins, kX, kY, kNull, kPindirs, kPc, kIsr, kExec };
enum class MovDest : uint8_t { kPins = 0, kX = 1, kY = 2, kExec = 4, kPc = 5, kIsr = 6, kOsr = 7 };
enum class MovOp : uint8_t { kNone, kInvert, kBitReverse };
enum class MovSrc : uint8_t { kPins = 0, kX = 1, kY = 2, kNull = 3, kStatus = 5, kIsr = 6, kOsr = 7 };
enum class SetDest : uint8_t { kPins = 0, kX = 1, kY = 2, kPindirs = 4 };

// Not constexpr on purpose: reaching it while evaluating a constant is a compile error.
inline void field_out_of_range() {}

constexpr uint16_t checked(uint32_t value, uint32_t limit) {
  return value < limit ? static_cast<uint16_t>(value) : (field_out_of_range(), static_cast<uint16_t>(value & (limit - 1)));
}

// Opcode (bits 15:13) and the eight argument bits (7:0).
constexpr uint16_t op(uint32_t opcode, uint32_t arg) { return static_cast<uint16_t>(opcode << 13 | (arg & 0xff)); }

// An instruction still open for side-set and delay. kHasSide: side() was given.
template <class Enc, bool kHasSide>
struct Instr {
  uint16_t word;

  constexpr Instr<Enc, true> side(uint32_t value) const {
    static_assert(Enc::kSideBits > 0, "program has no side-set");
    static_assert(!kHasSide, "side-set given twice");
    uint32_t field = checked(value, 1u << Enc::kSideBits);
    if (Enc::kOptional) field |= 1u << Enc::kSideBits;  // SIDE_EN flag: the field's MSB
    return {static_cast<uint16_t>(word | field << (8 + Enc::kDelayBits))};
  }
  constexpr Instr delay(uint32_t cycles) const {
    return {static_cast<uint16_t>(word | checked(cycles, 1u << Enc::kDelayBits) << 8)};
  }
  constexpr operator uint16_t() const {
    static_assert(kHasSide || Enc::kOptional || Enc::kSideBits == 0,
                  "side-set is not optional in this program: give side()");
    return word;
  }
};

// kSideBits: side-set pins; kOptional: side-set only where side() is given (SIDE_EN).
template <uint8_t kSideBitsArg = 0, bool kOptionalArg = false>
struct Encoder {
  static constexpr uint8_t kSideBits = kSideBitsArg;
  static constexpr bool kOptional = kOptionalArg;
  static constexpr uint8_t kSidesetCount = kSideBits + (kOptional ? 1 : 0);  // PINCTRL SIDESET_COUNT
  static constexpr uint8_t kDelayBits = 5 - kSidesetCount;
  static_assert(kSideBits <= 5 && kSidesetCount <= 5, "the Delay/side-set field has 5 bits");
  static_assert(kSideBits > 0 || !kOptional, "optional side-set needs side-set bits");

  using I = Instr<Encoder, false>;
  static constexpr I make(uint16_t word) { return {word}; }

  static constexpr I jmp(uint32_t addr) { return jmp(JmpCond::kAlways, addr); }
  static constexpr I jmp(JmpCond cond, uint32_t addr) {
    return make(op(0, static_cast<uint32_t>(cond) << 5 | checked(addr, 32)));
  }
  // polarity 1: wait for 1. kIrq: index 0..7, rel adds the state machine number (IRQ_REL, bit 4).
  static constexpr I wait(uint32_t polarity, WaitSrc src, uint32_t index, bool rel = false) {
    return make(op(1, checked(polarity, 2) << 7 | static_cast<uint32_t>(src) << 5 | irq_or_index(src, index, rel)));
  }
  // bit_count 1..32 (32 is encoded as 0).
  static constexpr I in(InSrc src, uint32_t bit_count) { return make(op(2, static_cast<uint32_t>(src) << 5 | count(bit_count))); }
  static constexpr I out(OutDest dest, uint32_t bit_count) {
    return make(op(3, static_cast<uint32_t>(dest) << 5 | count(bit_count)));
  }
  static constexpr I push(bool if_full = false, bool block = true) {
    return make(op(4, (if_full ? 1u << 6 : 0) | (block ? 1u << 5 : 0)));
  }
  static constexpr I pull(bool if_empty = false, bool block = true) {
    return make(op(4, 1u << 7 | (if_empty ? 1u << 6 : 0) | (block ? 1u << 5 : 0)));
  }
  static constexpr I mov(MovDest dest, MovSrc src, MovOp mov_op = MovOp::kNone) {
    return make(op(5, static_cast<uint32_t>(dest) << 5 | static_cast<uint32_t>(mov_op) << 3 | static_cast<uint32_t>(src)));
  }
  static constexpr I nop() { return mov(MovDest::kY, MovSrc::kY); }
  // irq set / irq wait / irq clear: index 0..7, rel adds the state machine number.
  static constexpr I irq_set(uint32_t index, bool rel = false) { return make(op(6, irq_index(index, rel))); }
  static constexpr I irq_wait(uint32_t index, bool rel = false) { return make(op(6, 1u << 5 | irq_index(index, rel))); }
  static constexpr I irq_clear(uint32_t index, bool rel = false) { return make(op(6, 1u << 6 | irq_index(index, rel))); }
  static constexpr I set(SetDest dest, uint32_t data) { return make(op(7, static_cast<uint32_t>(dest) << 5 | checked(data, 32))); }

 private:
  static constexpr uint32_t count(uint32_t bits) {
    return bits == 32 ? 0 : (bits == 0 ? (field_out_of_range(), 0u) : checked(bits, 32));
  }
  static constexpr uint32_t irq_index(uint32_t index, bool rel) { return (rel ? 0x10u : 0) | checked(index, 8); }
  static constexpr uint32_t irq_or_index(WaitSrc src, uint32_t index, bool rel) {
    return src == WaitSrc::kIrq ? irq_index(index, rel) : checked(index, 32);
  }
};

// Instruction fields the loader and the state machine helpers need.
constexpr bool is_jmp(uint16_t word) { return (word >> 13) == 0; }
constexpr uint16_t jmp_relocated(uint16_t word, uint32_t offset) {
  return is_jmp(word) ? static_cast<uint16_t>((word & ~0x1fu) | ((word + offset) & 0x1fu)) : word;
}

}  // namespace pio_asm
}  // namespace core
