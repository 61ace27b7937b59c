// The chip API's pure parts: state machine configuration packed into the register fields the
// register map gives (positions copied from the SVD here, not from the headers), instruction
// encodings against the core's own PIO assembler, DMA CTRL packing, and the DMA claims.
#include <gtest/gtest.h>

#include "dma/dma_channels.h"
#include "hardware/dma.h"
#include "hardware/pio.h"
#include "pio/pio_asm.h"

namespace {

// A field as the SVD describes it: register, bit range [msb:lsb].
struct Field {
  const char* name;
  uint32_t pio_sm_config::*reg;
  unsigned msb, lsb;
};
uint32_t place(const Field& f, uint32_t value) { return (value << f.lsb) & ((2u << (f.msb - f.lsb)) - 1) << f.lsb; }

// Every config setter changes its own fields only, at the SVD's positions.
TEST(ChipApiPio, ConfigSettersWriteTheRegisterMapsFields) {
  const Field kOutBase{"PINCTRL OUT_BASE", &pio_sm_config::pinctrl, 4, 0};
  const Field kOutCount{"PINCTRL OUT_COUNT", &pio_sm_config::pinctrl, 25, 20};
  const Field kSetBase{"PINCTRL SET_BASE", &pio_sm_config::pinctrl, 9, 5};
  const Field kSetCount{"PINCTRL SET_COUNT", &pio_sm_config::pinctrl, 28, 26};
  const Field kInBase{"PINCTRL IN_BASE", &pio_sm_config::pinctrl, 19, 15};
  const Field kSideBase{"PINCTRL SIDESET_BASE", &pio_sm_config::pinctrl, 14, 10};
  const Field kSideCount{"PINCTRL SIDESET_COUNT", &pio_sm_config::pinctrl, 31, 29};
  const Field kSideEn{"EXECCTRL SIDE_EN", &pio_sm_config::execctrl, 30, 30};
  const Field kSidePindir{"EXECCTRL SIDE_PINDIR", &pio_sm_config::execctrl, 29, 29};
  const Field kJmpPin{"EXECCTRL JMP_PIN", &pio_sm_config::execctrl, 28, 24};
  const Field kOutEnSel{"EXECCTRL OUT_EN_SEL", &pio_sm_config::execctrl, 23, 19};
  const Field kInlineOutEn{"EXECCTRL INLINE_OUT_EN", &pio_sm_config::execctrl, 18, 18};
  const Field kOutSticky{"EXECCTRL OUT_STICKY", &pio_sm_config::execctrl, 17, 17};
  const Field kWrapTop{"EXECCTRL WRAP_TOP", &pio_sm_config::execctrl, 16, 12};
  const Field kWrapBottom{"EXECCTRL WRAP_BOTTOM", &pio_sm_config::execctrl, 11, 7};
  const Field kStatusSel{"EXECCTRL STATUS_SEL", &pio_sm_config::execctrl, 4, 4};
  const Field kStatusN{"EXECCTRL STATUS_N", &pio_sm_config::execctrl, 3, 0};
  const Field kFjoinRx{"SHIFTCTRL FJOIN_RX", &pio_sm_config::shiftctrl, 31, 31};
  const Field kFjoinTx{"SHIFTCTRL FJOIN_TX", &pio_sm_config::shiftctrl, 30, 30};
  const Field kPullThresh{"SHIFTCTRL PULL_THRESH", &pio_sm_config::shiftctrl, 29, 25};
  const Field kPushThresh{"SHIFTCTRL PUSH_THRESH", &pio_sm_config::shiftctrl, 24, 20};
  const Field kOutDir{"SHIFTCTRL OUT_SHIFTDIR", &pio_sm_config::shiftctrl, 19, 19};
  const Field kInDir{"SHIFTCTRL IN_SHIFTDIR", &pio_sm_config::shiftctrl, 18, 18};
  const Field kAutopull{"SHIFTCTRL AUTOPULL", &pio_sm_config::shiftctrl, 17, 17};
  const Field kAutopush{"SHIFTCTRL AUTOPUSH", &pio_sm_config::shiftctrl, 16, 16};
  const Field kClkInt{"CLKDIV INT", &pio_sm_config::clkdiv, 31, 16};
  const Field kClkFrac{"CLKDIV FRAC", &pio_sm_config::clkdiv, 15, 8};
  const Field kClkLow{"CLKDIV [7:0], reserved: the divider is written whole", &pio_sm_config::clkdiv, 7, 0};

  struct Case {
    const char* what;
    void (*apply)(pio_sm_config*);
    std::vector<std::pair<Field, uint32_t>> fields;  // what the call sets; the rest as before
  };
  const std::vector<Case> cases = {
      {"out pins 7, 3", [](pio_sm_config* c) { sm_config_set_out_pins(c, 7, 3); }, {{kOutBase, 7}, {kOutCount, 3}}},
      {"set pins 29, 5", [](pio_sm_config* c) { sm_config_set_set_pins(c, 29, 5); }, {{kSetBase, 29}, {kSetCount, 5}}},
      {"in pins 17", [](pio_sm_config* c) { sm_config_set_in_pins(c, 17); }, {{kInBase, 17}}},
      {"sideset pins 28", [](pio_sm_config* c) { sm_config_set_sideset_pins(c, 28); }, {{kSideBase, 28}}},
      {"sideset 2 opt pindirs", [](pio_sm_config* c) { sm_config_set_sideset(c, 2, true, true); },
       {{kSideCount, 2}, {kSideEn, 1}, {kSidePindir, 1}}},
      {"wrap 5..20", [](pio_sm_config* c) { sm_config_set_wrap(c, 5, 20); }, {{kWrapBottom, 5}, {kWrapTop, 20}}},
      {"jmp pin 13", [](pio_sm_config* c) { sm_config_set_jmp_pin(c, 13); }, {{kJmpPin, 13}}},
      {"out special", [](pio_sm_config* c) { sm_config_set_out_special(c, true, true, 9); },
       {{kOutSticky, 1}, {kInlineOutEn, 1}, {kOutEnSel, 9}}},
      {"mov status rx < 6", [](pio_sm_config* c) { sm_config_set_mov_status(c, STATUS_RX_LESSTHAN, 6); },
       {{kStatusSel, 1}, {kStatusN, 6}}},
      {"in shift left, autopush at 8", [](pio_sm_config* c) { sm_config_set_in_shift(c, false, true, 8); },
       {{kInDir, 0}, {kAutopush, 1}, {kPushThresh, 8}}},
      {"out shift left, autopull at 24", [](pio_sm_config* c) { sm_config_set_out_shift(c, false, true, 24); },
       {{kOutDir, 0}, {kAutopull, 1}, {kPullThresh, 24}}},
      {"pull threshold 32 is 0", [](pio_sm_config* c) { sm_config_set_out_shift(c, true, false, 32); },
       {{kOutDir, 1}, {kAutopull, 0}, {kPullThresh, 0}}},
      {"join TX", [](pio_sm_config* c) { sm_config_set_fifo_join(c, PIO_FIFO_JOIN_TX); }, {{kFjoinTx, 1}, {kFjoinRx, 0}}},
      {"join RX", [](pio_sm_config* c) { sm_config_set_fifo_join(c, PIO_FIFO_JOIN_RX); }, {{kFjoinTx, 0}, {kFjoinRx, 1}}},
      {"clkdiv 25.5", [](pio_sm_config* c) { sm_config_set_clkdiv(c, 25.5f); }, {{kClkInt, 25}, {kClkFrac, 128}, {kClkLow, 0}}},
      {"clkdiv 300 + 7/256", [](pio_sm_config* c) { sm_config_set_clkdiv_int_frac(c, 300, 7); }, {{kClkInt, 300}, {kClkFrac, 7}, {kClkLow, 0}}},
  };
  for (const Case& k : cases) {
    // From a config with every bit set, so a setter that clears a neighbour shows, and from
    // the defaults, so one that writes outside its field shows.
    for (uint32_t start : {0xffffffffu, 0u}) {
      pio_sm_config c = {start, start, start, start};
      pio_sm_config want = c;
      for (const auto& [f, v] : k.fields) {
        uint32_t mask = place(f, 0xffffffffu);
        want.*f.reg = (want.*f.reg & ~mask) | place(f, v);
      }
      k.apply(&c);
      EXPECT_EQ(c.clkdiv, want.clkdiv) << k.what;
      EXPECT_EQ(c.execctrl, want.execctrl) << k.what;
      EXPECT_EQ(c.shiftctrl, want.shiftctrl) << k.what;
      EXPECT_EQ(c.pinctrl, want.pinctrl) << k.what;
    }
  }
}

TEST(ChipApiPio, DefaultConfigIsTheDocumentedOne) {
  pio_sm_config c = pio_get_default_sm_config();
  EXPECT_EQ(c.clkdiv, 1u << 16) << "divider 1";
  EXPECT_EQ(c.execctrl, 31u << 12) << "wrap 0..31, no side-set, jmp pin 0, status TX < 0";
  EXPECT_EQ(c.shiftctrl, 1u << 19 | 1u << 18) << "both shifts right, thresholds 32, no auto";
  EXPECT_EQ(c.pinctrl, 32u << 20) << "OUT 32 pins from 0";
}

TEST(ChipApiPio, GeneratedHeaderConfigHasTheProgramsWrapAndSideset) {
  // What a pioasm header's _get_default_config does for a program at offset 12.
  pio_sm_config c = pio_get_default_sm_config();
  sm_config_set_wrap(&c, 12 + 0, 12 + 3);
  sm_config_set_sideset(&c, 1, false, false);
  EXPECT_EQ(c.execctrl, 15u << 12 | 12u << 7);
  EXPECT_EQ(c.pinctrl, 1u << 29 | 32u << 20);
}

// Two encoders written apart, the chip API's (run time) and the core's (compile time), agree.
TEST(ChipApiPio, EncodingsMatchTheCoresAssembler) {
  using namespace core::pio_asm;
  using A = Encoder<>;
  using S2 = Encoder<2>;
  using O1 = Encoder<1, true>;
  const std::vector<std::pair<uint, uint>> cases = {
      {pio_encode_jmp(17), A::jmp(17)},
      {pio_encode_jmp_not_x(3), A::jmp(JmpCond::kNotX, 3)},
      {pio_encode_jmp_x_dec(5), A::jmp(JmpCond::kXDec, 5)},
      {pio_encode_jmp_not_y(6), A::jmp(JmpCond::kNotY, 6)},
      {pio_encode_jmp_y_dec(7), A::jmp(JmpCond::kYDec, 7)},
      {pio_encode_jmp_x_ne_y(8), A::jmp(JmpCond::kXNotY, 8)},
      {pio_encode_jmp_pin(9), A::jmp(JmpCond::kPin, 9)},
      {pio_encode_jmp_not_osre(31), A::jmp(JmpCond::kNotOsre, 31)},
      {pio_encode_wait_gpio(true, 28), A::wait(1, WaitSrc::kGpio, 28)},
      {pio_encode_wait_pin(false, 3), A::wait(0, WaitSrc::kPin, 3)},
      {pio_encode_wait_irq(true, true, 5), A::wait(1, WaitSrc::kIrq, 5, true)},
      {pio_encode_in(pio_isr, 32), A::in(InSrc::kIsr, 32)},
      {pio_encode_in(pio_pins, 3), A::in(InSrc::kPins, 3)},
      {pio_encode_out(pio_pindirs, 1), A::out(OutDest::kPindirs, 1)},
      {pio_encode_out(pio_exec_out, 16), A::out(OutDest::kExec, 16)},
      {pio_encode_out(pio_null, 32), A::out(OutDest::kNull, 32)},
      {pio_encode_push(true, false), A::push(true, false)},
      {pio_encode_pull(false, true), A::pull(false, true)},
      {pio_encode_pull(true, false), A::pull(true, false)},
      {pio_encode_mov(pio_pins, pio_x), A::mov(MovDest::kPins, MovSrc::kX)},
      {pio_encode_mov_not(pio_x, pio_status), A::mov(MovDest::kX, MovSrc::kStatus, MovOp::kInvert)},
      {pio_encode_mov_reverse(pio_isr, pio_osr), A::mov(MovDest::kIsr, MovSrc::kOsr, MovOp::kBitReverse)},
      {pio_encode_mov(pio_exec_mov, pio_y), A::mov(MovDest::kExec, MovSrc::kY)},
      {pio_encode_irq_set(false, 3), A::irq_set(3)},
      {pio_encode_irq_wait(true, 2), A::irq_wait(2, true)},
      {pio_encode_irq_clear(false, 7), A::irq_clear(7)},
      {pio_encode_set(pio_pindirs, 31), A::set(SetDest::kPindirs, 31)},
      {pio_encode_set(pio_y, 4), A::set(SetDest::kY, 4)},
      {pio_encode_nop(), A::nop()},
      {pio_encode_nop() | pio_encode_delay(31), A::nop().delay(31)},
      {pio_encode_set(pio_pins, 1) | pio_encode_sideset(2, 3) | pio_encode_delay(5), S2::set(SetDest::kPins, 1).side(3).delay(5)},
      {pio_encode_nop() | pio_encode_sideset_opt(1, 1) | pio_encode_delay(2), O1::nop().side(1).delay(2)},
  };
  for (size_t i = 0; i < cases.size(); i++) EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;
}

TEST(ChipApiPio, DreqOfEachFifo) {
  // The DREQ table: PIO0 TX0..3, RX0..3, then PIO1's.
  EXPECT_EQ(pio_get_dreq(pio0, 0, true), 0u);
  EXPECT_EQ(pio_get_dreq(pio0, 3, true), 3u);
  EXPECT_EQ(pio_get_dreq(pio0, 2, false), 6u);
  EXPECT_EQ(pio_get_dreq(pio1, 1, true), 9u);
  EXPECT_EQ(pio_get_dreq(pio1, 3, false), 15u);
}

// CHx_CTRL_TRIG fields from the SVD: HIGH_PRIORITY [1], DATA_SIZE [3:2], INCR_READ [4],
// INCR_WRITE [5], RING_SIZE [9:6], RING_SEL [10], CHAIN_TO [14:11], TREQ_SEL [20:15],
// IRQ_QUIET [21], BSWAP [22], SNIFF_EN [23], EN [0].
TEST(ChipApiDma, DefaultConfigAndEachSetter) {
  dma_channel_config c = dma_channel_get_default_config(5);
  // EN, 32-bit, read increment, chained to itself (5), unpaced (0x3f).
  EXPECT_EQ(channel_config_get_ctrl_value(&c), 1u << 0 | 2u << 2 | 1u << 4 | 5u << 11 | 0x3fu << 15);

  struct Case {
    const char* what;
    void (*apply)(dma_channel_config*);
    uint32_t mask, value;
  };
  const Case cases[] = {
      {"write increment", [](dma_channel_config* k) { channel_config_set_write_increment(k, true); }, 1u << 5, 1u << 5},
      {"no read increment", [](dma_channel_config* k) { channel_config_set_read_increment(k, false); }, 1u << 4, 0},
      {"dreq PIO1 TX2", [](dma_channel_config* k) { channel_config_set_dreq(k, DREQ_PIO1_TX2); }, 0x3fu << 15, 10u << 15},
      {"dreq timer 3", [](dma_channel_config* k) { channel_config_set_dreq(k, DREQ_DMA_TIMER3); }, 0x3fu << 15, 62u << 15},
      {"chain to 11", [](dma_channel_config* k) { channel_config_set_chain_to(k, 11); }, 0xfu << 11, 11u << 11},
      {"8-bit", [](dma_channel_config* k) { channel_config_set_transfer_data_size(k, DMA_SIZE_8); }, 3u << 2, 0},
      {"16-bit", [](dma_channel_config* k) { channel_config_set_transfer_data_size(k, DMA_SIZE_16); }, 3u << 2, 1u << 2},
      {"write ring of 2^9", [](dma_channel_config* k) { channel_config_set_ring(k, true, 9); }, 0x1fu << 6, 1u << 10 | 9u << 6},
      {"bswap", [](dma_channel_config* k) { channel_config_set_bswap(k, true); }, 1u << 22, 1u << 22},
      {"irq quiet", [](dma_channel_config* k) { channel_config_set_irq_quiet(k, true); }, 1u << 21, 1u << 21},
      {"high priority", [](dma_channel_config* k) { channel_config_set_high_priority(k, true); }, 1u << 1, 1u << 1},
      {"disabled", [](dma_channel_config* k) { channel_config_set_enable(k, false); }, 1u << 0, 0},
      {"sniff", [](dma_channel_config* k) { channel_config_set_sniff_enable(k, true); }, 1u << 23, 1u << 23},
  };
  for (const Case& k : cases) {
    for (uint32_t start : {0u, 0xffffffffu}) {
      dma_channel_config x = {start};
      k.apply(&x);
      EXPECT_EQ(x.ctrl, (start & ~k.mask) | k.value) << k.what;
    }
  }
}

TEST(ChipApiDma, ChannelClaims) {
  core::DmaChannels d;
  EXPECT_TRUE(d.claim(3));
  EXPECT_FALSE(d.claim(3)) << "taken";
  EXPECT_FALSE(d.claim(12)) << "there are twelve";
  EXPECT_EQ(d.claim_free(), 0);
  EXPECT_EQ(d.claim_free(), 1);
  EXPECT_EQ(d.claim_free(), 2);
  EXPECT_EQ(d.claim_free(), 4) << "3 is taken";
  EXPECT_TRUE(d.claimed(3));
  d.unclaim(3);
  EXPECT_FALSE(d.claimed(3));
  EXPECT_EQ(d.claim_free(), 3);
  for (int ch = 5; ch < 12; ch++) EXPECT_EQ(d.claim_free(), ch);
  EXPECT_EQ(d.claim_free(), -1);
}

}  // namespace
