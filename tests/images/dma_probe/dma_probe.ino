// Test image: the DMA driven through its registers, each case's outcome left in memory for the
// board test: word and byte copies (incrementing or not), two chained channels, an interrupt on
// completion, bytes paced by PIO0 TX0's DREQ into a state machine shifting them out on GPIO 2,
// an abort of a timer-paced channel, and a read where nothing answers. Not shipped.
#include "chip/pio_regs.h"
#include "chip/resets.h"
#include "chip/rp2040.h"
#include "pio/pio_asm.h"
#include "pio/pio_resources.h"
#include "pio/pio_sm.h"

using namespace core;
using namespace core::pio_asm;
using chip::reg;

// DMA registers and fields, as the register map names them.
constexpr uint32_t DMA_BASE = 0x50000000;
constexpr uint32_t dma_ch(uint32_t ch) { return DMA_BASE + 0x40 * ch; }
constexpr uint32_t DMA_READ_ADDR = 0x00;
constexpr uint32_t DMA_WRITE_ADDR = 0x04;
constexpr uint32_t DMA_TRANS_COUNT = 0x08;
constexpr uint32_t DMA_CTRL_TRIG = 0x0c;
constexpr uint32_t DMA_AL1_CTRL = 0x10;
constexpr uint32_t DMA_AL3_READ_ADDR_TRIG = 0x3c;
constexpr uint32_t DMA_INTR = DMA_BASE + 0x400;
constexpr uint32_t DMA_INTE0 = DMA_BASE + 0x404;
constexpr uint32_t DMA_INTS0 = DMA_BASE + 0x40c;
constexpr uint32_t DMA_TIMER0 = DMA_BASE + 0x420;
constexpr uint32_t DMA_MULTI_CHAN_TRIGGER = DMA_BASE + 0x430;
constexpr uint32_t DMA_CHAN_ABORT = DMA_BASE + 0x444;
constexpr uint32_t CTRL_EN = 1u << 0;
constexpr uint32_t CTRL_DATA_SIZE_BYTE = 0u << 2;
constexpr uint32_t CTRL_DATA_SIZE_WORD = 2u << 2;
constexpr uint32_t CTRL_INCR_READ = 1u << 4;
constexpr uint32_t CTRL_INCR_WRITE = 1u << 5;
constexpr uint32_t ctrl_chain_to(uint32_t ch) { return ch << 11; }
constexpr uint32_t ctrl_treq(uint32_t treq) { return treq << 15; }
constexpr uint32_t CTRL_BUSY = 1u << 24;
constexpr uint32_t TREQ_PIO0_TX0 = 0;
constexpr uint32_t TREQ_TIMER0 = 0x3b;
constexpr uint32_t TREQ_PERMANENT = 0x3f;
constexpr uint32_t RESETS_DMA = 1u << 2;
constexpr uint32_t DMA_IRQ_0 = 11;

// A copy on channel `ch`, unpaced, chained to nothing (CHAIN_TO is the channel itself).
uint32_t copy_ctrl(uint32_t ch, uint32_t size, bool incr_read, bool incr_write) {
  return CTRL_EN | size | (incr_read ? CTRL_INCR_READ : 0) | (incr_write ? CTRL_INCR_WRITE : 0) | ctrl_chain_to(ch) |
         ctrl_treq(TREQ_PERMANENT);
}
void wait_idle(uint32_t ch) {
  while (reg(dma_ch(ch) + DMA_CTRL_TRIG) & CTRL_BUSY) {}
}
void start(uint32_t ch, const volatile void* from, volatile void* to, uint32_t count, uint32_t ctrl) {
  reg(dma_ch(ch) + DMA_READ_ADDR) = reinterpret_cast<uint32_t>(from);
  reg(dma_ch(ch) + DMA_WRITE_ADDR) = reinterpret_cast<uint32_t>(to);
  reg(dma_ch(ch) + DMA_TRANS_COUNT) = count;
  reg(dma_ch(ch) + DMA_CTRL_TRIG) = ctrl;
}

// 1. Words, both addresses incrementing.
volatile uint32_t g_words_src[16];
volatile uint32_t g_words_dst[16];
// 2. Bytes: incrementing, and into one address (only the last stays; its neighbours untouched).
const char kBytes[9] = "ABCDEFGH";
volatile uint8_t g_bytes_dst[12];
volatile uint8_t g_bytes_fixed[4];
// 3. Channel 3 copies, then triggers channel 4 (set up without a trigger).
volatile uint32_t g_chain_src[2][8];
volatile uint32_t g_chain_dst[2][8];
// 4. Completion interrupt: how often, what INTS0 showed.
volatile uint32_t g_irq_count;
volatile uint32_t g_irq_ints;
volatile uint32_t g_irq_src[4];
volatile uint32_t g_irq_dst[4];
// 5. Bytes for the PIO, and its FDEBUG afterwards (TXOVER would be a write to a full FIFO).
const uint8_t kPixels[32] = {0x00, 0xff, 0xa5, 0x5a, 0x01, 0x80, 0x3c, 0xc3, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0,
                             0x0f, 0xe1, 0x2d, 0x4b, 0x69, 0x87, 0xa5, 0xc3, 0xe1, 0xff, 0x00, 0x55, 0xaa, 0x33, 0xcc, 0x99};
volatile uint32_t g_pio_fdebug;
// 6. Abort: the count left before and after a wait, READ_ADDR then, the channel after the abort.
volatile uint32_t g_abort_src[64];
volatile uint32_t g_abort_dst[64];
volatile uint32_t g_abort_count[2];
volatile uint32_t g_abort_read_addr;
volatile uint32_t g_abort_ctrl;
volatile uint32_t g_abort_intr;
// 7. A read from where nothing answers.
volatile uint32_t g_error_dst[2];
volatile uint32_t g_error_ctrl;
volatile uint32_t g_error_intr;
volatile uint32_t g_done;

extern "C" void isr_dma_0() {
  digitalWrite(9, HIGH);
  g_irq_ints = reg(DMA_INTS0);
  reg(DMA_INTS0) = g_irq_ints;
  g_irq_count++;
}

// Bits from the TX FIFO, MSB first, autopull at 8: four ticks a bit on GPIO 2 at divider 1.
using P = Encoder<>;
const uint16_t kShift[] = {P::out(OutDest::kPins, 1).delay(3)};
const PioProgram kShiftProgram = {kShift, 1, -1, 0, false, 0, 0};

PioSm shifter(uint8_t pin) {
  PioSm sm;
  uint8_t offset;
  if (!pio_claim(kShiftProgram, sm, offset)) for (;;) {}
  PioSmConfig c = pio_sm_config_for(kShiftProgram, offset);
  c.clkdiv_int = 1;
  c.clkdiv_frac = 0;
  c.set_base = c.out_base = pin;
  c.set_count = c.out_count = 1;
  c.out_shift_right = false;
  c.pull_thresh = 8;
  c.autopull = true;
  pio_sm_configure(sm, c);
  pio_sm_restart(sm);
  pio_sm_exec(sm, P::set(SetDest::kPins, 0));
  pio_sm_exec(sm, P::set(SetDest::kPindirs, 1));
  pio_sm_exec(sm, P::jmp(offset));
  pio_gpio_hand_over(sm, pin);
  return sm;
}

void setup() {
  pinMode(9, OUTPUT);
  digitalWrite(9, LOW);
  chip::unreset(RESETS_DMA);

  for (uint32_t i = 0; i < 16; i++) g_words_src[i] = 0x01010101u * (i + 1) ^ 0xc0de0000u;
  start(0, g_words_src, g_words_dst, 16, copy_ctrl(0, CTRL_DATA_SIZE_WORD, true, true));
  wait_idle(0);

  start(1, kBytes, g_bytes_dst + 1, 8, copy_ctrl(1, CTRL_DATA_SIZE_BYTE, true, true));
  wait_idle(1);
  start(2, kBytes, g_bytes_fixed + 1, 8, copy_ctrl(2, CTRL_DATA_SIZE_BYTE, true, false));
  wait_idle(2);

  for (uint32_t i = 0; i < 8; i++) g_chain_src[0][i] = 0xa0 + i, g_chain_src[1][i] = 0xb0 + i;
  reg(dma_ch(4) + DMA_READ_ADDR) = reinterpret_cast<uint32_t>(g_chain_src[1]);
  reg(dma_ch(4) + DMA_WRITE_ADDR) = reinterpret_cast<uint32_t>(g_chain_dst[1]);
  reg(dma_ch(4) + DMA_TRANS_COUNT) = 8;
  reg(dma_ch(4) + DMA_AL1_CTRL) = copy_ctrl(4, CTRL_DATA_SIZE_WORD, true, true);
  reg(dma_ch(3) + DMA_WRITE_ADDR) = reinterpret_cast<uint32_t>(g_chain_dst[0]);
  reg(dma_ch(3) + DMA_TRANS_COUNT) = 8;
  reg(dma_ch(3) + DMA_AL1_CTRL) = (copy_ctrl(3, CTRL_DATA_SIZE_WORD, true, true) & ~ctrl_chain_to(15)) | ctrl_chain_to(4);
  reg(dma_ch(3) + DMA_AL3_READ_ADDR_TRIG) = reinterpret_cast<uint32_t>(g_chain_src[0]);
  wait_idle(3);
  wait_idle(4);

  for (uint32_t i = 0; i < 4; i++) g_irq_src[i] = 0x1000 + i;
  reg(DMA_INTE0) = 1u << 5;
  chip::irq_enable(DMA_IRQ_0);
  reg(dma_ch(5) + DMA_READ_ADDR) = reinterpret_cast<uint32_t>(g_irq_src);
  reg(dma_ch(5) + DMA_WRITE_ADDR) = reinterpret_cast<uint32_t>(g_irq_dst);
  reg(dma_ch(5) + DMA_TRANS_COUNT) = 4;
  reg(dma_ch(5) + DMA_AL1_CTRL) = copy_ctrl(5, CTRL_DATA_SIZE_WORD, true, true);
  reg(DMA_MULTI_CHAN_TRIGGER) = 1u << 5;
  while (!g_irq_count) {}

  PioSm sm = shifter(2);
  start(6, kPixels, reinterpret_cast<volatile void*>(chip::pio_base(0) + chip::pio_txf(sm.sm)), 32,
        CTRL_EN | CTRL_DATA_SIZE_BYTE | CTRL_INCR_READ | ctrl_chain_to(6) | ctrl_treq(TREQ_PIO0_TX0 + sm.sm));
  delayMicroseconds(2);
  pio_sm_set_enabled(sm, true);
  wait_idle(6);
  while (!pio_sm_tx_stalled(sm)) {}
  g_pio_fdebug = reg(chip::pio_base(0) + chip::PIO_FDEBUG);

  for (uint32_t i = 0; i < 64; i++) g_abort_src[i] = 0x5000 + i;
  reg(DMA_TIMER0) = (1u << 16) | 1000;  // X/Y = 1/1000: a transfer every 1000 cycles
  start(7, g_abort_src, g_abort_dst, 64,
        CTRL_EN | CTRL_DATA_SIZE_WORD | CTRL_INCR_READ | CTRL_INCR_WRITE | ctrl_chain_to(7) | ctrl_treq(TREQ_TIMER0));
  delayMicroseconds(12);
  g_abort_count[0] = reg(dma_ch(7) + DMA_TRANS_COUNT);
  delayMicroseconds(10);
  g_abort_count[1] = reg(dma_ch(7) + DMA_TRANS_COUNT);
  g_abort_read_addr = reg(dma_ch(7) + DMA_READ_ADDR);
  reg(DMA_CHAN_ABORT) = 1u << 7;
  while (reg(DMA_CHAN_ABORT)) {}
  g_abort_ctrl = reg(dma_ch(7) + DMA_CTRL_TRIG);
  g_abort_intr = reg(DMA_INTR);

  start(8, reinterpret_cast<volatile void*>(0x30000000), g_error_dst, 2, copy_ctrl(8, CTRL_DATA_SIZE_WORD, true, true));
  wait_idle(8);
  g_error_ctrl = reg(dma_ch(8) + DMA_CTRL_TRIG);
  g_error_intr = reg(DMA_INTR);
  g_done = 1;
}

void loop() {}
