// The PIO instruction encoder against words encoded by hand from the instruction formats
// (opcode 15:13, delay/side-set 12:8, arguments 7:0).
#include "pio/pio_asm.h"

#include <gtest/gtest.h>

#include "pio/programs/tone_program.h"

namespace {

using namespace core::pio_asm;
using P = Encoder<>;            // no side-set: 5 delay bits
using S1 = Encoder<1>;          // .side_set 1: 4 delay bits
using S2 = Encoder<2>;          // .side_set 2: 3 delay bits
using O1 = Encoder<1, true>;    // .side_set 1 opt: enable bit + 1 data bit, 3 delay bits
using S5 = Encoder<5>;          // every bit side-set, no delay

struct Case {
  const char* text;
  uint16_t word;
  uint16_t expected;
};

// Constant-evaluated: each word is made at compile time, as in a program table.
constexpr Case kCases[] = {
    {"jmp 5", P::jmp(5), 0x0005},
    {"jmp !x, 9", P::jmp(JmpCond::kNotX, 9), 0x0029},
    {"jmp x--, 1", P::jmp(JmpCond::kXDec, 1), 0x0041},
    {"jmp !y, 2", P::jmp(JmpCond::kNotY, 2), 0x0062},
    {"jmp y--, 3", P::jmp(JmpCond::kYDec, 3), 0x0083},
    {"jmp x!=y, 4", P::jmp(JmpCond::kXNotY, 4), 0x00a4},
    {"jmp pin, 0 [31]", P::jmp(JmpCond::kPin, 0).delay(31), 0x1fc0},
    {"jmp !osre, 31", P::jmp(JmpCond::kNotOsre, 31), 0x00ff},
    {"wait 1 gpio 12", P::wait(1, WaitSrc::kGpio, 12), 0x208c},
    {"wait 0 pin 3", P::wait(0, WaitSrc::kPin, 3), 0x2023},
    {"wait 1 irq 2 rel", P::wait(1, WaitSrc::kIrq, 2, true), 0x20d2},
    {"in pins, 32", P::in(InSrc::kPins, 32), 0x4000},
    {"in x, 5", P::in(InSrc::kX, 5), 0x4025},
    {"in null, 1", P::in(InSrc::kNull, 1), 0x4061},
    {"in osr, 1", P::in(InSrc::kOsr, 1), 0x40e1},
    {"out pindirs, 3", P::out(OutDest::kPindirs, 3), 0x6083},
    {"out pc, 5", P::out(OutDest::kPc, 5), 0x60a5},
    {"out isr, 8", P::out(OutDest::kIsr, 8), 0x60c8},
    {"out exec, 16", P::out(OutDest::kExec, 16), 0x60f0},
    {"push", P::push(), 0x8020},
    {"push iffull noblock", P::push(true, false), 0x8040},
    {"pull", P::pull(), 0x80a0},
    {"pull noblock", P::pull(false, false), 0x8080},
    {"pull ifempty", P::pull(true), 0x80e0},
    {"mov x, ~y", P::mov(MovDest::kX, MovSrc::kY, MovOp::kInvert), 0xa02a},
    {"mov pins, ::isr", P::mov(MovDest::kPins, MovSrc::kIsr, MovOp::kBitReverse), 0xa016},
    {"mov osr, status", P::mov(MovDest::kOsr, MovSrc::kStatus), 0xa0e5},
    {"mov exec, x", P::mov(MovDest::kExec, MovSrc::kX), 0xa081},
    {"mov pc, null", P::mov(MovDest::kPc, MovSrc::kNull), 0xa0a3},
    {"nop", P::nop(), 0xa042},
    {"irq set 3", P::irq_set(3), 0xc003},
    {"irq wait 0 rel", P::irq_wait(0, true), 0xc030},
    {"irq clear 7", P::irq_clear(7), 0xc047},
    {"set pindirs, 1", P::set(SetDest::kPindirs, 1), 0xe081},
    {"set y, 31", P::set(SetDest::kY, 31), 0xe05f},
    {"set pins, 0", P::set(SetDest::kPins, 0), 0xe000},
    // Side-set sits in the field's top bits, delay below it.
    {"(side_set 1) jmp x--, 1 side 1", S1::jmp(JmpCond::kXDec, 1).side(1), 0x1041},
    {"(side_set 1) mov x, y side 0 [15]", S1::mov(MovDest::kX, MovSrc::kY).side(0).delay(15), 0xaf22},
    {"(side_set 1) set pins, 1 [3] side 1", S1::set(SetDest::kPins, 1).delay(3).side(1), 0xf301},
    {"(side_set 2) set pins, 0 side 3 [7]", S2::set(SetDest::kPins, 0).side(3).delay(7), 0xff00},
    {"(side_set 2) nop side 2", S2::nop().side(2), 0xb042},
    // Optional side-set: bit 12 enables it; without side() the field holds only delay.
    {"(side_set 1 opt) nop side 1", O1::nop().side(1), 0xb842},
    {"(side_set 1 opt) nop side 0", O1::nop().side(0), 0xb042},
    {"(side_set 1 opt) nop [7]", O1::nop().delay(7), 0xa742},
    {"(side_set 1 opt) out x, 1 side 1 [2]", O1::out(OutDest::kX, 1).side(1).delay(2), 0x7a21},
    {"(side_set 5) jmp 0 side 31", S5::jmp(0).side(31), 0x1f00},
};

TEST(PioAsm, EncodesEachInstructionAsHandChecked) {
  for (const Case& c : kCases) EXPECT_EQ(c.word, c.expected) << c.text;
}

TEST(PioAsm, LoaderRelocatesOnlyJumpTargets) {
  EXPECT_EQ(jmp_relocated(0x1041, 28), 0x105d);  // jmp x--, 1 side 1 -> 29
  EXPECT_EQ(jmp_relocated(0x00ff, 0), 0x00ff);
  EXPECT_EQ(jmp_relocated(0xa022, 7), 0xa022);   // mov: untouched
  EXPECT_EQ(jmp_relocated(0xe05f, 12), 0xe05f);  // set y, 31: its data is not an address
}

TEST(PioAsm, ToneProgramWords) {
  using core::tone_program::kCode;
  using core::tone_program::kProgram;
  const uint16_t expected[] = {0xb022, 0x1041, 0xa022, 0x0043};
  ASSERT_EQ(kProgram.length, 4);
  for (int i = 0; i < 4; i++) EXPECT_EQ(kCode[i], expected[i]) << i;
  EXPECT_EQ(kProgram.sideset_bits, 1);
  EXPECT_FALSE(kProgram.sideset_optional);
  EXPECT_EQ(kProgram.wrap_target, 0);
  EXPECT_EQ(kProgram.wrap, 3);
}

}  // namespace
